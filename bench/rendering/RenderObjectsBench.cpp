// Per-frame collection of draw items: its cost must follow the number of entities, never the
// size of their meshes. The same world of 64 entities is collected with 100-vertex and with
// 1,000,000-vertex meshes; with shared mesh lists both take the same time.
//
// Needs a display (the meshes live in a hidden window's GL context); the frame benchmarks in
// FrameBench.cpp share this main, window and render system.
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "ecs/World.h"
#include "model/ObjMesh.h"
#include "movement/Transform.h"
#include "rendering/Material.h"
#include "rendering/RenderSystem.h"
#include "rendering/Texture.h"

GLFWwindow* window = nullptr;

GLFWwindow* benchWindow()
{
    return window;
}

// One for the whole program: its shadow map is never freed.
RenderSystem& benchRenderSystem()
{
    static RenderSystem* system = new RenderSystem();
    return *system;
}

namespace {

constexpr int kEntities = 64;

// One ObjMesh per vertex count, its Mesh part replaced by a generated mesh of that size (the
// model reader is not what is measured here).
const ObjMesh& meshWithVertices(int vertexCount)
{
    static std::map<int, std::unique_ptr<ObjMesh>> meshes;
    auto found = meshes.find(vertexCount);
    if (found != meshes.end())
        return *found->second;

    const char* path = "/tmp/kelvane-rendering-bench-triangle.obj";
    std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
    auto mesh = std::make_unique<ObjMesh>(path);
    std::vector<float> vertices(static_cast<size_t>(vertexCount) * Mesh::kFloatsPerVertex, 0.5f);
    std::vector<unsigned int> indices(static_cast<size_t>(vertexCount / 3) * 3);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<unsigned int>(i);
    static_cast<Mesh&>(*mesh) = Mesh(vertices, indices);
    return *meshes.emplace(vertexCount, std::move(mesh)).first->second;
}

// Half the entities single meshes (a quarter of them blended), half with two levels of
// detail, all within their bands as seen from the origin.
ECS::World* sceneWith(const ObjMesh& mesh, const Texture& texture)
{
    ECS::World* world = ECS::World::createWorld();
    for (int i = 0; i < kEntities; ++i) {
        ECS::Entity* entity = world->create();
        entity->assign<Transform>()->set_origin(glm::vec3(static_cast<float>(i % 8), 1.0f, static_cast<float>(i / 8)));
        Texture own = texture;
        own.transparent = i % 4 == 0;
        entity->assign<Texture>(own);
        if (i % 2 == 0) {
            entity->assign<ObjMesh>(mesh);
            entity->assign<Material>(0.7f, 0.3f);
        } else {
            entity->assign<LODObjMesh>(std::vector<ObjMesh>{mesh, mesh});
        }
    }
    return world;
}

// A 1 by 1 white texture, from a binary PPM, which the image decoder reads as well.
const Texture& whiteTexture()
{
    static const Texture* texture = [] {
        const char* path = "/tmp/kelvane-rendering-bench-white.ppm";
        std::ofstream(path, std::ios::binary) << "P6\n1 1\n255\n\xff\xff\xff";
        return new Texture(path, Texture::Settings(false), false);
    }();
    return *texture;
}


void CollectRenderObjects(benchmark::State& state)
{
    const int vertexCount = static_cast<int>(state.range(0));
    ECS::World* world = sceneWith(meshWithVertices(vertexCount), whiteTexture());
    size_t items = 0;
    for (auto _ : state) {
        auto lists = benchRenderSystem().getRenderObjects(world, glm::vec3(0.0f));
        items = lists[0].size() + lists[1].size();
        benchmark::DoNotOptimize(lists);
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["vertices"] = vertexCount;
    ECS::World::destroyWorld(world);
}
BENCHMARK(CollectRenderObjects)->Arg(100)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!glfwInit()) {
        std::fprintf(stderr, "rendering_bench: glfwInit failed (is DISPLAY set?)\n");
        return 1;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(1280, 720, "Kelvane rendering bench", nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "rendering_bench: no GL window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    if (!gladLoadGL(glfwGetProcAddress)) {
        std::fprintf(stderr, "rendering_bench: could not load GL\n");
        return 1;
    }
    glfwSwapInterval(0);
    // The fixed state of the program entry.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    glfwTerminate();
    return 0;
}
