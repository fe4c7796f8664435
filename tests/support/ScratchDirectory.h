#pragma once
// A directory of its own for the files a test, fuzz target or benchmark writes: CTest runs
// tests side by side in processes of their own, and a process that rewrites a file while
// another reads (or maps) it breaks the reader. Made fresh (mkdtemp) at construction and
// removed with everything in it at destruction. Free of GoogleTest, so the benchmarks and the
// fuzz targets use it too.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

class ScratchDirectory {
public:
    // Named `label` plus a unique suffix, under `base` (by default $TMPDIR, else /tmp).
    explicit ScratchDirectory(const std::string& label = "kelvane", std::string base = "")
    {
        if (base.empty()) {
            const char* tmpdir = std::getenv("TMPDIR");
            base = tmpdir && *tmpdir ? tmpdir : "/tmp";
        }
        std::string pattern = base + "/" + label + ".XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        root = pattern;
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return root; }
    // The path of `relative` inside; "" gives the directory itself with a closing slash.
    std::string path(const std::string& relative) const { return (std::filesystem::path(root) / relative).string(); }

    // Writes the bytes as they are (no line-end translation), making the directories on the
    // way, and returns the file's path.
    std::string write(const std::string& relative, std::string_view bytes) const
    {
        const std::filesystem::path file = std::filesystem::path(root) / relative;
        if (relative.find('/') != std::string::npos)
            std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

private:
    std::string root;
};
