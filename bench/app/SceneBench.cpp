// The whole program, measured: the time from start to the first frame against the time spent
// decoding the scene's images and reading its models, and the median frame time of the full
// scene (camera still, and riding its path) against this renderer's floor, a frame that only
// clears the 8192 by 8192 shadow map and the 1280 by 720 screen and swaps.
//
// Run from the build directory (it opens Shaders/ and Resources/), on an X display:
//     ./bench/app/kelvane_scene_bench [frames]
// and with llvmpipe held to two threads on two cores:
//     LP_NUM_THREADS=2 taskset -c 0,1 ./bench/app/kelvane_scene_bench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <time.h>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <stb_image.h>

#include "app/Assembly.h"
#include "app/FrameLoop.h"
#include "app/Input.h"
#include "ecs/World.h"
#include "model/ObjMesh.h"
#include "paths/PathMove.h"
#include "rendering/RenderSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time of the whole process, every llvmpipe thread included. On a shared machine it moves
// less than wall time does, so it shows the cost of a change when other work skews the clock.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Frames {
    std::vector<double> wall;
    std::vector<double> cpu;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Every image decode the scene makes at start-up, in its order (the walls load theirs four
// times), and every model file read (each ObjMesh reads its file three times).
const char* const kImageLoads[] = {
    "Resources/red.png",
    "Resources/Marble010_2K_Color.jpg", "Resources/Marble010_2K_Normal.jpg",
    "Resources/Facade001_2K_Color.png", "Resources/Facade001_2K_Normal.jpg",
    "Resources/Facade001_2K_Color.png", "Resources/Facade001_2K_Normal.jpg",
    "Resources/Facade001_2K_Color.png", "Resources/Facade001_2K_Normal.jpg",
    "Resources/Facade001_2K_Color.png", "Resources/Facade001_2K_Normal.jpg",
    "Resources/Ground003_2K_Color.jpg", "Resources/Ground003_2K_Normal.jpg",
    "Resources/Wood048_2K_Color.jpg", "Resources/Wood048_2K_Normal.jpg",
    "Resources/Metal007_2K_Color.jpg", "Resources/Metal007_2K_Normal.jpg",
};
const char* const kModelLoads[] = {
    "Resources/sphere.obj", "Resources/Monkey.obj", "Resources/MonkeySimple.obj", "Resources/Wall.obj",
    "Resources/Wall.obj",   "Resources/Wall.obj",   "Resources/Wall.obj",         "Resources/Ground.obj",
    "Resources/bench.obj",  "Resources/ring.obj",
};

double imageDecodeSeconds()
{
    const Clock::time_point start = Clock::now();
    for (const char* path : kImageLoads) {
        int width = 0, height = 0, channels = 0;
        stbi_image_free(stbi_load(path, &width, &height, &channels, 0));
    }
    return secondsSince(start);
}

double modelReadSeconds()
{
    const Clock::time_point start = Clock::now();
    for (const char* path : kModelLoads) {
        ObjMesh::getIndicesFromFile(path);
        ObjMesh::getVerticesFromFile(path); // reads the file twice, as the constructor does
    }
    return secondsSince(start);
}

// Frame times of `frames` frames of the real frame loop.
Frames sceneFrames(GLFWwindow* window, const Assembly& assembly, int frames)
{
    FrameClock clock;
    Frames times;
    for (int i = 0; i < frames; ++i) {
        const Clock::time_point start = Clock::now();
        const double cpuStart = processSeconds();
        runFrame(window, assembly, clock);
        times.wall.push_back(secondsSince(start));
        times.cpu.push_back(processSeconds() - cpuStart);
    }
    return times;
}

// The floor: clear the shadow map and the screen, swap.
Frames floorFrames(GLFWwindow* window, const RenderSystem& render, int frames)
{
    Frames times;
    for (int i = 0; i < frames; ++i) {
        const Clock::time_point start = Clock::now();
        const double cpuStart = processSeconds();
        glViewport(0, 0, render.shadowWidth, render.shadowHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, render.depthMapFBO);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, render.screenWidth, render.screenHeight);
        glClearColor(0.6f, 0.9f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glfwSwapBuffers(window);
        glfwPollEvents();
        times.wall.push_back(secondsSince(start));
        times.cpu.push_back(processSeconds() - cpuStart);
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    const Clock::time_point start = Clock::now();
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;

    // The program's own start-up, step by step as in its entry.
    if (!glfwInit())
        return 1;
    glfwWindowHint(GLFW_SAMPLES, 4);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "Kelvane", nullptr, nullptr);
    if (window == nullptr)
        return 1;
    glfwMakeContextCurrent(window);
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetCursorPosCallback(window, mouse_callback);
    glfwSetKeyCallback(window, key_callback);
    if (gladLoadGL(glfwGetProcAddress) == 0)
        return 1;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The console lines of the program would drown the figures; they still are written.
    std::ostringstream console;
    std::streambuf* standardOutput = std::cout.rdbuf(console.rdbuf());

    const double windowReady = secondsSince(start);
    const Assembly assembly = assemble(world);
    const double assembled = secondsSince(start);
    FrameClock firstClock;
    runFrame(window, assembly, firstClock);
    glFinish();
    const double startup = secondsSince(start);

    const Frames still = sceneFrames(window, assembly, frames);
    world->each<PathMove>([](ECS::Entity*, ECS::ComponentHandle<PathMove> path) { path->is_active = true; });
    const Frames onPath = sceneFrames(window, assembly, frames);
    const Frames floor = floorFrames(window, *assembly.render, frames);

    // The start-up's share that is file work: decoding images and reading models.
    const double decode = imageDecodeSeconds();
    const double models = modelReadSeconds();
    std::cout.rdbuf(standardOutput);

    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("llvmpipe threads: %s, frames per measurement: %d\n", threads ? threads : "default", frames);
    std::printf("start-up to first frame: %8.1f ms\n", startup * 1e3);
    std::printf("  window and context:    %8.1f ms\n", windowReady * 1e3);
    std::printf("  assembly:              %8.1f ms\n", (assembled - windowReady) * 1e3);
    std::printf("  first frame:           %8.1f ms\n", (startup - assembled) * 1e3);
    std::printf("  image decoding:        %8.1f ms (%zu decodes)\n", decode * 1e3, std::size(kImageLoads));
    std::printf("  model reading:         %8.1f ms (%zu models, three reads each)\n", models * 1e3, std::size(kModelLoads));
    std::printf("  ratio to file work:    %8.2f\n", startup / (decode + models));
    const double floorMedian = median(floor.wall);
    const double floorCpu = median(floor.cpu);
    std::printf("median frame times        wall ms  x floor   cpu ms  x floor\n");
    const auto row = [&](const char* name, const Frames& f) {
        std::printf("  %-22s %8.2f %8.2f %8.2f %8.2f\n", name, median(f.wall) * 1e3, median(f.wall) / floorMedian,
                    median(f.cpu) * 1e3, median(f.cpu) / floorCpu);
    };
    row("floor", floor);
    row("scene, camera still", still);
    row("scene, camera on path", onPath);
    glfwTerminate();
    return 0;
}
