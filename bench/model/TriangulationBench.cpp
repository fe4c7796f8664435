// Triangulation of one face by its number of corners, for the shapes that stress it: a convex
// circle; a star of random radii (one corner in each of n equal sectors, so it stays simple);
// a comb of teeth one unit wide and three high; a spiral band wound ten times round its centre;
// the same comb turned out of every axis plane; and corners strewn at random in a cube (no
// polygon at all: its edges cross everywhere and it leaves every plane).
//
// Beside ours, where it is installed, the GLU tessellator of the system (odd winding rule, edge
// flags asked for so that it gives only separate triangles, its combine callback making the
// points where edges cross). It computes the regions the polygon's edges enclose, which for a
// polygon that crosses itself is more than our cut does; on simple faces both give n - 2
// triangles. Its results are counted the same way ("triangles").
//
// CutQuad times the cut of single quads, the case every quad of a model meets: the quads of
// the reader's benchmark grid (as LoadFile reads them from its six-decimal text), random convex
// quads in random planes, and hostile ones (concave, crossing, straight, repeated corners,
// values of every exponent, NaN and infinities) that the exact predicates must settle.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/ObjLoader.h"
#include "model/Triangulation.h"

#ifdef KELVANE_BENCH_GLU
#include <GL/glu.h>
#endif

namespace {

enum class Shape { Circle, Star, Comb, Spiral, CombTilted, Strewn };

const char* shapeName(Shape shape)
{
    switch (shape) {
    case Shape::Circle: return "circle";
    case Shape::Star: return "star";
    case Shape::Comb: return "comb";
    case Shape::Spiral: return "spiral";
    case Shape::CombTilted: return "comb_tilted";
    case Shape::Strewn: return "strewn";
    }
    return "";
}

std::vector<objl::Vertex> makeFace(Shape shape, size_t n)
{
    std::vector<objl::Vertex> face;
    face.reserve(n);
    const auto add = [&](double x, double y, double z = 0) { face.push_back({{float(x), float(y), float(z)}, {}, {}}); };
    const double pi = std::acos(-1.0);
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(0, 1);
    switch (shape) {
    case Shape::Circle:
        for (size_t k = 0; k < n; ++k)
            add(100 * std::cos(2 * pi * double(k) / double(n)), 100 * std::sin(2 * pi * double(k) / double(n)), 5);
        break;
    case Shape::Star:
        for (size_t k = 0; k < n; ++k) {
            const double angle = 2 * pi * (double(k) + 0.1 + 0.8 * unit(random)) / double(n);
            const double r = 0.2 + 0.8 * unit(random);
            add(r * std::cos(angle), r * std::sin(angle), 2);
        }
        break;
    case Shape::Comb:
    case Shape::CombTilted: {
        const size_t teeth = (n - 2) / 4;
        std::vector<std::pair<double, double>> points;
        for (size_t k = 0; k < teeth; ++k) {
            const double x = 2.0 * double(k);
            points.insert(points.end(), {{x, 0}, {x, 3}, {x + 1, 3}, {x + 1, 0}});
        }
        points.insert(points.end(), {{2.0 * double(teeth), -1}, {-1, -1}});
        for (const auto& [x, y] : points) {
            if (shape == Shape::Comb)
                add(x, y, 5);
            else  // carried by a linear map into a plane that is no axis plane
                add((2 * x - y) / 3 + 1, (2 * x + 2 * y) / 3, (-x + 2 * y) / 3 + 2);
        }
        break;
    }
    case Shape::Spiral: {
        const size_t half = n / 2;
        const double turns = 10;
        for (int side = 0; side < 2; ++side) {
            for (size_t i = 0; i < half; ++i) {
                const double t = double(side == 0 ? i : half - 1 - i) / double(half - 1);
                const double angle = 2 * pi * turns * t, r = 1 + 2 * turns * t + (side == 0 ? 0 : 1);
                add(r * std::cos(angle), r * std::sin(angle), -3);
            }
        }
        break;
    }
    case Shape::Strewn:
        for (size_t k = 0; k < n; ++k)
            add(unit(random), unit(random), unit(random));
        break;
    }
    return face;
}

void Triangulate(benchmark::State& state, Shape shape)
{
    const std::vector<objl::Vertex> face = makeFace(shape, static_cast<size_t>(state.range(0)));
    const objl::Loader loader;
    std::vector<unsigned int> indices;
    for (auto _ : state) {
        indices.clear();
        loader.VertexTriangluation(indices, face);
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["corners"] = static_cast<double>(face.size());
    state.counters["triangles"] = static_cast<double>(indices.size() / 3);
}

enum class QuadSet { Grid, Convex, Hostile };

// A number as the reader gets it from text written with six decimals.
float sixDecimals(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", x);
    return std::strtof(text, nullptr);
}

// Four vertices per quad, one quad after the other, as LoadFile holds a face's corners. Few
// enough (half a megabyte) to stay in the core's cache, as the face LoadFile has just built is.
std::vector<objl::Vertex> makeQuads(QuadSet set)
{
    constexpr size_t kQuads = 4096;
    std::vector<objl::Vertex> quads;
    quads.reserve(4 * kQuads);
    const auto add = [&](float x, float y, float z) { quads.push_back({{x, y, z}, {}, {}}); };
    std::mt19937 random(777);
    std::uniform_real_distribution<double> unit(-1, 1);
    switch (set) {
    case QuadSet::Grid:
        // The cells of the reader benchmark's waved grid that it writes as quads, corners a, b, c, d.
        for (int j = 0; quads.size() < 4 * kQuads; ++j) {
            for (int i = j % 2; i < 707 && quads.size() < 4 * kQuads; i += 2) {
                for (const auto& [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
                    const int x = i + di, z = j + dj;
                    add(sixDecimals(x * 0.01), sixDecimals(0.05 * std::sin(x * 0.1) * std::cos(z * 0.1)),
                        sixDecimals(z * -0.01));
                }
            }
        }
        break;
    case QuadSet::Convex:
        // A square's corners pushed about a little, turned into a random plane and moved.
        while (quads.size() < 4 * kQuads) {
            const double ax = unit(random), ay = unit(random), az = unit(random);
            const double bx = unit(random), by = unit(random), bz = unit(random);
            const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
            const double ox = 100 * unit(random), oy = 100 * unit(random), oz = 100 * unit(random);
            for (const auto& [s, t] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}}) {
                const double u = s + 0.3 * unit(random), v = t + 0.3 * unit(random);
                add(float(ox + u * ax + v * cx), float(oy + u * ay + v * cy), float(oz + u * az + v * cz));
            }
        }
        break;
    case QuadSet::Hostile: {
        const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(), 0.0f, -0.0f, 1.0f};
        while (quads.size() < 4 * kQuads) {
            const unsigned kind = random() % 4;
            for (int k = 0; k < 4; ++k) {
                float p[3];
                for (float& x : p) {
                    if (kind == 0) {  // a few small integers: straight, repeated and crossing corners
                        x = float(random() % 3);
                    } else if (kind == 1) {  // any bits
                        const uint32_t bits = uint32_t(random());
                        std::memcpy(&x, &bits, sizeof x);
                    } else if (kind == 2) {  // values of every size
                        x = float(std::ldexp(unit(random), int(random() % 250) - 125));
                    } else {
                        x = random() % 4 == 0 ? special[random() % 8] : float(unit(random));
                    }
                }
                add(p[0], p[1], p[2]);
            }
        }
        break;
    }
    }
    return quads;
}

void CutQuad(benchmark::State& state, QuadSet set)
{
    const std::vector<objl::Vertex> quads = makeQuads(set);
    const size_t count = quads.size() / 4;
    size_t fromFirst = 0;
    for (auto _ : state) {
        unsigned int sum = 0;
        for (size_t q = 0; q < count; ++q) {
            unsigned int corners[6];
            objl::cutQuad(quads.data() + 4 * q, corners);
            sum += corners[2];
        }
        benchmark::DoNotOptimize(sum);
        fromFirst = count * 3 - sum;
    }
    state.counters["cut_from_first"] = static_cast<double>(fromFirst);
    state.counters["quad"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

#ifdef KELVANE_BENCH_GLU
struct GluRun {
    std::vector<std::vector<double>> made;  // points made where edges cross
    size_t corners = 0;
};

void GLAPIENTRY gluBegin(GLenum, void*) {}
void GLAPIENTRY gluEdge(GLboolean, void*) {}
void GLAPIENTRY gluVertex(void*, void* run) { ++static_cast<GluRun*>(run)->corners; }
void GLAPIENTRY gluCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* run)
{
    auto& made = static_cast<GluRun*>(run)->made;
    made.push_back({coords[0], coords[1], coords[2]});
    *out = made.back().data();
}

void Tessellate(benchmark::State& state, Shape shape)
{
    const std::vector<objl::Vertex> face = makeFace(shape, static_cast<size_t>(state.range(0)));
    std::vector<double> coords;
    for (const objl::Vertex& v : face)
        coords.insert(coords.end(), {v.Position.X, v.Position.Y, v.Position.Z});
    GLUtesselator* tess = gluNewTess();
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(gluBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(gluEdge));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(gluVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(gluCombine));
    GluRun run;
    for (auto _ : state) {
        run = GluRun{};
        run.made.reserve(1 << 20);
        gluTessBeginPolygon(tess, &run);
        gluTessBeginContour(tess);
        for (size_t k = 0; k < face.size(); ++k)
            gluTessVertex(tess, &coords[3 * k], &coords[3 * k]);
        gluTessEndContour(tess);
        gluTessEndPolygon(tess);
    }
    gluDeleteTess(tess);
    state.counters["corners"] = static_cast<double>(face.size());
    state.counters["triangles"] = static_cast<double>(run.corners / 3);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::pair<const char*, QuadSet> quadSets[] = {
        {"CutQuad/grid", QuadSet::Grid}, {"CutQuad/convex", QuadSet::Convex}, {"CutQuad/hostile", QuadSet::Hostile}};
    for (const auto& [name, set] : quadSets)
        benchmark::RegisterBenchmark(name, CutQuad, set)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    const Shape shapes[] = {Shape::Circle, Shape::Star, Shape::Comb, Shape::Spiral, Shape::CombTilted, Shape::Strewn};
    for (const Shape shape : shapes) {
        const std::string name = std::string("Triangulate/") + shapeName(shape);
        benchmark::RegisterBenchmark(name.c_str(), Triangulate, shape)
            ->Arg(1000)
            ->Arg(10000)
            ->Arg(100000)
            ->Arg(1000000)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
    }
#ifdef KELVANE_BENCH_GLU
    for (const Shape shape : shapes) {
        const std::string name = std::string("GluTessellate/") + shapeName(shape);
        auto* bench = benchmark::RegisterBenchmark(name.c_str(), Tessellate, shape)->Arg(1000)->Arg(10000);
        // Corners strewn in space cross in some n^2 / 10 points, which GLU makes one by one; on
        // the star it grows about as n^2 too (7.6 s at 100,000 corners), so 1,000,000 is left out.
        if (shape != Shape::Strewn)
            bench->Arg(100000);
        bench->Unit(benchmark::kMillisecond)->MinTime(0.5);
    }
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
