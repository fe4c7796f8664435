#pragma once
// Paths that name no regular file, for the tests of the readers that must refuse them. Each
// reports a failure to make the path as a test failure (naming the path) and returns the path.

#include <string>

namespace testsupport {

// A FIFO with no writer: opening it for reading the ordinary way blocks for ever. A file of
// that name is replaced.
std::string makeFifo(const std::string& path);

// A symbolic link at `path` to `target`. A file of that name is replaced.
std::string makeSymlink(const std::string& target, const std::string& path);

} // namespace testsupport
