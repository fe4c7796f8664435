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

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

// Made once per process; every run overwrites the same few files in it, and the directory
// goes away when the process exits normally (a crashing run leaves it for inspection).
class ScratchDir {
public:
    ScratchDir()
    {
        // Memory-backed when possible: on a disk file system, closing a file that was just
        // truncated and rewritten starts a write-back, which costs more than the run itself.
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/kelvane-fuzz.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
        // Progress lines would dominate the run time; the readers still write them.
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, STDOUT_FILENO);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir()
    {
        if (DIR* listing = opendir(path.c_str())) {
            while (const dirent* entry = readdir(listing)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    unlink((path + "/" + name).c_str());
            }
            closedir(listing);
        }
        rmdir(path.c_str());
    }

    std::string path;
};

inline const std::string& scratchDir()
{
    static const ScratchDir dir;
    return dir.path;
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
