// The whole program, measured in figures that hold still on a shared machine, where the speed
// of everything can move by half within an hour:
//
// - Start-up: absolute milliseconds per phase, each the median of several processes (every
//   process one real start, from its entry to the first frame drawn), with the load average
//   printed beside them. The phases are taken from the program's own start-up by watching the
//   calls it makes: the image decoder's (the link wraps stbi_load and stbi_image_free) and the
//   GL calls that allocate, upload and compile (the loader's entry points are swapped for timed
//   ones); the kd-tree's build time is its own console line.
// - Frames: frames of the scene and of this renderer's floor (a frame that only clears the
//   8192 by 8192 shadow map and the 1280 by 720 screen and swaps) interleaved in one process,
//   scene, floor, scene, floor ..., reported as the median of the per-pair ratios: whatever
//   slows the machine down slows both frames of a pair.
// - Against another build (--against DIR): start-up processes alternate between that build's
//   benchmark, run in DIR, and this one; frames of both scenes alternate in this process, the
//   other one read from DIR's Resources/ and Shaders/ (the same code drawing the other files).
//   Ratios are this build over the other, medians of the per-pair ratios.
//
// Run from the build directory (it opens Shaders/ and Resources/), on an X display:
//     ./bench/app/kelvane_scene_bench [--processes N] [--frames N] [--against DIR]
// and with llvmpipe held to two threads on two cores:
//     LP_NUM_THREADS=2 taskset -c 4,5 ./bench/app/kelvane_scene_bench
// The other build needs this benchmark too (build it in an older tree to compare against it).

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "app/Assembly.h"
#include "app/FrameLoop.h"
#include "app/Input.h"
#include "ecs/World.h"
#include "paths/PathMove.h"
#include "rendering/RenderSystem.h"
#include "Util/LeakCheck.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double millisecondsSince(Clock::time_point start) { return millisecondsBetween(start, Clock::now()); }

// CPU time of the whole process, every llvmpipe thread included, in milliseconds.
double processMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

std::vector<double> ratios(const std::vector<double>& numerators, const std::vector<double>& denominators)
{
    std::vector<double> out;
    for (size_t i = 0; i < numerators.size() && i < denominators.size(); ++i)
        out.push_back(numerators[i] / denominators[i]);
    return out;
}

std::string loadAverage()
{
    double load[3] = {0, 0, 0};
    char text[64];
    if (getloadavg(load, 3) != 3)
        return "unknown";
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// ---- What one start-up spends where, gathered while it runs.

struct StartupWatch {
    int decodes = 0;
    double decoding = 0;       // inside stbi_load
    double afterDecoding = 0;  // from a decode's return to the release of its pixels: upload and mipmaps
    double textureUploads = 0; // inside glTexImage2D for colour images, part of afterDecoding
    double shadowMap = 0;      // inside glTexImage2D for the depth texture
    double programs = 0;       // inside glCompileShader and glLinkProgram
    bool decoded = false;
    Clock::time_point decodedAt;
};
StartupWatch watch;

PFNGLTEXIMAGE2DPROC realTexImage2D = nullptr;
PFNGLCOMPILESHADERPROC realCompileShader = nullptr;
PFNGLLINKPROGRAMPROC realLinkProgram = nullptr;

void GLAD_API_PTR timedTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                  GLint border, GLenum format, GLenum type, const void* pixels)
{
    const Clock::time_point start = Clock::now();
    realTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    (format == GL_DEPTH_COMPONENT ? watch.shadowMap : watch.textureUploads) += millisecondsSince(start);
}

void GLAD_API_PTR timedCompileShader(GLuint shader)
{
    const Clock::time_point start = Clock::now();
    realCompileShader(shader);
    watch.programs += millisecondsSince(start);
}

void GLAD_API_PTR timedLinkProgram(GLuint program)
{
    const Clock::time_point start = Clock::now();
    realLinkProgram(program);
    watch.programs += millisecondsSince(start);
}

void watchGlCalls()
{
    realTexImage2D = glad_glTexImage2D;
    realCompileShader = glad_glCompileShader;
    realLinkProgram = glad_glLinkProgram;
    glad_glTexImage2D = timedTexImage2D;
    glad_glCompileShader = timedCompileShader;
    glad_glLinkProgram = timedLinkProgram;
}

} // namespace

// The link redirects every call of the decoder's two functions here (--wrap); __real_ names
// the decoder's own.
extern "C" {
unsigned char* __real_stbi_load(const char* path, int* width, int* height, int* channels, int components);
void __real_stbi_image_free(void* pixels);

unsigned char* __wrap_stbi_load(const char* path, int* width, int* height, int* channels, int components)
{
    const Clock::time_point start = Clock::now();
    unsigned char* pixels = __real_stbi_load(path, width, height, channels, components);
    watch.decodedAt = Clock::now();
    watch.decoding += millisecondsBetween(start, watch.decodedAt);
    ++watch.decodes;
    watch.decoded = true;
    return pixels;
}

void __wrap_stbi_image_free(void* pixels)
{
    if (watch.decoded)
        watch.afterDecoding += millisecondsSince(watch.decodedAt);
    watch.decoded = false;
    __real_stbi_image_free(pixels);
}
}

namespace {

// ---- The program's start-up, as in its entry.

GLFWwindow* openWindow()
{
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_SAMPLES, 4);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "Kelvane", nullptr, nullptr);
    if (window == nullptr)
        return nullptr;
    glfwMakeContextCurrent(window);
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetCursorPosCallback(window, mouse_callback);
    glfwSetKeyCallback(window, key_callback);
    if (gladLoadGL(glfwGetProcAddress) == 0)
        return nullptr;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return window;
}

// The phases of one start-up, in the order they are printed.
const char* const kPhases[] = {
    "window and context",
    "shadow map (8192 by 8192)",
    "image decoding",
    "texture upload and mipmaps",
    "  of it in glTexImage2D",
    "kd-tree build",
    "shader compile and link",
    "models and the rest",
    "first frame",
    "start to first frame",
};
constexpr size_t kPhaseCount = std::size(kPhases);
using Phases = std::vector<double>; // milliseconds, in the order of kPhases

// The build's time in microseconds from its console line, 0 when there is none.
double treeBuildMilliseconds(const std::string& console)
{
    const std::string::size_type line = console.find("Building tree with ");
    const std::string::size_type took = console.find(" points took ", line);
    if (line == std::string::npos || took == std::string::npos)
        return 0.0;
    return std::atof(console.c_str() + took + std::strlen(" points took ")) * 1e-3;
}

// One start-up in this process: prints one "phase <index> <milliseconds>" line per phase.
int startupOnce()
{
    const Clock::time_point start = Clock::now();
    GLFWwindow* window = openWindow();
    if (window == nullptr)
        return 1;
    watchGlCalls();
    std::ostringstream console;
    std::streambuf* standardOutput = std::cout.rdbuf(console.rdbuf());

    const double windowReady = millisecondsSince(start);
    const Assembly assembly = assemble(world);
    const double assembled = millisecondsSince(start);
    FrameClock clock;
    runFrame(window, assembly, clock);
    glFinish();
    const double firstFrame = millisecondsSince(start);
    std::cout.rdbuf(standardOutput);

    const double tree = treeBuildMilliseconds(console.str());
    const double rest = (assembled - windowReady) - watch.shadowMap - watch.decoding - watch.afterDecoding - tree -
                        watch.programs;
    const double phases[kPhaseCount] = {windowReady,  watch.shadowMap,        watch.decoding,
                                        watch.afterDecoding, watch.textureUploads, tree,
                                        watch.programs, rest,                   firstFrame - assembled,
                                        firstFrame};
    for (size_t i = 0; i < kPhaseCount; ++i)
        std::printf("phase %zu %.3f\n", i, phases[i]);
    std::printf("decodes %d\n", watch.decodes);
    checkLeaksBeforeUnloadingTheDriver(); // sanitizer builds only
    glfwTerminate();
    return 0;
}

struct Startup {
    Phases phases;
    int decodes = 0;
};

// Runs `program --startup-once` in `directory` and reads its phases; empty phases on failure.
Startup startupProcess(const std::string& program, const std::string& directory)
{
    Startup result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(directory.c_str()) == 0)
            execl(program.c_str(), program.c_str(), "--startup-once", static_cast<char*>(nullptr));
        std::fprintf(stderr, "cannot run %s in %s: %s\n", program.c_str(), directory.c_str(), std::strerror(errno));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        output.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result;

    std::istringstream lines(output);
    std::string word;
    Phases phases(kPhaseCount, -1.0);
    while (lines >> word) {
        if (word == "phase") {
            size_t index = 0;
            double value = 0;
            if (lines >> index >> value && index < kPhaseCount)
                phases[index] = value;
        } else if (word == "decodes") {
            lines >> result.decodes;
        }
    }
    if (std::find(phases.begin(), phases.end(), -1.0) == phases.end())
        result.phases = phases;
    return result;
}

std::string ownProgram()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

std::vector<double> column(const std::vector<Startup>& runs, size_t phase)
{
    std::vector<double> values;
    for (const Startup& run : runs)
        values.push_back(run.phases[phase]);
    return values;
}

// Start-up figures: this build's processes, alternating with the other build's when there is one.
bool measureStartup(int processes, const std::string& other)
{
    const std::string self = ownProgram();
    const std::string otherProgram = other + "/bench/app/kelvane_scene_bench";
    std::vector<Startup> own, others;
    const std::string loadBefore = loadAverage();
    for (int i = 0; i < processes; ++i) {
        if (!other.empty())
            others.push_back(startupProcess(otherProgram, other));
        own.push_back(startupProcess(self, "."));
        if (own.back().phases.empty() || (!other.empty() && others.back().phases.empty())) {
            std::printf("a start-up process failed (%s)\n",
                        own.back().phases.empty() ? self.c_str() : otherProgram.c_str());
            return false;
        }
    }
    std::printf("start-up, medians of %d processes each (ms); load average before %s, after %s\n", processes,
                loadBefore.c_str(), loadAverage().c_str());
    if (other.empty()) {
        std::printf("  %-30s %9s\n", "", "this");
        for (size_t p = 0; p < kPhaseCount; ++p)
            std::printf("  %-30s %9.1f\n", kPhases[p], median(column(own, p)));
    } else {
        std::printf("  %-30s %9s %9s %s\n", "", "other", "this", "this/other (median of pairs)");
        for (size_t p = 0; p < kPhaseCount; ++p) {
            const std::vector<double> mine = column(own, p), theirs = column(others, p);
            std::printf("  %-30s %9.1f %9.1f %9.3f\n", kPhases[p], median(theirs), median(mine),
                        median(ratios(mine, theirs)));
        }
    }
    std::printf("  (%d image decodes per start-up)\n", own.front().decodes);
    return true;
}

// ---- Frames, interleaved in this process.

struct Frames {
    std::vector<double> wall, cpu; // milliseconds per frame
    void time(const std::function<void()>& frame)
    {
        const Clock::time_point start = Clock::now();
        const double cpuStart = processMilliseconds();
        frame();
        glFinish();
        wall.push_back(millisecondsSince(start));
        cpu.push_back(processMilliseconds() - cpuStart);
    }
};

// A scene assembled into its own world, and the clock of its frames.
struct Scene {
    ECS::World* world;
    Assembly assembly;
    FrameClock clock;

    // One frame of the real frame loop, which draws the global world.
    void frame(GLFWwindow* window)
    {
        ECS::World* const global = ::world;
        ::world = world;
        runFrame(window, assembly, clock);
        ::world = global;
    }
    void rideThePath()
    {
        world->each<PathMove>([](ECS::Entity*, ECS::ComponentHandle<PathMove> path) { path->is_active = true; });
    }
};

// The floor: clear the shadow map and the screen, swap.
void floorFrame(GLFWwindow* window, const RenderSystem& render)
{
    glViewport(0, 0, render.shadowWidth, render.shadowHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, render.depthMapFBO);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, render.screenWidth, render.screenHeight);
    glClearColor(0.6f, 0.9f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glfwSwapBuffers(window);
    glfwPollEvents();
}

// `count` pairs of frames, first, second, first, second ...
std::pair<Frames, Frames> pairs(int count, const std::function<void()>& first, const std::function<void()>& second)
{
    std::pair<Frames, Frames> frames;
    for (int i = 0; i < count; ++i) {
        frames.first.time(first);
        frames.second.time(second);
    }
    return frames;
}

void printPairs(const char* name, const std::pair<Frames, Frames>& frames, bool secondOverFirst)
{
    const Frames& top = secondOverFirst ? frames.second : frames.first;
    const Frames& bottom = secondOverFirst ? frames.first : frames.second;
    std::printf("  %-24s %9.2f %9.2f %9.3f %9.3f\n", name, median(frames.first.wall), median(frames.second.wall),
                median(ratios(top.wall, bottom.wall)), median(ratios(top.cpu, bottom.cpu)));
}

bool measureFrames(int count, const std::string& other)
{
    GLFWwindow* window = openWindow();
    if (window == nullptr)
        return false;
    std::ostringstream console; // the program's lines would drown the figures
    std::streambuf* standardOutput = std::cout.rdbuf(console.rdbuf());
    Scene own{world, assemble(world), {}};
    Scene theirs{nullptr, own.assembly, {}};
    if (!other.empty()) {
        char here[4096];
        if (getcwd(here, sizeof here) == nullptr || chdir(other.c_str()) != 0) {
            std::cout.rdbuf(standardOutput);
            std::printf("cannot read the other build's scene in %s\n", other.c_str());
            return false;
        }
        theirs.world = ECS::World::createWorld();
        theirs.assembly = assemble(theirs.world);
        if (chdir(here) != 0) {
            std::cout.rdbuf(standardOutput);
            std::printf("cannot return to %s\n", here);
            return false;
        }
    }
    const auto ownFrame = [&] { own.frame(window); };
    const auto theirFrame = [&] { theirs.frame(window); };
    const auto floor = [&] { floorFrame(window, *own.assembly.render); };
    // Shader variants are compiled at their first draws.
    for (int i = 0; i < 5; ++i) {
        ownFrame();
        if (theirs.world)
            theirFrame();
    }

    // Every series starts its scenes' clocks afresh: a first tick after a long pause would move
    // a camera on the path far beyond its segment. Against the other build, both cameras set
    // out on the path together and keep step, each frame time spanning one frame of both.
    const auto series = [&](const std::function<void()>& first, const std::function<void()>& second) {
        own.clock = FrameClock();
        theirs.clock = FrameClock();
        return pairs(count, first, second);
    };
    const std::string loadBefore = loadAverage();
    const auto still = series(ownFrame, floor);
    const auto stillAgainst = theirs.world ? series(theirFrame, ownFrame) : std::pair<Frames, Frames>();
    own.rideThePath();
    if (theirs.world)
        theirs.rideThePath();
    const auto onPathAgainst = theirs.world ? series(theirFrame, ownFrame) : std::pair<Frames, Frames>();
    const auto onPath = series(ownFrame, floor);
    std::cout.rdbuf(standardOutput);

    std::printf("frames, %d interleaved pairs each; load average before %s, after %s\n", count, loadBefore.c_str(),
                loadAverage().c_str());
    std::printf("  %-24s %9s %9s %9s %9s\n", "median ms, pair ratios", "scene", "floor", "wall", "cpu");
    printPairs("camera still", still, false);
    printPairs("camera on path", onPath, false);
    if (theirs.world) {
        std::printf("  %-24s %9s %9s %9s %9s\n", "this build against other", "other", "this", "wall", "cpu");
        printPairs("camera still", stillAgainst, true);
        printPairs("camera on path", onPathAgainst, true);
    }
    checkLeaksBeforeUnloadingTheDriver(); // sanitizer builds only
    glfwTerminate();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int processes = 5;
    int frames = 150;
    std::string other;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--startup-once")
            return startupOnce();
        if (option == "--processes" && i + 1 < argc)
            processes = std::max(1, std::atoi(argv[++i]));
        else if (option == "--frames" && i + 1 < argc)
            frames = std::max(10, std::atoi(argv[++i]));
        else if (option == "--against" && i + 1 < argc) {
            // Absolute: its processes run in it, and this one changes into it and back.
            char* absolute = realpath(argv[++i], nullptr);
            if (absolute == nullptr) {
                std::printf("no build directory %s\n", argv[i]);
                return 2;
            }
            other = absolute;
            std::free(absolute);
        } else {
            std::printf("usage: %s [--processes N] [--frames N] [--against OTHER_BUILD_DIR]\n", argv[0]);
            return 2;
        }
    }

    const char* threads = std::getenv("LP_NUM_THREADS");
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cpuCount = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::printf("llvmpipe threads: %s, processors: %d%s%s\n", threads ? threads : "default", cpuCount,
                other.empty() ? "" : ", against ", other.c_str());
    std::fflush(stdout);
    if (!measureStartup(processes, other))
        return 1;
    std::fflush(stdout);
    return measureFrames(frames, other) ? 0 : 1;
}
