#pragma once
// Sends std::cout to nowhere for the life of the object: the readers' progress lines and the
// tree's timing lines are still formatted and written, into a buffer that drops them, so a
// benchmark's figures include their cost while the console stays readable.

#include <iostream>
#include <streambuf>

class QuietCout {
public:
    QuietCout() : saved(std::cout.rdbuf(&sink)) {}
    ~QuietCout() { std::cout.rdbuf(saved); }
    QuietCout(const QuietCout&) = delete;
    QuietCout& operator=(const QuietCout&) = delete;

private:
    struct NullBuffer : std::streambuf {
        int_type overflow(int_type c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    NullBuffer sink;
    std::streambuf* saved;
};
