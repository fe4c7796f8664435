#pragma once
// The console is standard output, and nothing the caller does to it may stop or corrupt the
// viewer.

// Reopens standard input, output and error on /dev/null where the caller started the program
// with them closed, so the next file or connection opened cannot take their numbers (the X
// connection on descriptor 1 would receive the console text); and makes a write to a closed
// pipe (output piped into `head`) fail with an error instead of ending the process.
// Call first, before anything opens a descriptor.
void guardConsole();
