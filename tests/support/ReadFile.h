#pragma once
// A whole file's bytes, for comparing what was written or what a reader was given; empty when
// the file cannot be opened.

#include <fstream>
#include <iterator>
#include <string>

inline std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
