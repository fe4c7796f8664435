#pragma once
// Shared pieces of the fuzz targets: a private scratch directory for the files the readers
// open, and silence on standard output (the readers report progress there).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/ScratchDirectory.h"

namespace fuzz {

// Made once per process; every run overwrites the same few files in it, and the directory
// goes away when the process exits normally (a crashing run leaves it for inspection).
// Memory-backed when possible: on a disk file system, closing a file that was just truncated
// and rewritten starts a write-back, which costs more than the run itself.
inline const ScratchDirectory& scratch()
{
    static const ScratchDirectory directory("kelvane-fuzz", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    // Progress lines would dominate the run time; the readers still write them.
    static const bool silenced = [] {
        const int devnull = open("/dev/null", O_WRONLY);
        return devnull >= 0 && dup2(devnull, STDOUT_FILENO) >= 0;
    }();
    (void)silenced;
    return directory;
}

inline const std::string& scratchDir()
{
    return scratch().path();
}

inline std::string writeFile(const std::string& name, std::string_view contents)
{
    return scratch().write(name, contents);
}

// A crash-free check that stops the run with a message libFuzzer keeps.
inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz
