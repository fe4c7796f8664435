// The two forms of the 2 by 2 halving give the same bytes, and those bytes are the box filter's:
// seeded noise of one to four channels over sides odd and even, rows of one, columns of one,
// and row tails of every length the vector form leaves over. Neither writes past its output.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rendering/Halving.h"
#include "tests/rendering/BoxFilter.h"

namespace {

std::vector<unsigned char> noise(int width, int height, int channels, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    for (unsigned char& byte : pixels)
        byte = static_cast<unsigned char>(random());
    return pixels;
}

// The reference, with the sides given by value.
std::vector<unsigned char> boxHalf(const std::vector<unsigned char>& pixels, int width, int height, int channels)
{
    return rendertest::boxHalf(pixels, width, height, channels);
}

using Halve = void (*)(const unsigned char*, int, int, int, unsigned char*);

struct Form {
    const char* name;
    Halve halve;
};

const Form kForms[] = {
    {"scalar", halving::scalar},
#if defined(__SSE2__)
    {"sse2", halving::sse2},
#endif
};

constexpr size_t kGuard = 64;
constexpr unsigned char kGuardByte = 0xA5;

// The half by one form, into a buffer with guard bytes after it, which must stay untouched.
std::vector<unsigned char> halvedBy(Halve halve, const std::vector<unsigned char>& pixels, int width, int height,
                                    int channels, bool& guardIntact)
{
    const size_t size = static_cast<size_t>(halving::halfSide(width)) * halving::halfSide(height) * channels;
    std::vector<unsigned char> out(size + kGuard, kGuardByte);
    // The source exactly as large as the image, so that reading past it shows under the sanitizers.
    const std::vector<unsigned char> source(pixels);
    halve(source.data(), width, height, channels, out.data());
    guardIntact = std::all_of(out.begin() + static_cast<long>(size), out.end(),
                              [](unsigned char byte) { return byte == kGuardByte; });
    out.resize(size);
    return out;
}

TEST(Halving, EveryFormGivesTheBoxFilterOnEverySide)
{
    std::vector<std::pair<int, int>> sizes;
    for (int width = 1; width <= 70; ++width)
        for (int height : {1, 2, 3, 5})
            sizes.emplace_back(width, height);
    for (int side : {127, 128, 129, 255, 1023})
        sizes.emplace_back(side, 4);
    sizes.emplace_back(1, 64);
    sizes.emplace_back(2048, 2);

    for (const Form& form : kForms)
        for (int channels = 1; channels <= 4; ++channels)
            for (const auto& [width, height] : sizes) {
                SCOPED_TRACE(std::string(form.name) + " " + std::to_string(channels) + " channels " +
                             std::to_string(width) + "x" + std::to_string(height));
                const std::vector<unsigned char> pixels =
                    noise(width, height, channels, static_cast<unsigned>(width * 131 + height * 7 + channels));
                bool guardIntact = false;
                const std::vector<unsigned char> half = halvedBy(form.halve, pixels, width, height, channels, guardIntact);
                ASSERT_TRUE(half == boxHalf(pixels, width, height, channels));
                ASSERT_TRUE(guardIntact) << "wrote past the end of the half";
            }
}

TEST(Halving, ImageHalvingUpdatesTheSidesAndSizesTheHalf)
{
    const struct {
        int width, height, halfWidth, halfHeight;
    } cases[] = {{2048, 2048, 1024, 1024}, {37, 19, 18, 9}, {1, 9, 1, 4}, {7, 1, 3, 1}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        for (int channels = 1; channels <= 4; ++channels) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(channels));
            const std::vector<unsigned char> pixels = noise(c.width, c.height, channels, 5u);
            std::vector<unsigned char> half;
            int width = c.width;
            int height = c.height;
            halveImage(pixels.data(), width, height, channels, half);
            EXPECT_EQ(width, c.halfWidth);
            EXPECT_EQ(height, c.halfHeight);
            EXPECT_TRUE(half == boxHalf(pixels, c.width, c.height, channels));
        }
    }
}

} // namespace
