/*
 * Makes a FIFO or a symbolic link at a path, unlinking the name first because both system calls
 * fail with EEXIST when it is taken.
 */
#include "tests/support/SpecialFiles.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

std::string makeFifo(const std::string& path)
{
    ::unlink(path.c_str());
    const int result = ::mkfifo(path.c_str(), 0600);
    // Saved at once, since building the failure message may itself change errno.
    const int error = errno;
    EXPECT_EQ(result, 0) << "mkfifo " << path << ": " << std::strerror(error);
    return path;
}

std::string makeSymlink(const std::string& target, const std::string& path)
{
    ::unlink(path.c_str());
    const int result = ::symlink(target.c_str(), path.c_str());
    const int error = errno;
    EXPECT_EQ(result, 0) << "symlink " << path << ": " << std::strerror(error);
    return path;
}

} // namespace testsupport
