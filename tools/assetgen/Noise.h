#pragma once
// Deterministic noise for the generated textures. Everything is computed from integer hashes,
// never from std:: random distributions (whose output differs between standard libraries), so
// the generator writes the same bytes on every run and every machine with the same compiler.
//
// The lattice noises are periodic: with a period of P lattice cells across the unit square, a
// texture sampled at u, v in [0, 1) tiles without a seam under GL_REPEAT. Periods are powers
// of two so that wrapping is a mask, which also wraps negative cells correctly.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace assetgen {

// Integer mixing function with good avalanche behaviour (Wellons' "lowbias32").
inline uint32_t mix32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

inline uint32_t hash3(uint32_t a, uint32_t b, uint32_t seed) {
    return mix32(a * 0x9e3779b9u ^ mix32(b + 0x632be5abu * seed + 0x85ebca6bu));
}

// Uniform in [0, 1).
inline float unitHash(uint32_t a, uint32_t b, uint32_t seed) {
    return float(hash3(a, b, seed) >> 8) * (1.0f / 16777216.0f);
}

inline float smoothstep(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline float mixf(float a, float b, float t) { return a + (b - a) * t; }

// floor() for the lattice lookups: without SSE4.1 std::floor is a library call, and it is the
// hottest operation of the generator.
inline int floorToInt(float x) {
    int i = int(x);
    return x < float(i) ? i - 1 : i;
}

// Gradient noise on a periodic lattice of periodX by periodY cells, in about [-1, 1].
// Coordinates are in lattice cells: x = u * periodX samples the unit square once.
class TileNoise {
public:
    TileNoise(int periodX, int periodY, uint32_t seed);

    float operator()(float x, float y) const {
        int ix = floorToInt(x), iy = floorToInt(y);
        float dx = x - float(ix), dy = y - float(iy);
        int x0 = ix & maskX, x1 = (ix + 1) & maskX;
        int y0 = iy & maskY, y1 = (iy + 1) & maskY;
        const float* g00 = &gradients[2 * (y0 * periodX + x0)];
        const float* g10 = &gradients[2 * (y0 * periodX + x1)];
        const float* g01 = &gradients[2 * (y1 * periodX + x0)];
        const float* g11 = &gradients[2 * (y1 * periodX + x1)];
        float n00 = g00[0] * dx + g00[1] * dy;
        float n10 = g10[0] * (dx - 1) + g10[1] * dy;
        float n01 = g01[0] * dx + g01[1] * (dy - 1);
        float n11 = g11[0] * (dx - 1) + g11[1] * (dy - 1);
        float sx = fade(dx), sy = fade(dy);
        return 1.4142f * mixf(mixf(n00, n10, sx), mixf(n01, n11, sx), sy);
    }

    int periodX, periodY;

private:
    static float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
    int maskX, maskY;
    std::vector<float> gradients;  // unit vectors, two floats per lattice point
};

// Fractal sum of periodic gradient noise over the unit square: octave k has periods
// (periodX, periodY) * 2^k and weight gain^k; the sum is divided by the total weight.
class TileFbm {
public:
    TileFbm(int periodX, int periodY, int octaves, uint32_t seed, float gain = 0.5f);
    float operator()(float u, float v) const;

private:
    std::vector<TileNoise> layers;
    std::vector<float> weights;
};

// Periodic cellular noise: one jittered feature point per cell of a period-by-period grid
// over the unit square.
struct CellSample {
    float f1;         // distance to the nearest feature point, in cells
    float f2;         // distance to the second nearest
    uint32_t id;      // hash of the nearest point's cell, for per-cell colours
    float toNearestX, toNearestY;  // offset from the sample to the nearest point, in cells
};

class TileCells {
public:
    TileCells(int period, uint32_t seed) : period(period), mask(period - 1), seed(seed) {}
    CellSample operator()(float u, float v) const;

private:
    int period, mask;
    uint32_t seed;
};

}  // namespace assetgen
