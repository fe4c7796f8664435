// Reads one generated model of about a million triangles (positions, texture coordinates and
// normals; half the cells quads, half pairs of triangles) with objl::Loader::LoadFile and with
// tinyobjloader's LoadObj (triangulating) as the peer, and reports the bytes read per second.
//
// The model is written into a temporary directory when the program starts and removed at the
// end. The reader's progress report is still formatted and written, into a stream buffer that
// drops it, so the figures include the cost of the reader's console output.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>


#include "model/ObjLoader.h"
#include "tests/support/QuietCout.h"
#include "tests/support/ScratchDirectory.h"

namespace {

constexpr int kCells = 707;  // per side; 707 * 707 cells of two triangles each is about 1M

std::string gModelPath;
size_t gModelBytes = 0;

// A gently waved grid, one position, texture coordinate and normal per grid point, written
// with six decimals as exporters usually write them.
void writeModel(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fprintf(file, "# generated benchmark grid\nmtllib grid.mtl\no Grid\n");
    const int points = kCells + 1;
    for (int j = 0; j < points; ++j)
        for (int i = 0; i < points; ++i)
            std::fprintf(file, "v %.6f %.6f %.6f\n", i * 0.01, 0.05 * std::sin(i * 0.1) * std::cos(j * 0.1), j * -0.01);
    for (int j = 0; j < points; ++j)
        for (int i = 0; i < points; ++i)
            std::fprintf(file, "vt %.6f %.6f\n", double(i) / kCells, double(j) / kCells);
    for (int j = 0; j < points; ++j)
        for (int i = 0; i < points; ++i) {
            const double nx = -0.005 * std::cos(i * 0.1) * std::cos(j * 0.1);
            const double nz = 0.005 * std::sin(i * 0.1) * std::sin(j * 0.1);
            const double length = std::sqrt(nx * nx + 1 + nz * nz);
            std::fprintf(file, "vn %.6f %.6f %.6f\n", nx / length, 1 / length, nz / length);
        }
    std::fprintf(file, "usemtl Ground\ns off\n");
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            const int a = j * points + i + 1, b = a + 1, c = a + points + 1, d = a + points;
            if ((i + j) % 2 == 0) {
                std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
            } else {
                std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
                std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d);
            }
        }
    std::fclose(file);
}

void LoadFile(benchmark::State& state)
{
    const QuietCout quiet;
    size_t triangles = 0;
    for (auto _ : state) {
        objl::Loader loader;
        if (!loader.LoadFile(gModelPath))
            state.SkipWithError("LoadFile failed");
        triangles = loader.Indices.size() / 3;
        benchmark::DoNotOptimize(loader.Meshes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gModelBytes));
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(LoadFile)->Unit(benchmark::kMillisecond)->MinTime(3);

void TinyObjLoadObj(benchmark::State& state)
{
    size_t triangles = 0;
    for (auto _ : state) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, gModelPath.c_str(), nullptr, true))
            state.SkipWithError("LoadObj failed");
        triangles = 0;
        for (const tinyobj::shape_t& shape : shapes)
            triangles += shape.mesh.indices.size() / 3;
        benchmark::DoNotOptimize(shapes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gModelBytes));
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(TinyObjLoadObj)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const ScratchDirectory dir("kelvane-model-bench");
    gModelPath = dir.path("grid.obj");
    writeModel(gModelPath);
    gModelBytes = std::filesystem::file_size(gModelPath);
    dir.write("grid.mtl", "newmtl Ground\nKd 0.5 0.5 0.5\n");
    std::cerr << "model: " << gModelPath << ", " << gModelBytes / 1e6 << " MB\n";

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
