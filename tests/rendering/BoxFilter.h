#pragma once
// The 2 by 2 box filter of the mip levels written from its definition, texel by texel, as the
// reference the texture's own halving is held to: the two texels of each row of a block averaged
// and rounded up, then the two rows likewise; the last row or column repeated for a side of 1,
// an odd side's last one left out. Width and height become the half's.

#include <algorithm>
#include <vector>

namespace rendertest {

inline std::vector<unsigned char> boxHalf(const std::vector<unsigned char>& pixels, int& width, int& height,
                                          int channels)
{
    const int halfWidth = std::max(1, width / 2);
    const int halfHeight = std::max(1, height / 2);
    std::vector<unsigned char> half;
    half.reserve(static_cast<size_t>(halfWidth) * halfHeight * channels);
    for (int y = 0; y < halfHeight; ++y)
        for (int x = 0; x < halfWidth; ++x)
            for (int channel = 0; channel < channels; ++channel) {
                const auto at = [&](int column, int row) {
                    column = std::min(column, width - 1);
                    row = std::min(row, height - 1);
                    return static_cast<int>(pixels[(static_cast<size_t>(row) * width + column) * channels + channel]);
                };
                const int top = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + 1) / 2;
                const int bottom = (at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 1) / 2;
                half.push_back(static_cast<unsigned char>((top + bottom + 1) / 2));
            }
    width = halfWidth;
    height = halfHeight;
    return half;
}

} // namespace rendertest
