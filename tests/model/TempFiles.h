#pragma once
// Model files written by a test into a directory of its own, inside one of its process (tests
// run side by side in processes of their own), removed when the test ends.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include <unistd.h>

class TempFiles {
public:
    TempFiles()
    {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir = std::filesystem::path(testing::TempDir()) / ("kelvane-model-" + std::to_string(getpid())) / name;
        std::filesystem::create_directories(dir);
    }
    ~TempFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        std::filesystem::remove(dir.parent_path(), ignored);  // the process's own, once empty
    }
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;

    // Writes the text byte for byte (no line-end translation) and returns the file's path.
    std::string write(const std::string& relativePath, const std::string& text) const
    {
        const std::filesystem::path path = dir / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    std::string path(const std::string& relativePath) const { return (dir / relativePath).string(); }

private:
    std::filesystem::path dir;
};
