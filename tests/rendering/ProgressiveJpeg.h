#pragma once
// Progressive grey JPEGs of any number of scans, written byte by byte (stb_image_write has no
// progressive writer): a DC scan that sets every block to mid-grey (128), then AC scans that end
// every block at once with runs of empty blocks. Each AC scan costs a few bytes whatever the
// image's size, and the decoder still visits every block in it: the shape of a scan bomb.

#include <cstdint>
#include <string>

namespace rendertest {

class BitWriter {
public:
    void put(uint32_t value, int count)
    {
        for (int bit = count - 1; bit >= 0; --bit) {
            current = static_cast<uint8_t>((current << 1) | ((value >> bit) & 1));
            if (++filled == 8)
                flushByte();
        }
    }
    // Pads the last byte with ones, as JPEG asks, and gives the entropy-coded bytes.
    std::string finish()
    {
        while (filled != 0)
            put(1, 1);
        return bytes;
    }

private:
    void flushByte()
    {
        bytes.push_back(static_cast<char>(current));
        if (current == 0xFF)
            bytes.push_back('\0'); // a data byte 0xFF is followed by a stuffed zero
        current = 0;
        filled = 0;
    }

    std::string bytes;
    uint8_t current = 0;
    int filled = 0;
};

inline std::string bigEndian16(int value)
{
    return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

inline std::string segment(uint8_t marker, const std::string& body)
{
    return std::string{'\xFF', static_cast<char>(marker)} + bigEndian16(static_cast<int>(body.size()) + 2) + body;
}

// A width by height grey progressive JPEG with one DC scan and `scans - 1` AC scans (scans >= 1).
inline std::string progressiveJpeg(int width, int height, long scans)
{
    std::string file = "\xFF\xD8";
    file += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01')); // quantisation: all ones
    file += segment(0xC2, std::string("\x08") + bigEndian16(height) + bigEndian16(width) +
                              std::string("\x01\x01\x11\x00", 4)); // one component, 1x1 sampling
    // DC table 0: one code, "0", for a difference of category 0.
    file += segment(0xC4, std::string("\x00\x01", 2) + std::string(15, '\0') + std::string(1, '\0'));
    // AC table 0: the fifteen end-of-band runs EOB0..EOB14, codes of four bits in that order.
    std::string runs;
    for (int r = 0; r < 15; ++r)
        runs.push_back(static_cast<char>(r << 4));
    file += segment(0xC4, std::string("\x10\x00\x00\x00\x0F", 5) + std::string(12, '\0') + runs);

    const long blocks = long((width + 7) / 8) * ((height + 7) / 8);
    BitWriter dc;
    for (long i = 0; i < blocks; ++i)
        dc.put(0, 1);
    file += segment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6)) + dc.finish();

    // Runs of up to 2^15 - 1 blocks: EOBr covers 2^r plus r more bits of blocks.
    BitWriter ac;
    for (long left = blocks; left > 0;) {
        int r = 0;
        while (r < 14 && (2L << r) <= left)
            ++r;
        const long run = left < (2L << r) ? left : (2L << r) - 1;
        ac.put(static_cast<uint32_t>(r), 4);
        ac.put(static_cast<uint32_t>(run - (1L << r)), r);
        left -= run;
    }
    const std::string acScan = segment(0xDA, std::string("\x01\x01\x00\x01\x3F\x00", 6)) + ac.finish();
    for (long scan = 1; scan < scans; ++scan)
        file += acScan;
    return file + "\xFF\xD9";
}

} // namespace rendertest
