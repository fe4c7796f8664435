#pragma once
// Halving an image by the 2 by 2 box filter of its mip levels, rounded as this GL's own filter
// rounds: the two texels of each row of a block are averaged and rounded up, then the two row
// averages likewise, (((a + b + 1) >> 1) + ((c + d + 1) >> 1) + 1) >> 1. A side of 1 stays 1 and
// repeats its one row or column; an odd side's last row or column is left out.
//
// Pixels are tightly packed 8-bit rows of 1 to 4 channels, top row first.
//
// Partner: the GL's own glGenerateMipmap; TextureGL.MipmapLevelsAreThoseTheGLGenerates holds the
// levels built here to its bytes.

#include <vector>

// One halving of a width by height image into `half`, which is sized for it; width and height
// become the half's. On x86-64 the SSE2 form takes the place of the scalar loop: the same bytes
// (tests/rendering/HalvingTest.cpp) in about an eighth of the time on the scene's 2048 by 2048
// images (bench/rendering/TextureBench.cpp).
void halveImage(const unsigned char* pixels, int& width, int& height, int channels, std::vector<unsigned char>& half);

namespace halving {

// The sides of the half of a side.
inline int halfSide(int side)
{
    return side > 1 ? side / 2 : 1;
}

// The two forms of one halving into `half` (halfSide(width) by halfSide(height) pixels); both
// write the same bytes.
void scalar(const unsigned char* pixels, int width, int height, int channels, unsigned char* half);
#if defined(__SSE2__)
// SSE2, which every x86-64 processor has: 16 bytes at a time, each pair rounded by
// _mm_avg_epu8, which is exactly (a + b + 1) >> 1. Row tails the vectors do not cover are
// done as the scalar form does them.
void sse2(const unsigned char* pixels, int width, int height, int channels, unsigned char* half);
#endif

} // namespace halving
