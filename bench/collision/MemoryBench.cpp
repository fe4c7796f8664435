// Peak memory of a large collidable model on its way through the viewer: a generated wall
// sheet (8 by 5, finely tessellated into a grid of quads, like Resources/Wall.obj) is placed
// four times as the scene places its walls, each an ObjMesh read and uploaded as the scene
// does; then the collision system gathers their points and builds its kd-tree, and the
// tree's cells become the debug line set as the scene makes it. Each stage prints the peak
// resident memory it reached and what stayed resident after it, in bytes per collidable
// triangle, then the program lists the largest resident parts.
//
//     kelvane_memory_bench [triangles [walls]]       (default 1000000 triangles, 4 walls)
//     kelvane_memory_bench --write-wall PATH TRIANGLES
//
// The second form only writes the wall model to PATH (and its material library, Wall.mtl,
// beside it) and exits: the generator for tests that run the viewer on a large wall. The
// first form needs an X display (a hidden GLFW window; LIBGL_ALWAYS_SOFTWARE=1 for llvmpipe,
// whose buffers live in process memory). Linux only: it reads /proc/self/status and resets
// the peak through /proc/self/clear_refs.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include "app/Scene.h"
#include "collision/CollisionSystem.h"
#include "ecs/World.h"
#include "model/ObjMesh.h"
#include "movement/Transform.h"
#include "rendering/Lines.h"
#include "tests/support/QuietCout.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/WallModel.h"

namespace {

struct Memory {
    double peak = 0;     // VmHWM, bytes
    double resident = 0; // VmRSS
    double virtualPeak = 0; // VmPeak
};

Memory memory()
{
    Memory m;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        const auto kb = [&line] { return 1024.0 * std::atof(line.c_str() + line.find(':') + 1); };
        if (line.rfind("VmHWM:", 0) == 0)
            m.peak = kb();
        else if (line.rfind("VmRSS:", 0) == 0)
            m.resident = kb();
        else if (line.rfind("VmPeak:", 0) == 0)
            m.virtualPeak = kb();
    }
    return m;
}

// Sets the peak back to the present resident size (Linux 4.0 and later).
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double highestPeak = 0; // over all stages

// Runs one stage with the console silenced (the reader's progress, the tree's timing line)
// and prints its figures.
void stage(const char* name, double triangles, const std::function<void()>& run)
{
    const Memory before = memory();
    resetPeak();
    double seconds = 0;
    {
        const QuietCout quiet;
        const auto start = std::chrono::steady_clock::now();
        run();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const Memory after = memory();
    highestPeak = std::max(highestPeak, after.peak);
    const struct mallinfo2 heap = mallinfo2();
    std::printf("%-30s %6.2f s | peak %6.0f MB, %4.0f B/triangle above its start | resident %6.0f MB, %+4.0f B/triangle "
                "(heap in use %6.0f MB) | virtual peak %6.0f MB\n",
                name, seconds, after.peak / 1e6, (after.peak - before.resident) / triangles, after.resident / 1e6,
                (after.resident - before.resident) / triangles, double(heap.uordblks + heap.hblkhd) / 1e6,
                after.virtualPeak / 1e6);
    std::fflush(stdout);
}

// The scene's four wall placements (Part of app/Scene.cpp): origin and yaw in degrees.
struct Placement {
    glm::vec3 origin;
    float yaw;
};
const Placement kWalls[] = {{{0, 0, -2}, 0}, {{0, 0, -10}, 0}, {{4, 0, -6}, 90}, {{-4, 0, -6}, 90}};

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--write-wall") {
        if (argc != 4) {
            std::fprintf(stderr, "usage: %s --write-wall PATH TRIANGLES\n", argv[0]);
            return 2;
        }
        const long triangles = std::atol(argv[3]);
        if (!writeWall(argv[2], triangles)) {
            std::fprintf(stderr, "could not write %s\n", argv[2]);
            return 1;
        }
        std::printf("%s: %ld triangles\n", argv[2], gridFor(triangles).triangles());
        return 0;
    }
    const long requested = argc >= 2 ? std::atol(argv[1]) : 1000000;
    const int walls = argc >= 3 ? std::atoi(argv[2]) : 4;
    if (requested < 1 || walls < 1) {
        std::fprintf(stderr, "usage: %s [triangles [walls]] | --write-wall PATH TRIANGLES\n", argv[0]);
        return 2;
    }

    // The model, in a directory of this process's own; removed by hand at the end, whose
    // _Exit runs no destructors.
    auto directory = std::make_unique<ScratchDirectory>("kelvane-memory");
    const std::string path = directory->path("Wall.obj");
    if (!writeWall(path, requested)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    const long perWall = gridFor(requested).triangles();
    const double collidable = static_cast<double>(perWall) * walls;

    if (!glfwInit())
        return 1;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "kelvane_memory_bench", nullptr, nullptr);
    if (!window || (glfwMakeContextCurrent(window), gladLoadGL(glfwGetProcAddress) == 0)) {
        std::fprintf(stderr, "no GL context: is DISPLAY set?\n");
        return 1;
    }

    std::printf("%d walls of %ld triangles: %.0f collidable triangles; at the start %.0f MB resident\n", walls, perWall,
                collidable, memory().resident / 1e6);
    ECS::World* scene = ECS::World::createWorld();
    auto* collision = static_cast<CollisionSystem*>(scene->registerSystem(new CollisionSystem(nullptr)));

    stage("walls read and uploaded (ObjMesh)", collidable, [&] {
        for (int w = 0; w < walls; ++w) {
            ECS::Entity* wall = scene->create();
            wall->assign<Transform>();
            wall->assign<ObjMesh>(ObjMesh(path, ObjMesh::Settings()));
            wall->get<Transform>()->set_origin(kWalls[w % 4].origin);
            if (kWalls[w % 4].yaw != 0.0f)
                wall->get<Transform>()->rotate(kWalls[w % 4].yaw, glm::vec3(0.0f, 1.0f, 0.0f));
        }
    });
    stage("points gathered, tree built", collidable, [&] { collision->build(); });
    stage("tree lines made and uploaded", collidable, [&] { buildTreeLines(scene, *collision->kdtree); });
    glFinish();

    // What stays, by part (sizes as the structures report them; the heap adds its own).
    double meshFloats = 0, meshIndices = 0;
    scene->each<ObjMesh>([&](ECS::Entity*, ECS::ComponentHandle<ObjMesh> mesh) {
        meshFloats += static_cast<double>(mesh->vertices.values().capacity()) * sizeof(float);
        meshIndices += static_cast<double>(mesh->indices.values().capacity()) * sizeof(unsigned int);
    });
    double linePoints = 0, lineIndices = 0;
    scene->each<Lines>([&](ECS::Entity*, ECS::ComponentHandle<Lines> lines) {
        linePoints += static_cast<double>(lines->pointCount);
        lineIndices += static_cast<double>(lines->indexCount);
    });
    std::printf("resident parts, B/triangle: mesh vertex records %.0f and indices %.0f (CPU copies; the GL buffers hold as "
                "much again), line points %.0f (GL vertex buffer) and line indices %.0f\n",
                meshFloats / collidable, meshIndices / collidable, linePoints * 12 / collidable, lineIndices * 4 / collidable);
    std::printf("at the end %.0f MB resident, %.0f B/collidable triangle; peak %.0f MB, %.0f B/collidable triangle\n",
                memory().resident / 1e6, memory().resident / collidable, highestPeak / 1e6, highestPeak / collidable);

    directory.reset();
    std::fflush(stdout);
    // Like the viewer, nothing is torn down: the world, its GL objects and the tree live until
    // the process ends.
    std::_Exit(0);
}
