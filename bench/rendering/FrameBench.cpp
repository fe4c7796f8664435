// One frame of the render passes against this renderer's floor: a frame that only clears the
// 8192 by 8192 shadow map and the 1280 by 720 screen and swaps. The scene is synthetic but of
// the demonstration's size: a 40 by 40 ground, a 12,800-triangle sphere, two boxes and four
// blended walls, 2048 by 2048 colour and normal maps, the
// demonstration's light.
//
// Run with LP_NUM_THREADS=2 under taskset -c 0,1 to hold llvmpipe to two threads.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <vector>

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "ecs/World.h"
#include "model/ObjMesh.h"
#include "movement/Camera.h"
#include "movement/Transform.h"
#include "rendering/DirectionalLight.h"
#include "rendering/RenderSystem.h"
#include "rendering/Shader.h"
#include "rendering/Texture.h"

GLFWwindow* benchWindow();
RenderSystem& benchRenderSystem();

namespace {

void pushVertex(std::vector<float>& v, glm::vec3 p, glm::vec3 n, glm::vec2 uv, glm::vec3 t)
{
    const glm::vec3 b = glm::cross(n, t);
    v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y, t.x, t.y, t.z, b.x, b.y, b.z});
}

// An ObjMesh whose Mesh part is replaced by generated geometry.
ObjMesh meshOf(const std::vector<float>& vertices, const std::vector<unsigned int>& indices)
{
    const char* path = "/tmp/kelvane-frame-bench-triangle.obj";
    std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
    ObjMesh mesh(path);
    static_cast<Mesh&>(mesh) = Mesh(vertices, indices);
    return mesh;
}

ObjMesh quad(float half, glm::vec3 normal, glm::vec3 tangent)
{
    const glm::vec3 bitangent = glm::cross(normal, tangent);
    std::vector<float> v;
    const glm::vec2 corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (glm::vec2 c : corners)
        pushVertex(v, (tangent * c.x + bitangent * c.y) * half, normal, (c + 1.0f) * 0.5f * half, tangent);
    return meshOf(v, {0, 1, 2, 0, 2, 3});
}

ObjMesh sphere(int rings, int segments)
{
    std::vector<float> v;
    std::vector<unsigned int> idx;
    for (int r = 0; r <= rings; ++r) {
        const float theta = static_cast<float>(M_PI) * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2.0f * static_cast<float>(M_PI) * static_cast<float>(s) / static_cast<float>(segments);
            const glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            pushVertex(v, n, n, glm::vec2(s, r) / glm::vec2(segments, rings), glm::vec3(-std::sin(phi), 0, std::cos(phi)));
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const unsigned int a = static_cast<unsigned int>(r * (segments + 1) + s);
            const unsigned int b = a + static_cast<unsigned int>(segments + 1);
            idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return meshOf(v, idx);
}

ObjMesh box()
{
    std::vector<float> v;
    std::vector<unsigned int> idx;
    const glm::vec3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (glm::vec3 n : normals) {
        const glm::vec3 t = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 b = glm::cross(n, t);
        const unsigned int base = static_cast<unsigned int>(v.size() / 14);
        const glm::vec2 corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (glm::vec2 c : corners)
            pushVertex(v, (n + t * c.x + b * c.y) * 0.5f, n, (c + 1.0f) * 0.5f, t);
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return meshOf(v, idx);
}

Texture noiseTexture()
{
    const int size = 2048;
    std::vector<unsigned char> pixels(static_cast<size_t>(size * size * 3));
    unsigned int state = 12111;
    for (unsigned char& p : pixels) {
        state = state * 1664525u + 1013904223u;
        p = static_cast<unsigned char>(120 + (state >> 26));
    }
    const char* path = "/tmp/kelvane-frame-bench-noise.ppm";
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << size << " " << size << "\n255\n";
    file.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    file.close();
    return Texture(path, Texture::Settings(true), false);
}

void place(ECS::World* world, const ObjMesh& mesh, const Texture& texture, glm::vec3 origin, bool transparent)
{
    ECS::Entity* entity = world->create();
    entity->assign<ObjMesh>(mesh);
    entity->assign<Transform>()->set_origin(origin);
    Texture own = texture;
    own.transparent = transparent;
    entity->assign<Texture>(own);
}

ECS::World* scene()
{
    ECS::World* world = ECS::World::createWorld();
    Texture texture = noiseTexture();
    texture.normalmapId = noiseTexture().id;
    ECS::Entity* camera = world->create();
    camera->assign<Transform>()->set_origin(glm::vec3(0, 1.5f, 8));
    camera->assign<Camera>(70.0f, 900.0f, 600.0f, 0.1f, 100.0f);
    place(world, quad(20, {0, 1, 0}, {1, 0, 0}), texture, glm::vec3(0), false);
    place(world, sphere(80, 80), texture, glm::vec3(0, 1, 0), false);
    const ObjMesh cube = box();
    place(world, cube, texture, glm::vec3(3, 0.5f, 1), false);
    place(world, cube, texture, glm::vec3(-3, 0.5f, -1), false);
    const ObjMesh wall = quad(2, {0, 0, 1}, {1, 0, 0});
    for (int i = 0; i < 4; ++i)
        place(world, wall, texture, glm::vec3(-6 + 4 * i, 2, -2), true);
    world->create()->assign<DirectionalLight>(glm::normalize(glm::vec3(1.0f, 1.0f, 1.0f)));
    return world;
}

void finishFrame()
{
    glfwSwapBuffers(benchWindow());
    glFinish();
}

// The floor: clear the shadow map and the screen, swap.
void floorFrame()
{
    RenderSystem& system = benchRenderSystem();
    glViewport(0, 0, system.shadowWidth, system.shadowHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, system.depthMapFBO);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, system.screenWidth, system.screenHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    finishFrame();
}

void sceneFrame()
{
    static ECS::World* world = scene();
    static const Shader lit("Shaders/default-vertex.vs", "Shaders/default-fragment.fs");
    static const Shader depth("Shaders/shadow-vertex.vs", "Shaders/shadow-fragment.fs");
    static const Shader debug("Shaders/debug-vertex.vs", "Shaders/debug-fragment.fs");
    static const Shader line("Shaders/line-vertex.vs", "Shaders/line-fragment.fs");
    benchRenderSystem().render(world, lit, depth, debug, line);
    finishFrame();
}

void FrameFloor(benchmark::State& state)
{
    for (auto _ : state)
        floorFrame();
}
BENCHMARK(FrameFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void FrameOfTheScene(benchmark::State& state)
{
    for (auto _ : state)
        sceneFrame();
}
BENCHMARK(FrameOfTheScene)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The scene against the floor in one run: a scene frame and a floor frame in turn, and the
// median of the pairs' ratios as the counter "scene/floor". The two times above drift apart
// on a shared machine (the floor alone has moved from 43 to 95 ms within an hour on two
// cores); neighbouring frames slow down together, so their ratio holds still.
void FrameOfTheSceneOverTheFloor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto milliseconds = [](void (*frame)()) {
        const Clock::time_point start = Clock::now();
        frame();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    sceneFrame(); // the scene is made and its shader variants compiled at the first frame
    std::vector<double> ratios;
    for (auto _ : state) {
        const double scene = milliseconds(sceneFrame);
        ratios.push_back(scene / milliseconds(floorFrame));
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["scene/floor"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}
BENCHMARK(FrameOfTheSceneOverTheFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(6.0);

} // namespace
