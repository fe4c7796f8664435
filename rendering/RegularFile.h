#pragma once
// Opening the files the renderer reads (images and shader sources) without ever waiting.

#include <cstdio>

// Opens `path` for binary reading when it names a regular file, else returns null, as for a
// file that does not exist. The open itself never blocks: a FIFO without a writer would hold an
// ordinary open for ever, and FIFOs, devices (/dev/zero never ends), sockets and directories
// are no files to read, so each is refused once it is open. The caller closes the stream.
std::FILE* openRegularFile(const char* path);
