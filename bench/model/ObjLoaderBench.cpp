// The OBJ reader against its peers on two generated models of about a million triangles (a
// gently waved grid, half the cells quads, half pairs of triangles): a full one (positions,
// texture coordinates and normals) and a positions-only one (v and f lines).
//
// Peers: tinyobjloader's LoadObj (triangulating), and fast_obj, raw (its own arrays) and with
// the output objl::Loader gives (a vertex record per face corner with position, normal and
// texture coordinate, the face normal for corners without one, and triangle indices, a fan
// per face). fast_obj is compiled in when the build found it (see CMakeLists.txt).
//
//     model_bench [Google Benchmark options]   every reader on both files, one after another
//     model_bench --interleaved ROUNDS         LoadFile and fast_obj alternating in this process,
//                                              per file: medians and the median of the per-round
//                                              ratios, with the load average and the
//                                              page faults that waited for memory compaction
//     model_bench --write-grid PATH MEGABYTES  writes a full grid of about that size and exits
//
// The models are written into a temporary directory when the program starts and removed at
// the end. The reader's progress report is still formatted and written, into a stream buffer
// that drops it, so the figures include the cost of the reader's console output.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>


#include "model/ObjLoader.h"
#include "tests/support/QuietCout.h"
#include "tests/support/ScratchDirectory.h"

#ifdef KELVANE_HAVE_FAST_OBJ
#include "fast_obj.h"
#endif

namespace {

constexpr int kCells = 707;  // per side; 707 * 707 cells of two triangles each is about 1M

struct Model {
    const char* name;
    std::string path;
    size_t bytes = 0;
};
Model gModels[2] = {{"full", {}, 0}, {"positions", {}, 0}};

// A gently waved grid of `cells` by `cells` cells, one position (and, for a full model, one
// texture coordinate and normal) per grid point, written with six decimals as exporters
// usually write them.
void writeGrid(const std::string& path, int cells, bool full)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fprintf(file, "# generated benchmark grid\nmtllib grid.mtl\no Grid\n");
    const int points = cells + 1;
    for (int j = 0; j < points; ++j)
        for (int i = 0; i < points; ++i)
            std::fprintf(file, "v %.6f %.6f %.6f\n", i * 0.01, 0.05 * std::sin(i * 0.1) * std::cos(j * 0.1), j * -0.01);
    if (full) {
        for (int j = 0; j < points; ++j)
            for (int i = 0; i < points; ++i)
                std::fprintf(file, "vt %.6f %.6f\n", double(i) / cells, double(j) / cells);
        for (int j = 0; j < points; ++j)
            for (int i = 0; i < points; ++i) {
                const double nx = -0.005 * std::cos(i * 0.1) * std::cos(j * 0.1);
                const double nz = 0.005 * std::sin(i * 0.1) * std::sin(j * 0.1);
                const double length = std::sqrt(nx * nx + 1 + nz * nz);
                std::fprintf(file, "vn %.6f %.6f %.6f\n", nx / length, 1 / length, nz / length);
            }
    }
    std::fprintf(file, "usemtl Ground\ns off\n");
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const int a = j * points + i + 1, b = a + 1, c = a + points + 1, d = a + points;
            if (full) {
                if ((i + j) % 2 == 0) {
                    std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
                } else {
                    std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
                    std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d);
                }
            } else if ((i + j) % 2 == 0) {
                std::fprintf(file, "f %d %d %d %d\n", a, b, c, d);
            } else {
                std::fprintf(file, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
            }
        }
    std::fclose(file);
}

// ---- The readers, each one read of a file ----------------------------------------------

// The triangles read, so that no reader's work can be left out.
size_t loadFile(const std::string& path)
{
    objl::Loader loader;
    bool loaded = false;
    {
        const QuietCout quiet;
        loaded = loader.LoadFile(path);
    }
    benchmark::DoNotOptimize(loader.Meshes.data());
    return loaded ? loader.Indices.size() / 3 : 0;
}

size_t tinyObjLoadObj(const std::string& path)
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr, true))
        return 0;
    size_t triangles = 0;
    for (const tinyobj::shape_t& shape : shapes)
        triangles += shape.mesh.indices.size() / 3;
    benchmark::DoNotOptimize(shapes.data());
    return triangles;
}

#ifdef KELVANE_HAVE_FAST_OBJ
size_t fastObjRaw(const std::string& path)
{
    fastObjMesh* mesh = fast_obj_read(path.c_str());
    if (!mesh)
        return 0;
    size_t triangles = 0;
    for (unsigned int f = 0; f < mesh->face_count; ++f)
        triangles += mesh->face_vertices[f] - 2;
    benchmark::DoNotOptimize(mesh->indices);
    fast_obj_destroy(mesh);
    return triangles;
}

// What LoadFile gives for these files: a record per corner (fast_obj's element 0 is its
// zero dummy, which stands for a missing texture coordinate), the face normal of the first
// three corners where a corner has no normal, and a fan of triangles per face.
size_t fastObjWithOutput(const std::string& path)
{
    fastObjMesh* mesh = fast_obj_read(path.c_str());
    if (!mesh)
        return 0;
    std::vector<objl::Vertex> vertices;
    std::vector<unsigned int> indices;
    vertices.reserve(mesh->index_count);
    indices.reserve(3 * (mesh->index_count - 2 * std::min(mesh->index_count, mesh->face_count)) + 6);
    const fastObjIndex* corner = mesh->indices;
    for (unsigned int f = 0; f < mesh->face_count; ++f) {
        const unsigned int n = mesh->face_vertices[f];
        const auto base = static_cast<unsigned int>(vertices.size());
        bool lacksNormal = false;
        for (unsigned int k = 0; k < n; ++k, ++corner) {
            const float* const p = mesh->positions + 3 * corner->p;
            const float* const t = mesh->texcoords + 2 * corner->t;
            const float* const normal = mesh->normals + 3 * corner->n;
            vertices.push_back({{p[0], p[1], p[2]}, {normal[0], normal[1], normal[2]}, {t[0], t[1]}});
            lacksNormal = lacksNormal || corner->n == 0;
        }
        if (lacksNormal && n >= 3) {
            const objl::Vector3 normal =
                objl::math::CrossV3(vertices[base].Position - vertices[base + 1].Position,
                                    vertices[base + 2].Position - vertices[base + 1].Position);
            for (unsigned int k = 0; k < n; ++k)
                vertices[base + k].Normal = normal;
        }
        for (unsigned int k = 1; k + 1 < n; ++k)
            indices.insert(indices.end(), {base, base + k, base + k + 1});
    }
    fast_obj_destroy(mesh);
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
    return indices.size() / 3;
}
#endif

// ---- Google Benchmark cases -------------------------------------------------------------

void registerReader(const char* name, size_t (*read)(const std::string&))
{
    for (const Model& model : gModels) {
        benchmark::RegisterBenchmark((std::string(name) + "/" + model.name).c_str(),
                                     [read, &model](benchmark::State& state) {
                                         size_t triangles = 0;
                                         for (auto _ : state) {
                                             triangles = read(model.path);
                                             if (triangles == 0)
                                                 state.SkipWithError("the read failed");
                                         }
                                         state.SetBytesProcessed(
                                             static_cast<int64_t>(state.iterations() * model.bytes));
                                         state.counters["triangles"] = static_cast<double>(triangles);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3);
    }
}

// ---- Interleaved rounds -----------------------------------------------------------------

double secondsOf(const std::function<size_t()>& read)
{
    const auto start = std::chrono::steady_clock::now();
    if (read() == 0) {
        std::cerr << "a read failed\n";
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// How often the kernel has stopped a page fault to compact memory into huge pages. The reader's
// large lists ask for huge pages, and where memory is fragmented (a full page cache, other
// programs) their faults wait for compaction, which the other readers, on small pages, do not:
// a run with many stalls measures the machine's memory as much as the readers.
long compactionStalls()
{
    std::ifstream file("/proc/vmstat");
    std::string name;
    long value = 0;
    while (file >> name >> value) {
        if (name == "compact_stall")
            return value;
    }
    return -1;
}

// Every round reads the file with each reader, in an order that turns from round to round,
// so that whatever slows the machine down meets all of them alike.
void interleaved(int rounds)
{
#ifdef KELVANE_HAVE_FAST_OBJ
    struct Reader {
        const char* name;
        size_t (*read)(const std::string&);
    };
    const Reader readers[] = {{"LoadFile", loadFile}, {"fast_obj + output", fastObjWithOutput}, {"fast_obj raw", fastObjRaw}};
    constexpr int kReaders = 3;
    for (const Model& model : gModels) {
        std::printf("%s model, %.1f MB, %d rounds; load average before: %s\n", model.name, model.bytes / 1e6, rounds,
                    loadAverage().c_str());
        const long stallsBefore = compactionStalls();
        std::vector<double> seconds[kReaders];
        std::vector<double> ratioToOutput, ratioToRaw;
        for (int round = 0; round < rounds; ++round) {
            double took[kReaders];
            for (int k = 0; k < kReaders; ++k) {
                const int r = (round + k) % kReaders;
                took[r] = secondsOf([&] { return readers[r].read(model.path); });
            }
            for (int r = 0; r < kReaders; ++r)
                seconds[r].push_back(took[r]);
            ratioToOutput.push_back(took[0] / took[1]);
            ratioToRaw.push_back(took[0] / took[2]);
        }
        for (int r = 0; r < kReaders; ++r)
            std::printf("  %-18s median %7.1f ms\n", readers[r].name, 1e3 * median(seconds[r]));
        std::printf("  LoadFile / (fast_obj + output): median of the per-round ratios %.3f\n", median(ratioToOutput));
        std::printf("  LoadFile / fast_obj raw:        median of the per-round ratios %.3f\n", median(ratioToRaw));
        std::printf("  load average after: %s\n", loadAverage().c_str());
        if (stallsBefore >= 0)
            std::printf("  page faults stopped for memory compaction meanwhile: %ld\n", compactionStalls() - stallsBefore);
    }
#else
    (void)rounds;
    std::printf("fast_obj was not found when this benchmark was built: there is nothing to interleave with\n");
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--write-grid") == 0) {
        // About 188 bytes per grid point for the full model, so the side follows from the size.
        const double megabytes = std::atof(argv[3]);
        const int cells = std::max(1, static_cast<int>(std::sqrt(megabytes * 1e6 / 188.0)));
        writeGrid(argv[2], cells, true);
        std::printf("%s: %d by %d cells, %.1f MB\n", argv[2], cells, cells,
                    static_cast<double>(std::filesystem::file_size(argv[2])) / 1e6);
        return 0;
    }
    int rounds = 0;
    if (argc == 3 && std::strcmp(argv[1], "--interleaved") == 0)
        rounds = std::max(1, std::atoi(argv[2]));

    const ScratchDirectory dir("kelvane-model-bench");
    dir.write("grid.mtl", "newmtl Ground\nKd 0.5 0.5 0.5\n");
    for (Model& model : gModels) {
        model.path = dir.path(std::string(model.name) + ".obj");
        writeGrid(model.path, kCells, &model == &gModels[0]);
        model.bytes = std::filesystem::file_size(model.path);
        std::cerr << "model: " << model.path << ", " << model.bytes / 1e6 << " MB\n";
    }
#ifndef KELVANE_HAVE_FAST_OBJ
    std::cerr << "fast_obj was not found when this benchmark was built: its readers are left out\n";
#endif

    if (rounds > 0) {
        interleaved(rounds);
    } else {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        registerReader("LoadFile", loadFile);
        registerReader("TinyObjLoadObj", tinyObjLoadObj);
#ifdef KELVANE_HAVE_FAST_OBJ
        registerReader("FastObjRaw", fastObjRaw);
        registerReader("FastObjWithOutput", fastObjWithOutput);
#endif
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return 0;
}
