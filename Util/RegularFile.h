#pragma once
// Opening the files the program reads (models, material libraries, images, shader sources)
// without ever waiting, and only when they are files.

#include <cstddef>
#include <cstdio>

// Opens `path` for reading when it names a regular file and returns the descriptor, else -1,
// as for a file that does not exist. The open itself never blocks: a FIFO without a writer
// would hold an ordinary open for ever, and FIFOs, devices (/dev/zero never ends), sockets and
// directories are no files to read, so each is refused once it is open. `size`, when given,
// receives the file's size at the open: what it probably holds, nothing more, since a file can
// change while it is read. The caller closes the descriptor.
int openRegularFile(const char* path, size_t* size = nullptr);

// The same as a binary stream, or null. The caller closes the stream.
std::FILE* openRegularStream(const char* path);
