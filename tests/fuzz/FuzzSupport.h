#pragma once
// Shared pieces of the fuzz targets: a private scratch directory for the files the readers
// open, and silence on standard output (the readers report progress there).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

// Made once per process; every run overwrites the same few files in it.
inline const std::string& scratchDir()
{
    static const std::string dir = [] {
        char pattern[] = "/tmp/kelvane-fuzz.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
            std::abort();
        // Progress lines would dominate the run time; the readers still write them.
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, STDOUT_FILENO);
        return std::string(made);
    }();
    return dir;
}

inline std::string writeFile(const std::string& name, std::string_view contents)
{
    const std::string path = scratchDir() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return path;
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
