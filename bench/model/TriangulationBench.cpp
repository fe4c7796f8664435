// Ear clipping of one face by its number of corners, for the shapes that stress it: a convex
// circle, a convex half disc, a concave comb, a concave star (every other corner a little
// further out, so that its tips stay about square at any size), and a square whose four
// positions repeat around the face. Each shape lies in the plane z = 0, which holds the origin
// (the containment test is live there), and in the plane z = 5 (where it never holds).
//
// The corners of the circle grow nearly straight with its size, and from some hundred thousand
// corners on, some of the ears that the cutting comes to round to 180 degrees in single
// precision and are not cut. The "triangles" counter says what each run produced.

#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/ObjLoader.h"

namespace {

enum class Shape { Circle, HalfDisc, Comb, Star, FourPositions };

const char* shapeName(Shape shape)
{
    switch (shape) {
    case Shape::Circle: return "circle";
    case Shape::HalfDisc: return "half_disc";
    case Shape::Comb: return "comb";
    case Shape::Star: return "star";
    case Shape::FourPositions: return "four_positions";
    }
    return "";
}

std::vector<objl::Vertex> makeFace(Shape shape, size_t n, float z)
{
    std::vector<objl::Vertex> face;
    face.reserve(n);
    const auto add = [&](double x, double y) { face.push_back({{float(x), float(y), z}, {}, {}}); };
    const double pi = std::acos(-1.0);
    switch (shape) {
    case Shape::Circle:
        for (size_t k = 0; k < n; ++k)
            add(100 * std::cos(2 * pi * double(k) / double(n)), 100 * std::sin(2 * pi * double(k) / double(n)));
        break;
    case Shape::HalfDisc:
        for (size_t k = 0; k < n; ++k)
            add(100 * std::cos(pi * double(k) / double(n - 1)), 100 * std::sin(pi * double(k) / double(n - 1)));
        break;
    case Shape::Comb: {
        // Teeth one unit wide and three high, one unit apart, over a base below them.
        const size_t teeth = (n - 2) / 4;
        for (size_t k = 0; k < teeth; ++k) {
            const double x = 2.0 * double(k);
            add(x, 0);
            add(x, 3);
            add(x + 1, 3);
            add(x + 1, 0);
        }
        add(2.0 * double(teeth), -1);
        add(-1, -1);
        break;
    }
    case Shape::Star:
        for (size_t k = 0; k < n; ++k) {
            const double r = k % 2 ? 100 / (1 + 2 * pi / double(n)) : 100;
            add(r * std::cos(2 * pi * double(k) / double(n)), r * std::sin(2 * pi * double(k) / double(n)));
        }
        break;
    case Shape::FourPositions:
        for (size_t k = 0; k < n; ++k)
            add(k % 4 == 1 || k % 4 == 2 ? 1 : 0, k % 4 >= 2 ? 1 : 0);
        break;
    }
    return face;
}

void Triangulate(benchmark::State& state, Shape shape, float z)
{
    const std::vector<objl::Vertex> face = makeFace(shape, static_cast<size_t>(state.range(0)), z);
    const objl::Loader loader;
    std::vector<unsigned int> indices;
    for (auto _ : state) {
        indices.clear();
        loader.VertexTriangluation(indices, face);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * face.size()));
    state.counters["corners"] = static_cast<double>(face.size());
    state.counters["triangles"] = static_cast<double>(indices.size() / 3);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (const Shape shape : {Shape::Circle, Shape::HalfDisc, Shape::Comb, Shape::Star, Shape::FourPositions}) {
        for (const float z : {0.0f, 5.0f}) {
            const std::string name = std::string("Triangulate/") + shapeName(shape) + (z == 0 ? "/z0" : "/z5");
            benchmark::RegisterBenchmark(name.c_str(), Triangulate, shape, z)
                ->Arg(1000)
                ->Arg(10000)
                ->Arg(100000)
                ->Arg(1000000)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
