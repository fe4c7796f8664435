#include "rendering/Halving.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Output pixels [first, halfWidth) of one row of the half, from source rows row0 and row1 (the
// same row when the image is one row high). The channel count is a template argument so that
// the inner loop unrolls.
template <int Channels>
void halveRowTail(const unsigned char* row0, const unsigned char* row1, int width, int first, int halfWidth,
                  unsigned char* out)
{
    out += static_cast<size_t>(first) * Channels;
    for (int x = first; x < halfWidth; ++x) {
        const size_t left = static_cast<size_t>(2 * x) * Channels;
        const size_t right = static_cast<size_t>(std::min(2 * x + 1, width - 1)) * Channels;
        for (int c = 0; c < Channels; ++c) {
            const int top = (row0[left + c] + row0[right + c] + 1) >> 1;
            const int bottom = (row1[left + c] + row1[right + c] + 1) >> 1;
            out[c] = static_cast<unsigned char>((top + bottom + 1) >> 1);
        }
        out += Channels;
    }
}

// Calls `row(row0, row1, out)` for every row of the half.
template <int Channels, typename Row>
void forEachRow(const unsigned char* pixels, int width, int height, unsigned char* half, Row row)
{
    const int halfWidth = halving::halfSide(width);
    const int halfHeight = halving::halfSide(height);
    const size_t stride = static_cast<size_t>(width) * Channels;
    for (int y = 0; y < halfHeight; ++y) {
        const unsigned char* row0 = pixels + static_cast<size_t>(2 * y) * stride;
        const unsigned char* row1 = pixels + static_cast<size_t>(std::min(2 * y + 1, height - 1)) * stride;
        row(row0, row1, half + static_cast<size_t>(y) * halfWidth * Channels);
    }
}

template <int Channels>
void scalarInto(const unsigned char* pixels, int width, int height, unsigned char* half)
{
    const int halfWidth = halving::halfSide(width);
    forEachRow<Channels>(pixels, width, height, half,
                         [&](const unsigned char* row0, const unsigned char* row1, unsigned char* out) {
                             halveRowTail<Channels>(row0, row1, width, 0, halfWidth, out);
                         });
}

#if defined(__SSE2__)

__m128i load(const unsigned char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

void store(unsigned char* at, __m128i value)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
}

// The rounded average of each even pixel with the odd one after it, over the 32 bytes at `at`,
// packed into 16 bytes: sixteen pixels of one channel, eight of two, four of four.
__m128i pairAverage1(const unsigned char* at)
{
    const __m128i a = load(at);
    const __m128i b = load(at + 16);
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i even = _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes));
    const __m128i odd = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    return _mm_avg_epu8(even, odd);
}

__m128i pairAverage2(const unsigned char* at)
{
    const __m128i a = load(at);
    const __m128i b = load(at + 16);
    // Sign-extended 16-bit halves pack back to themselves through the signed saturating pack.
    const __m128i even = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                         _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    const __m128i odd = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
    return _mm_avg_epu8(even, odd);
}

__m128i pairAverage4(const unsigned char* at)
{
    const __m128 a = _mm_castsi128_ps(load(at));
    const __m128 b = _mm_castsi128_ps(load(at + 16));
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_avg_epu8(even, odd);
}

// One, two and four channels: whole vectors of output pixels, then the tail.
template <int Channels, __m128i (*PairAverage)(const unsigned char*)>
void sse2Packed(const unsigned char* pixels, int width, int height, unsigned char* half)
{
    constexpr int kPerVector = 16 / Channels; // output pixels per 16 bytes
    const int halfWidth = halving::halfSide(width);
    // A side of 1 repeats its column, which the pairs of the vector loop do not.
    const int vectorEnd = width == 1 ? 0 : halfWidth - halfWidth % kPerVector;
    forEachRow<Channels>(pixels, width, height, half,
                         [&](const unsigned char* row0, const unsigned char* row1, unsigned char* out) {
                             for (int x = 0; x < vectorEnd; x += kPerVector) {
                                 const size_t in = static_cast<size_t>(2 * x) * Channels;
                                 store(out + static_cast<size_t>(x) * Channels,
                                       _mm_avg_epu8(PairAverage(row0 + in), PairAverage(row1 + in)));
                             }
                             halveRowTail<Channels>(row0, row1, width, vectorEnd, halfWidth, out);
                         });
}

// Three channels: the average of each byte with the one three bytes on (the same channel of
// the next pixel), of which the bytes of each pair's first pixel are kept: three output
// pixels a step, in the low nine bytes of a 16-byte store that the next step overwrites.
void sse2Rgb(const unsigned char* pixels, int width, int height, unsigned char* half)
{
    const int halfWidth = halving::halfSide(width);
    // A step reads 19 bytes of each source row and writes 16 of the output row: it needs six
    // more output pixels in the row (and so twelve source pixels) from where it starts. A side
    // of 1 repeats its column, which the pairs of the step do not.
    const bool vectors = width > 1;
    const __m128i first = _mm_setr_epi8(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i second = _mm_slli_si128(first, 3);
    const __m128i third = _mm_slli_si128(first, 6);
    forEachRow<3>(pixels, width, height, half,
                  [&](const unsigned char* row0, const unsigned char* row1, unsigned char* out) {
                      int x = 0;
                      for (; vectors && x + 6 <= halfWidth; x += 3) {
                          const size_t in = static_cast<size_t>(6 * x);
                          const __m128i top = _mm_avg_epu8(load(row0 + in), load(row0 + in + 3));
                          const __m128i bottom = _mm_avg_epu8(load(row1 + in), load(row1 + in + 3));
                          const __m128i both = _mm_avg_epu8(top, bottom);
                          const __m128i packed =
                              _mm_or_si128(_mm_and_si128(both, first),
                                           _mm_or_si128(_mm_and_si128(_mm_srli_si128(both, 3), second),
                                                        _mm_and_si128(_mm_srli_si128(both, 6), third)));
                          store(out + static_cast<size_t>(3 * x), packed);
                      }
                      halveRowTail<3>(row0, row1, width, x, halfWidth, out);
                  });
}

#endif

} // namespace

void halving::scalar(const unsigned char* pixels, int width, int height, int channels, unsigned char* half)
{
    switch (channels) {
    case 1: scalarInto<1>(pixels, width, height, half); break;
    case 2: scalarInto<2>(pixels, width, height, half); break;
    case 3: scalarInto<3>(pixels, width, height, half); break;
    default: scalarInto<4>(pixels, width, height, half); break;
    }
}

#if defined(__SSE2__)
void halving::sse2(const unsigned char* pixels, int width, int height, int channels, unsigned char* half)
{
    switch (channels) {
    case 1: sse2Packed<1, pairAverage1>(pixels, width, height, half); break;
    case 2: sse2Packed<2, pairAverage2>(pixels, width, height, half); break;
    case 3: sse2Rgb(pixels, width, height, half); break;
    default: sse2Packed<4, pairAverage4>(pixels, width, height, half); break;
    }
}
#endif

void halveImage(const unsigned char* pixels, int& width, int& height, int channels, std::vector<unsigned char>& half)
{
    const int halfWidth = halving::halfSide(width);
    const int halfHeight = halving::halfSide(height);
    half.resize(static_cast<size_t>(halfWidth) * halfHeight * channels);
#if defined(__SSE2__)
    halving::sse2(pixels, width, height, channels, half.data());
#else
    halving::scalar(pixels, width, height, channels, half.data());
#endif
    width = halfWidth;
    height = halfHeight;
}
