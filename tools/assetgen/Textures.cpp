#include "tools/assetgen/Textures.h"

#include <cmath>

#include <glm/glm.hpp>

#include "tools/assetgen/Noise.h"
#include "tools/assetgen/Parallel.h"

namespace assetgen {

namespace {

using glm::vec2;
using glm::vec3;

constexpr float kTwoPi = 6.2831853f;

struct Texel {
    vec3 colour{0};
    float alpha = 1.0f;
    float height = 0.0f;  // world units, up out of the surface
};

// Fills both images from one evaluation per texel at the texel's centre (u, v in [0, 1),
// v = 0 at the top row). worldSize is the world extent the image covers along s and t.
template <typename Evaluate>
MaterialImages render(int size, int channels, vec2 worldSize, bool tiles, const Evaluate& evaluate) {
    Image colour(size, size, channels);
    HeightField relief(size, size, worldSize.x / float(size), worldSize.y / float(size), tiles);
    parallelRows(size, [&](int y) {
        uint8_t* out = colour.row(y);
        float v = (float(y) + 0.5f) / float(size);
        for (int x = 0; x < size; ++x) {
            Texel texel = evaluate((float(x) + 0.5f) / float(size), v);
            for (int c = 0; c < 3; ++c) out[channels * x + c] = toByte(texel.colour[c]);
            if (channels == 4) out[channels * x + 3] = toByte(texel.alpha);
            relief.at(x, y) = texel.height;
        }
    });
    return {std::move(colour), normalMap(relief)};
}

// Marble: white stone with soft grey clouds, a network of dark veins bent by turbulence and
// fainter secondary veins. Polished, so the relief is only a shallow etch along the veins.
MaterialImages marble(int size) {
    TileFbm warp(4, 4, 5, 11), warp2(4, 4, 4, 12), clouds(2, 2, 4, 13), width(4, 4, 2, 14);
    TileFbm grain(64, 64, 2, 15);
    return render(size, 3, {2.4f, 2.4f}, true, [&](float u, float v) {
        // The linear terms have whole numbers of periods across the tile, so the veins tile.
        float phase = kTwoPi * (u + v) + 3.2f * warp(u, v);
        float phase2 = kTwoPi * (-u + 2 * v) + 4.5f * warp2(u, v);
        float w = 0.05f + 0.07f * (0.5f + 0.5f * width(u, v));
        float along = std::fabs(std::sin(phase));
        float vein = 1.0f - smoothstep(0.0f, w, along);
        float halo = 1.0f - smoothstep(0.0f, 0.5f, along);
        float thin = 1.0f - smoothstep(0.0f, 0.03f, std::fabs(std::sin(phase2)));
        float cloud = 0.5f + 0.5f * clouds(u, v), fine = grain(u, v);
        vec3 base = glm::mix(vec3{0.95f, 0.94f, 0.91f}, vec3{0.78f, 0.79f, 0.80f}, cloud * cloud);
        base *= 0.97f + 0.03f * fine;
        base = glm::mix(base, vec3{0.70f, 0.71f, 0.74f}, 0.35f * halo * halo);
        vec3 colour = glm::mix(base, vec3{0.55f, 0.56f, 0.60f}, 0.55f * thin);
        colour = glm::mix(colour, vec3{0.30f, 0.31f, 0.36f}, 0.85f * vein);
        Texel t;
        t.colour = colour;
        t.height = -0.0012f * vein - 0.0005f * thin + 0.00015f * fine;
        return t;
    });
}

// Ground: packed brown earth with patches of damp and dry soil, scattered pebbles sitting on
// it (each its own colour, darkening the soil around its foot) and fine grit.
MaterialImages ground(int size) {
    TileFbm soil(4, 4, 5, 21), damp(2, 2, 3, 22), detail(32, 32, 3, 23), stoneGrain(128, 128, 2, 24);
    TileCells pebbles(32, 25), grit(128, 26);
    TileFbm shapeX(16, 16, 2, 27), shapeY(16, 16, 2, 28);
    return render(size, 3, {5.0f, 5.0f}, true, [&](float u, float v) {
        float s = soil(u, v), d = 0.5f + 0.5f * damp(u, v), fine = detail(u, v);
        vec3 colour = glm::mix(vec3{0.47f, 0.37f, 0.26f}, vec3{0.31f, 0.23f, 0.16f}, smoothstep(0.35f, 0.75f, d));
        colour *= 0.88f + 0.2f * s + 0.1f * fine;
        float height = 0.006f * s + 0.002f * fine;

        // Pebbles: roughly two cells in three hold one, a flattened dome on the soil.
        const float cell = 5.0f / 32.0f;  // world units
        // The lookup is bent by noise so the stones come out irregular, and each is
        // stretched along its own direction.
        CellSample p = pebbles(u + 0.008f * shapeX(u, v), v + 0.008f * shapeY(u, v));
        float presence = float(p.id & 0xff) / 255.0f;
        float radius = 0.18f + 0.24f * float((p.id >> 8) & 0xff) / 255.0f;  // in cells
        float angle = kTwoPi * float((p.id >> 20) & 0xff) / 255.0f;
        float ca = std::cos(angle), sa = std::sin(angle);
        vec2 local{(ca * p.toNearestX + sa * p.toNearestY) * 0.75f,
                   (-sa * p.toNearestX + ca * p.toNearestY) * 1.3f};
        float r = glm::length(local) / radius;
        if (presence < 0.4f) {
            colour *= 0.75f + 0.25f * smoothstep(1.0f, 1.5f, r);  // soil settles dark round it
            if (r < 1.0f) {
                float tone = float((p.id >> 16) & 0xff) / 255.0f;
                vec3 stone = glm::mix(vec3{0.56f, 0.53f, 0.48f}, vec3{0.70f, 0.64f, 0.55f}, tone);
                if (((p.id >> 24) & 3) == 0) stone = vec3{0.45f, 0.44f, 0.43f};
                stone *= 0.9f + 0.1f * stoneGrain(u, v);
                float dome = std::sqrt(1.0f - r * r);
                float edge = smoothstep(1.0f, 0.85f, r);
                colour = glm::mix(colour, stone * (0.75f + 0.25f * dome), edge);
                height = std::max(height, 0.3f * radius * cell * dome + 0.004f);
            }
        }
        // Grit: small sparse light grains.
        CellSample g = grit(u, v);
        if ((g.id & 0xff) < 40 && g.f1 < 0.2f) {
            float dome = std::sqrt(1.0f - (g.f1 / 0.2f) * (g.f1 / 0.2f));
            colour = glm::mix(colour, vec3{0.58f, 0.53f, 0.46f}, 0.6f * smoothstep(0.0f, 0.3f, dome));
            height = std::max(height, 0.004f + 0.003f * dome);
        }
        Texel t;
        t.colour = colour;
        t.height = height;
        return t;
    });
}

// Wood: long grain along s. Growth rings are bands across t, bent by slow noise; fibres are
// noise stretched two hundred times along the grain; latewood is darker and slightly sunk.
MaterialImages wood(int size) {
    TileFbm bend(2, 4, 4, 31), fibres(4, 512, 3, 32), tone(1, 8, 3, 33), knots(2, 16, 2, 34);
    return render(size, 3, {2.0f, 2.0f}, true, [&](float u, float v) {
        float ring = v * 32.0f + 1.3f * bend(u, v) + 0.25f * knots(u, v);
        ring -= std::floor(ring);
        float late = smoothstep(0.62f, 0.9f, ring) * (1.0f - smoothstep(0.92f, 1.0f, ring));
        float fibre = fibres(u, v);
        vec3 early{0.66f, 0.45f, 0.27f}, dark{0.43f, 0.27f, 0.15f};
        vec3 colour = glm::mix(early, dark, 0.8f * late);
        colour *= 0.9f + 0.08f * fibre + 0.08f * tone(u, v);
        float pore = smoothstep(0.25f, 0.6f, fibre);
        colour *= 1.0f - 0.12f * pore;
        Texel t;
        t.colour = colour;
        t.height = -0.0012f * late - 0.0004f * pore;
        return t;
    });
}

// Metal: brushed steel, fine streaks along s, soft mottling and a few long scratches.
MaterialImages metal(int size) {
    TileFbm streaks(2, 1024, 3, 41), coarse(1, 64, 3, 42), mottle(4, 4, 4, 43);
    TileFbm scratchWarp(2, 2, 2, 44);
    return render(size, 3, {1.3f, 1.3f}, true, [&](float u, float v) {
        float s = streaks(u, v), c = coarse(u, v), m = mottle(u, v);
        // Scratches: thin lines at a slight angle to the brushing, whole periods across the tile.
        float line = std::fabs(std::sin(kTwoPi * (3 * u + 37 * v) + 2.0f * scratchWarp(u, v)));
        float scratch = (1.0f - smoothstep(0.0f, 0.01f, line)) * smoothstep(0.3f, 0.6f, m + 0.5f);
        vec3 colour = vec3{0.70f, 0.71f, 0.73f} * (0.93f + 0.07f * s + 0.05f * c + 0.06f * m);
        colour = glm::mix(colour, vec3{0.86f, 0.87f, 0.88f}, 0.6f * scratch);
        Texel t;
        t.colour = colour;
        t.height = 0.00012f * s + 0.0001f * c - 0.0003f * scratch;
        return t;
    });
}

// Facade of a wall panel 8 wide and 5 high, laid out in wall units (x from -4 to 4, y from 0
// up to 5, the image's top row at y = 5): a stone plinth, brick walling with stone corners,
// a cornice, and three windows (a tall arched one in the middle, two square-headed ones) with
// stone surrounds, sills, painted frames and glazing bars. The glass is translucent; the
// layout is symmetric, as the back of the panel shows it mirrored.
MaterialImages facade(int size) {
    TileFbm stoneNoise(16, 8, 4, 51), brickNoise(64, 64, 3, 52), grime(4, 4, 4, 53);
    TileFbm reflection(2, 8, 2, 54);
    const vec3 cream{0.84f, 0.79f, 0.68f}, mortar{0.70f, 0.68f, 0.63f}, paint{0.90f, 0.90f, 0.87f};

    // Signed distance to a window opening (negative inside), in wall units.
    struct Window {
        float centre, halfWidth, bottom, top;
        bool arched;  // a semicircle of radius halfWidth sits on top
        float distance(vec2 p) const {
            float dx = std::fabs(p.x - centre);
            if (arched && p.y > top) return glm::length(vec2{dx, p.y - top}) - halfWidth;
            return std::max(std::max(dx - halfWidth, bottom - p.y), arched ? -1.0f : p.y - top);
        }
    };
    const Window windows[3] = {{0.0f, 0.8f, 1.0f, 3.45f, true},
                               {-2.35f, 0.55f, 1.0f, 3.45f, false},
                               {2.35f, 0.55f, 1.0f, 3.45f, false}};

    // Distance to a joint line across a run of blocks: 0 on the joint, growing into the block.
    auto jointDistance = [](float coordinate, float length) {
        float f = coordinate / length;
        return std::fabs(f - std::round(f)) * length;
    };

    return render(size, 4, {8.0f, 5.0f}, false, [&](float u, float v) {
        vec2 p{-4.0f + 8.0f * u, 5.0f - 5.0f * v};
        float ax = std::fabs(p.x);
        Texel t;
        // Stone noise only where stone or paint is drawn; the brick has its own.
        auto stone = [&] { return stoneNoise(u, v); };

        // Windows first: opening, frame and glass, then the stone surround and the sill.
        for (const Window& w : windows) {
            float d = w.distance(p);
            if (d < 0.0f) {
                float dx = p.x - w.centre;
                // Glazing bars: the middle window has two mullions and a transom at the
                // springing line; the side ones one mullion and two transoms.
                float bar = -d - 0.06f;  // distance into the glass from the outer frame
                if (w.arched) {
                    bar = std::min(bar, std::fabs(std::fabs(dx) - 0.3f) - 0.025f);
                    bar = std::min(bar, std::fabs(p.y - w.top) - 0.025f);
                    bar = std::min(bar, std::fabs(p.y - 1.55f) - 0.025f);
                } else {
                    bar = std::min(bar, std::fabs(dx) - 0.025f);
                    float pane = (w.top - w.bottom) / 3.0f;
                    bar = std::min(bar, jointDistance(p.y - w.bottom, pane) - 0.025f);
                }
                if (bar < 0.0f) {
                    t.colour = paint * (0.95f + 0.03f * stone());
                    t.height = -0.02f + 0.008f * smoothstep(0.0f, -0.012f, bar);
                } else {
                    float rise = (p.y - w.bottom) / 3.3f;
                    vec3 glass = glm::mix(vec3{0.50f, 0.62f, 0.70f}, vec3{0.78f, 0.87f, 0.92f}, rise);
                    glass *= 0.95f + 0.1f * reflection(u, v);
                    t.colour = glass;
                    t.alpha = 0.22f;
                    t.height = -0.035f;
                }
                return t;
            }
            if (d < 0.13f) {  // stone surround, bevelled on both edges
                t.colour = cream * (0.92f + 0.06f * stone());
                t.height = 0.012f + 0.013f * smoothstep(0.0f, 0.02f, d) * smoothstep(0.13f, 0.11f, d);
                // Keystone at the head of each window.
                if (std::fabs(p.x - w.centre) < 0.12f && p.y > w.top) t.height += 0.006f;
                return t;
            }
            // Sill below the opening, wider than the surround.
            float sillHalf = w.halfWidth + 0.2f;
            if (std::fabs(p.x - w.centre) < sillHalf && p.y > w.bottom - 0.16f && p.y < w.bottom) {
                float edge = std::min(sillHalf - std::fabs(p.x - w.centre),
                                      std::min(p.y - (w.bottom - 0.16f), w.bottom - p.y));
                t.colour = cream * (0.9f + 0.06f * stone());
                t.height = 0.02f + 0.02f * smoothstep(0.0f, 0.02f, edge);
                return t;
            }
        }

        // Cornice: three bands, the top one standing out most.
        if (p.y > 4.55f) {
            float band = p.y < 4.65f ? 0.02f : (p.y < 4.85f ? 0.01f : 0.035f);
            float edge = std::min(std::min(std::fabs(p.y - 4.55f), std::fabs(p.y - 4.65f)),
                                  std::fabs(p.y - 4.85f));
            t.colour = cream * (0.88f + 0.06f * stone()) * (p.y < 4.85f && p.y > 4.65f ? 0.94f : 1.0f);
            t.height = band * (0.6f + 0.4f * smoothstep(0.0f, 0.015f, edge));
            t.colour *= 1.0f - 0.25f * smoothstep(4.7f, 4.55f, p.y) * smoothstep(4.5f, 4.55f, p.y);
            return t;
        }
        // Plinth of large stone blocks, and a stone band on top of it.
        if (p.y < 0.58f) {
            if (p.y > 0.5f) {
                t.colour = cream * (0.9f + 0.06f * stone());
                t.height = 0.018f * smoothstep(0.5f, 0.51f, p.y) * smoothstep(0.58f, 0.57f, p.y);
                return t;
            }
            float joint = std::min(jointDistance(p.x + 0.4f, 0.8f), std::fabs(p.y - 0.5f));
            t.colour = vec3{0.55f, 0.54f, 0.52f} * (0.85f + 0.12f * stone());
            t.height = 0.015f * smoothstep(0.006f, 0.02f, joint);
            if (joint < 0.006f) t.colour = mortar * 0.8f;
            return t;
        }
        // Corner stones, alternately long and short, from the panel's edges inwards.
        float course = std::floor((p.y - 0.58f) / 0.3f);
        float quoinWidth = (int(course) % 2 == 0) ? 0.45f : 0.3f;
        if (ax > 4.0f - quoinWidth) {
            float joint = std::min(jointDistance(p.y - 0.58f, 0.3f), ax - (4.0f - quoinWidth));
            t.colour = cream * (0.86f + 0.1f * stone());
            t.height = 0.02f * smoothstep(0.006f, 0.025f, joint);
            if (joint < 0.008f) t.colour = mortar * 0.85f;
            return t;
        }
        // Brick in running bond: 0.30 by 0.10 courses with 12 mm joints.
        const float brickLength = 0.30f, brickHeight = 0.10f, joint = 0.012f;
        float row = std::floor((p.y - 0.58f) / brickHeight);
        float shift = (int(row) % 2 == 0) ? 0.0f : brickLength / 2;
        float column = std::floor((p.x + shift) / brickLength);
        float edgeX = jointDistance(p.x + shift, brickLength);
        float edgeY = jointDistance(p.y - 0.58f, brickHeight);
        float edge = std::min(edgeX, edgeY);
        uint32_t id = hash3(uint32_t(int(column) + 1000), uint32_t(int(row) + 1000), 55);
        float shade = float(id & 0xff) / 255.0f, hue = float((id >> 8) & 0xff) / 255.0f;
        vec3 brick = glm::mix(vec3{0.56f, 0.25f, 0.17f}, vec3{0.66f, 0.36f, 0.22f}, hue);
        brick *= 0.78f + 0.3f * shade;
        float b = brickNoise(u, v);
        brick *= 0.92f + 0.08f * b;
        if (p.y < 2.0f) {  // weathering near the ground
            brick *= 1.0f - 0.15f * (0.5f + 0.5f * grime(u, v)) * smoothstep(2.0f, 0.6f, p.y);
        }
        float inBrick = smoothstep(joint / 2, joint / 2 + 0.006f, edge);
        t.colour = glm::mix(mortar * (0.9f + 0.08f * b), brick, inBrick);
        t.height = -0.006f + 0.006f * inBrick + 0.0008f * b;
        return t;
    });
}

}  // namespace

MaterialImages makeMaterial(Material material, int size) {
    switch (material) {
        case Material::Marble: return marble(size);
        case Material::Facade: return facade(size);
        case Material::Ground: return ground(size);
        case Material::Wood: return wood(size);
        case Material::Metal: return metal(size);
    }
    return marble(size);
}

Image makeRed() {
    Image red(16, 16, 3);
    for (size_t i = 0; i < red.pixels.size(); i += 3) {
        red.pixels[i] = 220;
        red.pixels[i + 1] = 24;
        red.pixels[i + 2] = 24;
    }
    return red;
}

}  // namespace assetgen
