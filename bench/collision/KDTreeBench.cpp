// Casts rays through the kd-tree, through a test of every triangle and through Embree 3 on
// one thread, on three triangle sets:
// - scene: like the viewer's (ground and walls of a few large triangles among many small
//   ones, about 13,000 in all), 100,000 rays over the forward hemisphere from (0, 3, 4), the
//   viewer's start;
// - room: ten huge ground and wall triangles crossing 8,000 small ones that share no corners
//   (tests/collision/RoomScene.h), 20,000 rays from the viewer's region and from anywhere in
//   and around the room, in every direction;
// - mesh: a generated terrain of about a million triangles, the rays of the scene.
// The per-query console line is still written, into a buffer that drops it. Testing every
// triangle is too slow for all rays, so it casts the first rays of the same lists; compare
// the per-ray figures. At the end a table sets the figures side by side.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <embree3/rtcore.h>

#include <cstdio>
#include <string>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iostream>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <streambuf>
#include <vector>

#include "collision/KDTree.h"
#include "tests/collision/RoomScene.h"

namespace {

// Generates each triangle set, ray list and kd-tree on first use and keeps it in a function-local
// static, so every benchmark works on the same input and its making stays outside the timed loops.
// A benchmark takes the number of a set as its argument, casts that set's rays and passes ray
// count and hits to perRay, or only builds a structure and calls setLabel. SummaryReporter gathers
// the figures by function name and set as the runs finish, and prints the table in Finalize. The
// two classes at the top swap the buffer of std::cout for one that drops its input while the
// kd-tree is built or queried.
class NullBuffer : public std::streambuf {
protected:
    // Single characters arrive here, since the buffer has no put area. The result must not be eof:
    // the stream would set its badbit and skip all later output, and the cost of formatting would
    // vanish from the figures.
    int overflow(int c) override { return traits_type::not_eof(c); }
    // Claims all n characters as written; a smaller count would put the stream in a failed state
    // just as eof would.
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class QuietCout {
public:
    // Relies on sink being declared before saved, so that it is constructed by the time std::cout
    // is pointed at it.
    QuietCout() : saved(std::cout.rdbuf(&sink)) {}
    // Runs before sink is destroyed, so std::cout never refers to a dead buffer.
    ~QuietCout() { std::cout.rdbuf(saved); }

private:
    NullBuffer sink;
    std::streambuf* saved;
};

constexpr float kPi = 3.14159265358979f;

// Triangles with their corners shared by position, the way the collision system gathers a mesh.
struct TriangleSet {
    // These are deques because the lists point at triangles and list points at points:
    // emplace_back on a deque leaves existing elements where they are, where a vector would move
    // them. A copied set would still point into its original, so the sets are handed on by
    // reference.
    std::deque<Triangle> triangles;
    std::deque<Point> points;
    std::deque<std::vector<Triangle*>> lists; // what each point's list views
    std::vector<Point*> list;

    // Indexed mesh: one point per distinct vertex, every triangle listed at its corners.
    void addMesh(const std::vector<Vector>& vertices, const std::vector<uint32_t>& indices)
    {
        // Lives for one call, so corners are shared only within a mesh. The ground and a wall of
        // the scene, added by separate calls, each get their own point at a common corner.
        std::map<Vector, size_t> by_position; // index in points and lists
        std::vector<size_t> vertex_points(vertices.size());
        for (size_t v = 0; v < vertices.size(); ++v) {
            auto found = by_position.find(vertices[v]);
            if (found == by_position.end()) {
                // The view stays empty for now, as the triangles of this point are not yet known.
                // points and lists grow together, so one index serves both.
                points.emplace_back(vertices[v], TriangleView());
                lists.emplace_back();
                found = by_position.emplace(vertices[v], points.size() - 1).first;
            }
            vertex_points[v] = found->second;
        }
        // Written as i + 2 so that an empty list cannot wrap around below zero; one or two indices
        // left over at the end are ignored.
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            triangles.emplace_back(vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]);
            for (int k = 0; k < 3; ++k) {
                auto& list_at = lists[vertex_points[indices[i + k]]];
                // Lists a triangle once at a point even if two of its corners coincide, as in the
                // row at the top pole of a sphere. Looking at the last entry is enough, because
                // the three corners of a triangle are handled one after another.
                if (list_at.empty() || list_at.back() != &triangles.back())
                    list_at.push_back(&triangles.back());
            }
        }
        // The views are taken only now that the vectors have stopped growing, since push_back may
        // move their storage. Later calls add new vectors to lists but leave these alone. Within a
        // mesh, list follows the order of positions, not that of the vertices.
        for (const auto& [position, index] : by_position) {
            points[index].triangles = TriangleView(lists[index].data(), lists[index].size());
            list.push_back(&points[index]);
        }
    }

    // The corners must go round the edge: the quad is split along the diagonal from a to c.
    void addQuad(Vector a, Vector b, Vector c, Vector d) { addMesh({a, b, c, d}, {0, 1, 2, 0, 2, 3}); }

    // Rows run from the top pole to the bottom one. The last column repeats the angle of the
    // first, so grid needs no wrap-around. It makes 2 * rings * segments triangles, 3,840 for 40
    // by 48, counting those at the top pole that have no area.
    void addSphere(Vector centre, float radius, int rings, int segments)
    {
        std::vector<Vector> vertices;
        std::vector<uint32_t> indices;
        for (int r = 0; r <= rings; ++r)
            for (int s = 0; s <= segments; ++s) {
                const float theta = kPi * r / rings, phi = 2 * kPi * s / segments;
                vertices.push_back(centre + Vector(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)) * radius);
            }
        grid(indices, rings, segments);
        addMesh(vertices, indices);
    }

    // u goes round the vertical axis and v round the tube; ring is the distance from that axis,
    // for radii 1.5 and 0.3 between 1.2 and 1.8.
    void addTorus(Vector centre, float major, float minor, int rings, int segments)
    {
        std::vector<Vector> vertices;
        std::vector<uint32_t> indices;
        for (int r = 0; r <= rings; ++r)
            for (int s = 0; s <= segments; ++s) {
                const float u = 2 * kPi * r / rings, v = 2 * kPi * s / segments;
                const float ring = major + minor * std::cos(v);
                vertices.push_back(centre + Vector(ring * std::cos(u), minor * std::sin(v), ring * std::sin(u)));
            }
        grid(indices, rings, segments);
        addMesh(vertices, indices);
    }

    // A bumpy square of n by n cells, two triangles each.
    void addTerrain(float half_size, int n)
    {
        std::vector<Vector> vertices;
        std::vector<uint32_t> indices;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                // Evaluated from the left in float, so i / n is never an integer division: i = 0
                // gives -half_size and i = n gives +half_size.
                const float x = -half_size + 2 * half_size * i / n, z = -half_size + 2 * half_size * j / n;
                vertices.emplace_back(x, 0.8f * std::sin(x * 0.35f) * std::cos(z * 0.25f) + 0.3f * std::sin(x * 2.1f + z * 1.7f), z);
            }
        grid(indices, n, n);
        addMesh(vertices, indices);
    }

    // Expects (rows + 1) * (columns + 1) vertices, row after row. With 4 columns, r = 1 and s = 2
    // give a = 7 and b = 12, hence the triangles 7, 12, 13 and 7, 13, 8.
    static void grid(std::vector<uint32_t>& indices, int rows, int columns)
    {
        for (int r = 0; r < rows; ++r)
            for (int s = 0; s < columns; ++s) {
                const uint32_t a = r * (columns + 1) + s, b = a + columns + 1;
                indices.insert(indices.end(), {a, b, b + 1, a, b + 1, a + 1});
            }
    }
};

const TriangleSet& sceneSet()
{
    static const TriangleSet set = [] {
        TriangleSet s;
        // Half the width of the ground and the height of the walls. The set comes to 12,886
        // triangles: 10 for ground and walls, 8,960 for the spheres, 3,904 for the tori and 12 for
        // the slats.
        const float e = 40.0f, h = 12.0f;
        s.addQuad({-e, 0, -e}, {e, 0, -e}, {e, 0, e}, {-e, 0, e});
        s.addQuad({-e, 0, -e}, {e, 0, -e}, {e, h, -e}, {-e, h, -e});
        s.addQuad({-e, 0, e}, {e, 0, e}, {e, h, e}, {-e, h, e});
        s.addQuad({-e, 0, -e}, {-e, 0, e}, {-e, h, e}, {-e, h, -e});
        s.addQuad({e, 0, -e}, {e, 0, e}, {e, h, e}, {e, h, -e});
        s.addSphere({0, 3, -8}, 1.5f, 40, 48);      // the monkey's stand-in
        s.addSphere({-6, 1, -12}, 1.0f, 32, 40);
        s.addSphere({7, 2, -15}, 2.0f, 32, 40);
        s.addTorus({4, 1.5f, -6}, 1.5f, 0.3f, 48, 24); // the ring
        s.addTorus({-4, 0.5f, -20}, 3.0f, 0.5f, 40, 20);
        // Slats 0.3 wide at steps of 0.5 leave gaps of 0.2 that rays can pass through.
        for (int i = 0; i < 6; ++i)                  // a bench of slats
            s.addQuad({-3.0f + i * 0.5f, 0.8f, -4}, {-2.7f + i * 0.5f, 0.8f, -4}, {-2.7f + i * 0.5f, 0.8f, -2}, {-3.0f + i * 0.5f, 0.8f, -2});
        return s;
    }();
    return set;
}

const TriangleSet& meshSet()
{
    static const TriangleSet set = [] {
        TriangleSet s;
        s.addTerrain(60.0f, 707); // 999,698 triangles
        return s;
    }();
    return set;
}

// Ten huge triangles (ground and walls) crossing 8,000 small ones, as one mesh.
const TriangleSet& roomSet()
{
    static const TriangleSet set = [] {
        std::vector<Vector> vertices;
        std::vector<uint32_t> indices;
        // Every triangle brings three vertices of its own, numbered before they are pushed;
        // addMesh then joins those at equal positions.
        RoomScene(12111).fill(8000, [&](Vector a, Vector b, Vector c) {
            for (const Vector& v : {a, b, c}) {
                indices.push_back(uint32_t(vertices.size()));
                vertices.push_back(v);
            }
        });
        TriangleSet s;
        s.addMesh(vertices, indices);
        return s;
    }();
    return set;
}

// The values are the benchmark arguments and also index trees and both names arrays, so a new set
// needs its place in each, and kSetCount must stay last. set() takes any value other than kScene
// and kRoom for the mesh.
enum SetId { kScene, kRoom, kMesh, kSetCount };

const TriangleSet& set(int which) { return which == kScene ? sceneSet() : which == kRoom ? roomSet() : meshSet(); }

// Draws points in a cube and keeps those in the front half of the unit ball, about one in four,
// which spreads the directions evenly instead of crowding them towards the cube's corners. The
// lower bound avoids dividing by a length near zero. A squared length of 0.25 gives the factor 2,
// so directions have length 1.
const std::vector<Ray>& forwardRays()
{
    static const std::vector<Ray> list = [] {
        std::mt19937 rng(12111);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<Ray> r;
        r.reserve(100000);
        while (r.size() < 100000) {
            const Vector d(uniform(rng), uniform(rng), uniform(rng));
            const float length2 = d.dot(d);
            if (length2 < 1e-4f || length2 > 1.0f || d[2] >= 0.0f) // forward: towards -z
                continue;
            r.emplace_back(Vector(0, 3, 4), d * (1.0f / std::sqrt(length2)));
        }
        return r;
    }();
    return list;
}

const std::vector<Ray>& roomRays()
{
    static const std::vector<Ray> list = RoomScene(2024).rays(20000);
    return list;
}

const std::vector<Ray>& rays(int which) { return which == kRoom ? roomRays() : forwardRays(); }

// Builds a tree at its first request, which the callers make before their timed loop. The slot is
// filled without a lock, which suits benchmarks that run on one thread.
KDTree& tree(int which)
{
    static std::unique_ptr<KDTree> trees[kSetCount];
    if (!trees[which]) {
        QuietCout quiet;
        trees[which] = std::make_unique<KDTree>(set(which).list);
    }
    return *trees[which];
}

void setLabel(benchmark::State& state)
{
    static const char* const names[kSetCount] = {"scene", "room", "mesh"};
    const int which = int(state.range(0));
    state.SetLabel(std::string(names[which]) + ", " + std::to_string(set(which).triangles.size()) + " triangles");
}

// The library multiplies count by the iterations, divides by the measured time and inverts the
// result, which leaves seconds per ray: 100,000 rays in 0.05 s per pass give 5e-7, or 500 ns. hits
// is a plain value and must be that of one pass.
void perRay(benchmark::State& state, size_t count, size_t hits)
{
    state.counters["per_ray"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["hits"] = double(hits);
    setLabel(state);
}

void BM_KDTreeBuild(benchmark::State& state)
{
    const TriangleSet& s = set(int(state.range(0)));
    QuietCout quiet;
    // The destructor of built runs inside the loop, so the time covers freeing the tree as well as
    // building it.
    for (auto _ : state) {
        KDTree built(s.list);
        benchmark::DoNotOptimize(built.root);
    }
    setLabel(state);
}

void BM_KDTreeRays(benchmark::State& state)
{
    const KDTree& t = tree(int(state.range(0)));
    const std::vector<Ray>& list = rays(int(state.range(0)));
    QuietCout quiet;
    size_t hits = 0;
    for (auto _ : state) {
        // Starts again with each pass, so the counter does not depend on how many iterations the
        // library chooses.
        hits = 0;
        for (const Ray& ray : list) {
            Vector hit;
            hits += t.intersect_ray(ray, hit) != nullptr;
        }
    }
    perRay(state, list.size(), hits);

}

// The same search without the clock reads and the console line around it, to show what the
// report costs (these sets have no triangles beyond the bounded range, which intersect_ray
// tests before the search).
void BM_KDTreeRaysUnreported(benchmark::State& state)
{
    KDTree& t = tree(int(state.range(0)));
    const std::vector<Ray>& list = rays(int(state.range(0)));
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const Ray& ray : list) {
            Vector hit;
            // The farthest distance that counts as a hit; BM_BruteForceRays and Embree's tfar use
            // the same 1000, so that all of them search the same range.
            float best_t = 1000.0f;
            const Triangle* result = nullptr;
            t.intersect_ray_recurse(result, hit, ray, t.root, best_t);
            hits += result != nullptr;
        }
    }
    perRay(state, list.size(), hits);
}

void BM_BruteForceRays(benchmark::State& state)
{
    const TriangleSet& s = set(int(state.range(0)));
    // Keeps a pass affordable: 40 rays against 999,698 triangles are about 40 million tests, 2,000
    // against the scene about 26 million. Both counts must stay below the length of the ray lists.
    // The hits cover only these rays, so they are not comparable with the hits of the full lists.
    const size_t count = state.range(0) == kMesh ? 40 : 2000;
    const std::vector<Ray>& list = rays(int(state.range(0)));
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (size_t r = 0; r < count; ++r) {
            float best = 1000.0f;
            const Triangle* result = nullptr;
            for (const Triangle& triangle : s.triangles) {
                Vector candidate;
                float t = 0.0f;
                // t is read only after a hit, and the strict comparison keeps the first of several
                // triangles at equal distance.
                if (list[r].intersects_triangle(&triangle, candidate, t) && t < best) {
                    best = t;
                    result = &triangle;
                }
            }
            hits += result != nullptr;
        }
    }
    perRay(state, count, hits);
}

struct EmbreeScene {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;

    // Gives each triangle three vertices of its own without sharing, so the indices simply count
    // up: p2 of the second triangle is vertex 4 and fills floats 12 to 14. The buffers belong to
    // the geometry and have to be filled before it is committed.
    explicit EmbreeScene(const TriangleSet& s)
    {
        device = rtcNewDevice("threads=1");
        scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                                     3 * sizeof(float), 3 * s.triangles.size()));
        auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                       3 * sizeof(unsigned), s.triangles.size()));
        size_t v = 0;
        for (const Triangle& t : s.triangles)
            for (const Vector* p : {&t.p1, &t.p2, &t.p3}) {
                for (int a = 0; a < 3; ++a)
                    vertices[3 * v + a] = (*p)[a];
                indices[v] = unsigned(v);
                ++v;
            }
        // The order matters: the geometry is committed once its buffers are full, then attached,
        // and the scene is committed last, which builds the structure the rays are cast through.
        // The release drops only this reference, as the scene holds its own.
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
    }
    ~EmbreeScene()
    {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
};

void BM_EmbreeBuild(benchmark::State& state)
{
    const TriangleSet& s = set(int(state.range(0)));
    for (auto _ : state) {
        // Copying the triangles into Embree's buffers and releasing device and scene are timed
        // along with the build.
        EmbreeScene built(s);
        benchmark::DoNotOptimize(built.scene);
    }
    setLabel(state);
}

void BM_EmbreeRays(benchmark::State& state)
{
    // Built ahead of the loop, so only the casting is timed.
    EmbreeScene embree(set(int(state.range(0))));
    const std::vector<Ray>& list = rays(int(state.range(0)));
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        for (const Ray& ray : list) {
            RTCRayHit rh{};
            rh.ray.org_x = ray.origin[0], rh.ray.org_y = ray.origin[1], rh.ray.org_z = ray.origin[2];
            rh.ray.dir_x = ray.direction[0], rh.ray.dir_y = ray.direction[1], rh.ray.dir_z = ray.direction[2];
            rh.ray.tnear = 0.0f;
            rh.ray.tfar = 1000.0f;
            rh.ray.mask = ~0u;
            // Embree writes geomID only on a hit, so this value is what marks a miss. The zero
            // left by the initialiser would be the ID of the scene's one geometry and would count
            // every ray as a hit.
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(embree.scene, &context, &rh);
            hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
    }
    perRay(state, list.size(), hits);
}

// DenseRange includes its upper end, so each benchmark runs once per set. The unit matters beyond
// the console: the build times enter the summary in it, under columns headed ms.
BENCHMARK(BM_KDTreeBuild)->DenseRange(0, kSetCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbreeBuild)->DenseRange(0, kSetCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KDTreeRays)->DenseRange(0, kSetCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KDTreeRaysUnreported)->DenseRange(0, kSetCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbreeRays)->DenseRange(0, kSetCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceRays)->DenseRange(0, kSetCount - 1)->Unit(benchmark::kMillisecond);

// The console report, then per set: ns per ray for the tree (with and without its console
// line), Embree and brute force, their ratios, and both build times.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // args holds the bare set number, such as "2", because the registrations give one
            // unnamed argument; a named one would put text in front of the number, which stoi
            // rejects.
            const int which = std::stoi(run.run_name.args);
            const auto per_ray = run.counters.find("per_ray");
            // Runs with a per_ray counter are stored in nanoseconds, converted from seconds; the
            // build benchmarks have none and store their time per iteration.
            figures[run.run_name.function_name][which] =
                per_ray != run.counters.end() ? per_ray->second.value * 1e9 : run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        static const char* const names[kSetCount] = {"scene", "room", "mesh"};
        std::printf("\n%-6s %9s | %10s %10s %10s %12s | %11s %11s | %10s %11s\n", "set", "triangles", "tree ns", "(no line)",
                    "Embree ns", "brute ns", "tree/Embree", "brute/tree", "tree ms", "Embree ms");
        // Prints a row for every set, even one that a filter left out; set(which) then generates
        // it just to give its size.
        for (int which = 0; which < kSetCount; ++which) {
            const double tree = get("BM_KDTreeRays", which), embree = get("BM_EmbreeRays", which);
            const double brute = get("BM_BruteForceRays", which);
            std::printf("%-6s %9zu | %10.1f %10.1f %10.1f %12.0f | %11.2f %11.0f | %10.1f %11.1f\n", names[which],
                        set(which).triangles.size(), tree, get("BM_KDTreeRaysUnreported", which), embree, brute, tree / embree,
                        brute / tree, get("BM_KDTreeBuild", which), get("BM_EmbreeBuild", which));
        }
        std::fflush(stdout);
    }

private:
    // Returns NaN for a benchmark that did not run, which carries through the ratios, so the table
    // still prints.
    double get(const std::string& benchmark, int which) const
    {
        const auto found = figures.find(benchmark);
        return found != figures.end() && found->second.count(which) ? found->second.at(which) : std::numeric_limits<double>::quiet_NaN();
    }

    std::map<std::string, std::map<int, double>> figures; // per benchmark and set: ns per ray, or ms
};

} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own options out of argv, so whatever remains is unknown to it and ends
    // the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    // Calls ReportRuns as results come in and Finalize after the last, so reporter has to outlive
    // this call.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
