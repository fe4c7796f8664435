/*
 * Builds the lattice tables behind the periodic noises and evaluates the fractal sum and the
 * cellular lookup. TileNoise fills its gradient table once, on construction; TileFbm stacks such
 * lattices and reads them through their own call operator; TileCells stores no points and hashes
 * them again on each lookup. The lookups write no members, so threads can share one object.
 */
#include "tools/assetgen/Noise.h"

#include <cassert>

namespace assetgen {

namespace {
[[maybe_unused]] bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }
}  // namespace

TileNoise::TileNoise(int periodX, int periodY, uint32_t seed)
    : periodX(periodX), periodY(periodY), maskX(periodX - 1), maskY(periodY - 1),
      gradients(2 * size_t(periodX) * size_t(periodY)) {
    // Wrapping with period - 1 works only for powers of two: with a period of 6, the mask 5 would
    // send cell 2 to cell 0.
    assert(isPowerOfTwo(periodX) && isPowerOfTwo(periodY));
    for (int y = 0; y < periodY; ++y) {
        for (int x = 0; x < periodX; ++x) {
            float angle = 6.2831853f * unitHash(uint32_t(x), uint32_t(y), seed);
            gradients[2 * (y * periodX + x)] = std::cos(angle);
            gradients[2 * (y * periodX + x) + 1] = std::sin(angle);
        }
    }
}

TileFbm::TileFbm(int periodX, int periodY, int octaves, uint32_t seed, float gain) {
    float weight = 1.0f, total = 0.0f;
    for (int k = 0; k < octaves; ++k) {
        layers.emplace_back(periodX << k, periodY << k, mix32(seed + 0x1000u * uint32_t(k)));
        weights.push_back(weight);
        total += weight;
        weight *= gain;
    }
    // Three octaves at gain 0.5 weigh 1, 0.5 and 0.25; dividing by 1.75 keeps the sum within the
    // range of a single layer.
    for (float& w : weights) w /= total;
}

float TileFbm::operator()(float u, float v) const {
    float sum = 0.0f;
    for (size_t k = 0; k < layers.size(); ++k) {
        sum += weights[k] * layers[k](u * float(layers[k].periodX), v * float(layers[k].periodY));
    }
    return sum;
}

CellSample TileCells::operator()(float u, float v) const {
    float x = u * float(period), y = v * float(period);
    int cx = floorToInt(x), cy = floorToInt(y);
    CellSample best{1e9f, 1e9f, 0, 0, 0};
    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            int gx = cx + ox, gy = cy + oy;
            // The feature point belongs to the wrapped cell, so opposite edges see the same points.
            uint32_t wx = uint32_t(gx & mask), wy = uint32_t(gy & mask);
            // The hash takes the wrapped cell but the position the unwrapped one, so distances
            // stay short across the seam.
            float px = float(gx) + 0.1f + 0.8f * unitHash(wx, wy, seed);
            float py = float(gy) + 0.1f + 0.8f * unitHash(wx, wy, seed ^ 0x5bd1e995u);
            float dx = px - x, dy = py - y;
            float d = dx * dx + dy * dy;  // squared until the end
            if (d < best.f1) {
                best.f2 = best.f1;
                best.f1 = d;
                best.id = hash3(wx, wy, seed ^ 0x27d4eb2fu);
                best.toNearestX = dx;
                best.toNearestY = dy;
            } else if (d < best.f2) {
                best.f2 = d;
            }
        }
    }
    best.f1 = std::sqrt(best.f1);
    best.f2 = std::sqrt(best.f2);
    return best;
}

}  // namespace assetgen
