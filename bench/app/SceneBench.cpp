// The whole program, measured in figures that hold still on a shared machine, where the speed
// of everything can move by half within an hour. Every figure is taken inside a process of its
// own, started for it, and reported as the median over several such processes, with the load
// average printed beside it.
//
// - Start-up (--startup-once, one process each): milliseconds per phase of one real start, from
//   the entry to the first frame drawn, through the program's own start-up (app/Startup.h,
//   app/Assembly.h). The phases are timed by watching the calls the start-up makes: the link
//   wraps the image decoder's load and info calls (every entry point, whichever one the texture
//   code uses), the Texture constructor and Texture::addNormalmap, and the ObjMesh constructor
//   (bench/app/CMakeLists.txt); the GL calls that allocate, upload and compile are swapped for
//   timed ones; the kd-tree's build time is its own console line. A start-up whose image decodes
//   are not one per image load fails with a message, and so does the run when the phases leave
//   more than kMaxUntimedShare of the start-up untimed (the median over its processes, so that
//   one process held up by the machine does not decide it): the figures would no longer say
//   where the time goes.
// - Frames (--frames-once N, one process each): N frames of the scene interleaved with N frames
//   of this renderer's floor (a frame that only clears the 8192 by 8192 shadow map and the 1280
//   by 720 screen and swaps), with the camera still and then riding its path: the medians of
//   both, and the median of the per-pair ratios scene/floor, which whatever slows the machine
//   down moves little.
// - Against another build (--against DIR): that build's own benchmark is run in DIR, with DIR's
//   code, Resources/ and Shaders/, process by process alternating with this build's (other,
//   this, other, this ...), for start-up and then for frames; ratios are this build over the
//   other, the median of the per-pair ratios. Older benchmarks have fewer modes; what is asked of
//   them, and which figures they give, is printed (see `Benchmark`).
//
// Run from the build directory (it opens Shaders/ and Resources/), on an X display:
//     ./bench/app/kelvane_scene_bench [--processes N] [--frames N] [--against OTHER_BUILD_DIR]
// (--frames 0: start-up only)
// and with llvmpipe held to two threads on two cores:
//     LP_NUM_THREADS=2 taskset -c 4,5 ./bench/app/kelvane_scene_bench --against ../old/build
// The exit status is 0 when every process ran and every check held, 1 otherwise, 2 for a usage
// error.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <stb_image.h>

#include "app/Assembly.h"
#include "app/CommandLine.h"
#include "app/FrameLoop.h"
#include "app/Startup.h"
#include "ecs/World.h"
#include "model/ObjMesh.h"
#include "paths/PathMove.h"
#include "rendering/RenderSystem.h"
#include "rendering/Texture.h"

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

// ---- What one start-up spends where, gathered while it runs. The start-up has one thread, so
// the timed calls never overlap, except that decoding and texture uploads happen inside the
// image loads.

struct StartupWatch {
    int imageLoads = 0;    // Texture constructor and addNormalmap calls
    int decodes = 0;       // the decoder's load calls, whichever entry point
    int headerChecks = 0;  // the decoder's info calls
    int models = 0;        // ObjMesh constructor calls
    double images = 0;     // inside the image loads: decoding, upload and mipmaps
    double decoding = 0;   // inside the decoder's load and info calls
    double textureUploads = 0; // inside glTexImage2D for colour images
    double shadowMap = 0;  // inside glTexImage2D for the depth texture
    double modelReading = 0; // inside the ObjMesh constructor: reading the file and uploading
    double programs = 0;   // inside glCompileShader and glLinkProgram
};
StartupWatch watch;

template <typename Call>
auto timed(double& total, Call call)
{
    const Clock::time_point start = Clock::now();
    auto result = call();
    total += millisecondsSince(start);
    return result;
}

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

template <typename Call>
auto decode(Call call)
{
    ++watch.decodes;
    return timed(watch.decoding, call);
}

template <typename Call>
auto checkHeader(Call call)
{
    ++watch.headerChecks;
    return timed(watch.decoding, call);
}

} // namespace

// The link sends every call of these functions from the program's code here (--wrap, listed in
// bench/app/CMakeLists.txt); __real_ names the function itself. Calls inside the decoder (its
// stbi_load goes through its own stbi_load_from_file) stay inside, so nothing counts twice. The
// C++ functions go by their mangled names, their `this` first: if a signature changes, the
// link reports the __real_ name it no longer finds, and both lists are updated together.
extern "C" {
stbi_uc* __real_stbi_load(const char* path, int* x, int* y, int* channels, int wanted);
stbi_uc* __real_stbi_load_from_file(FILE* file, int* x, int* y, int* channels, int wanted);
stbi_uc* __real_stbi_load_from_memory(const stbi_uc* bytes, int length, int* x, int* y, int* channels, int wanted);
stbi_uc* __real_stbi_load_from_callbacks(const stbi_io_callbacks* io, void* user, int* x, int* y, int* channels,
                                         int wanted);
stbi_us* __real_stbi_load_16(const char* path, int* x, int* y, int* channels, int wanted);
stbi_us* __real_stbi_load_from_file_16(FILE* file, int* x, int* y, int* channels, int wanted);
stbi_us* __real_stbi_load_16_from_memory(const stbi_uc* bytes, int length, int* x, int* y, int* channels,
                                         int wanted);
stbi_us* __real_stbi_load_16_from_callbacks(const stbi_io_callbacks* io, void* user, int* x, int* y, int* channels,
                                            int wanted);
float* __real_stbi_loadf(const char* path, int* x, int* y, int* channels, int wanted);
float* __real_stbi_loadf_from_file(FILE* file, int* x, int* y, int* channels, int wanted);
float* __real_stbi_loadf_from_memory(const stbi_uc* bytes, int length, int* x, int* y, int* channels, int wanted);
float* __real_stbi_loadf_from_callbacks(const stbi_io_callbacks* io, void* user, int* x, int* y, int* channels,
                                        int wanted);
int __real_stbi_info(const char* path, int* x, int* y, int* channels);
int __real_stbi_info_from_file(FILE* file, int* x, int* y, int* channels);
int __real_stbi_info_from_memory(const stbi_uc* bytes, int length, int* x, int* y, int* channels);
int __real_stbi_info_from_callbacks(const stbi_io_callbacks* io, void* user, int* x, int* y, int* channels);

stbi_uc* __wrap_stbi_load(const char* path, int* x, int* y, int* channels, int wanted)
{
    return decode([&] { return __real_stbi_load(path, x, y, channels, wanted); });
}
stbi_uc* __wrap_stbi_load_from_file(FILE* file, int* x, int* y, int* channels, int wanted)
{
    return decode([&] { return __real_stbi_load_from_file(file, x, y, channels, wanted); });
}
stbi_uc* __wrap_stbi_load_from_memory(const stbi_uc* bytes, int length, int* x, int* y, int* channels, int wanted)
{
    return decode([&] { return __real_stbi_load_from_memory(bytes, length, x, y, channels, wanted); });
}
stbi_uc* __wrap_stbi_load_from_callbacks(const stbi_io_callbacks* io, void* user, int* x, int* y, int* channels,
                                         int wanted)
{
    return decode([&] { return __real_stbi_load_from_callbacks(io, user, x, y, channels, wanted); });
}
stbi_us* __wrap_stbi_load_16(const char* path, int* x, int* y, int* channels, int wanted)
{
    return decode([&] { return __real_stbi_load_16(path, x, y, channels, wanted); });
}
stbi_us* __wrap_stbi_load_from_file_16(FILE* file, int* x, int* y, int* channels, int wanted)
{
    return decode([&] { return __real_stbi_load_from_file_16(file, x, y, channels, wanted); });
}
stbi_us* __wrap_stbi_load_16_from_memory(const stbi_uc* bytes, int length, int* x, int* y, int* channels, int wanted)
{
    return decode([&] { return __real_stbi_load_16_from_memory(bytes, length, x, y, channels, wanted); });
}
stbi_us* __wrap_stbi_load_16_from_callbacks(const stbi_io_callbacks* io, void* user, int* x, int* y, int* channels,
                                            int wanted)
{
    return decode([&] { return __real_stbi_load_16_from_callbacks(io, user, x, y, channels, wanted); });
}
float* __wrap_stbi_loadf(const char* path, int* x, int* y, int* channels, int wanted)
{
    return decode([&] { return __real_stbi_loadf(path, x, y, channels, wanted); });
}
float* __wrap_stbi_loadf_from_file(FILE* file, int* x, int* y, int* channels, int wanted)
{
    return decode([&] { return __real_stbi_loadf_from_file(file, x, y, channels, wanted); });
}
float* __wrap_stbi_loadf_from_memory(const stbi_uc* bytes, int length, int* x, int* y, int* channels, int wanted)
{
    return decode([&] { return __real_stbi_loadf_from_memory(bytes, length, x, y, channels, wanted); });
}
float* __wrap_stbi_loadf_from_callbacks(const stbi_io_callbacks* io, void* user, int* x, int* y, int* channels,
                                        int wanted)
{
    return decode([&] { return __real_stbi_loadf_from_callbacks(io, user, x, y, channels, wanted); });
}
int __wrap_stbi_info(const char* path, int* x, int* y, int* channels)
{
    return checkHeader([&] { return __real_stbi_info(path, x, y, channels); });
}
int __wrap_stbi_info_from_file(FILE* file, int* x, int* y, int* channels)
{
    return checkHeader([&] { return __real_stbi_info_from_file(file, x, y, channels); });
}
int __wrap_stbi_info_from_memory(const stbi_uc* bytes, int length, int* x, int* y, int* channels)
{
    return checkHeader([&] { return __real_stbi_info_from_memory(bytes, length, x, y, channels); });
}
int __wrap_stbi_info_from_callbacks(const stbi_io_callbacks* io, void* user, int* x, int* y, int* channels)
{
    return checkHeader([&] { return __real_stbi_info_from_callbacks(io, user, x, y, channels); });
}

// ObjMesh::ObjMesh(const std::string&, const ObjMesh::Settings&)
void __real__ZN7ObjMeshC1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_8SettingsE(
    ObjMesh* self, const std::string& path, const ObjMesh::Settings& settings);
void __wrap__ZN7ObjMeshC1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_8SettingsE(
    ObjMesh* self, const std::string& path, const ObjMesh::Settings& settings)
{
    ++watch.models;
    timed(watch.modelReading, [&] {
        __real__ZN7ObjMeshC1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_8SettingsE(self, path,
                                                                                                    settings);
        return 0;
    });
}

// Texture::Texture(const std::string&, Texture::Settings, bool)
void __real__ZN7TextureC1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEENS_8SettingsEb(
    Texture* self, const std::string& path, Texture::Settings settings, bool transparent);
void __wrap__ZN7TextureC1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEENS_8SettingsEb(
    Texture* self, const std::string& path, Texture::Settings settings, bool transparent)
{
    ++watch.imageLoads;
    timed(watch.images, [&] {
        __real__ZN7TextureC1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEENS_8SettingsEb(self, path, settings,
                                                                                                   transparent);
        return 0;
    });
}

// void Texture::addNormalmap(const std::string&, Texture::Settings)
void __real__ZN7Texture12addNormalmapERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEENS_8SettingsE(
    Texture* self, const std::string& path, Texture::Settings settings);
void __wrap__ZN7Texture12addNormalmapERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEENS_8SettingsE(
    Texture* self, const std::string& path, Texture::Settings settings)
{
    ++watch.imageLoads;
    timed(watch.images, [&] {
        __real__ZN7Texture12addNormalmapERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEENS_8SettingsE(
            self, path, settings);
        return 0;
    });
}
}

namespace {

// ---- Figures as the processes print them: one "<kind> <key> <value>" line each.

using Figures = std::map<std::string, double>;

using FigureList = std::vector<std::pair<std::string, double>>;

std::string figuresText(const char* kind, const FigureList& figures)
{
    std::string text;
    char line[128];
    for (const auto& [key, value] : figures) {
        std::snprintf(line, sizeof line, "%s %s %.4f\n", kind, key.c_str(), value);
        text += line;
    }
    return text;
}

// Every "<kind> <key> <value>" line of `output`.
Figures readFigures(const std::string& output, const std::string& kind)
{
    Figures figures;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, key;
        double value = 0;
        if (words >> word >> key >> value && word == kind)
            figures[key] = value;
    }
    return figures;
}

// ---- One start-up, in this process.

// The share of the start-up that may stay untimed before the phases are taken not to add up.
constexpr double kMaxUntimedShare = 0.05;

// The build's time from its console line ("... points took <microseconds>"), 0 when there is none.
double treeBuildMilliseconds(const std::string& console)
{
    const std::string::size_type line = console.find("Building tree with ");
    const std::string::size_type took = console.find(" points took ", line);
    if (line == std::string::npos || took == std::string::npos)
        return 0.0;
    return std::atof(console.c_str() + took + std::strlen(" points took ")) * 1e-3;
}

// What makes the counts of this start-up untrustworthy, one line each; empty when they hold.
std::vector<std::string> startupFaults()
{
    std::vector<std::string> faults;
    char line[512];
    if (watch.imageLoads == 0 || watch.models == 0) {
        std::snprintf(line, sizeof line,
                      "saw %d image loads and %d model constructions: the scene is built without the wrapped "
                      "Texture and ObjMesh calls (bench/app/CMakeLists.txt)",
                      watch.imageLoads, watch.models);
        faults.push_back(line);
    }
    if (watch.decodes != watch.imageLoads) {
        std::snprintf(line, sizeof line,
                      "%d image loads but %d decodes: the images are decoded through a call that the link does not "
                      "wrap, or some are not decoded at all",
                      watch.imageLoads, watch.decodes);
        faults.push_back(line);
    }
    return faults;
}

// One start-up, from the window to the first frame drawn: prints its phases and counts. Exit
// status 0, 1 when the window cannot be opened, 3 when the counts do not hold (on stderr).
int startupOnce()
{
    const Clock::time_point start = Clock::now();
    GLFWwindow* window = openWindow(kDefaultSamples);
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
    const double total = millisecondsSince(start);
    std::cout.rdbuf(standardOutput);

    const double tree = treeBuildMilliseconds(console.str());
    const double firstFrame = total - assembled;
    const double uploadAndMipmaps = watch.images - watch.decoding;
    const double timedParts = windowReady + watch.shadowMap + watch.images + watch.modelReading + tree +
                              watch.programs + firstFrame;
    const double untimed = total - timedParts;
    std::printf("%s", figuresText("phase", {{"window", windowReady},
                                            {"shadow-map", watch.shadowMap},
                                            {"decoding", watch.decoding},
                                            {"texture-upload", uploadAndMipmaps},
                                            {"teximage", watch.textureUploads},
                                            {"models", watch.modelReading},
                                            {"kd-tree", tree},
                                            {"programs", watch.programs},
                                            {"untimed", untimed},
                                            {"first-frame", firstFrame},
                                            {"total", total}})
                          .c_str());
    std::printf("%s", figuresText("count", {{"image-loads", double(watch.imageLoads)},
                                            {"decodes", double(watch.decodes)},
                                            {"header-checks", double(watch.headerChecks)},
                                            {"models", double(watch.models)}})
                          .c_str());
    std::fflush(stdout);
    closeWindow();

    const std::vector<std::string> faults = startupFaults();
    for (const std::string& fault : faults)
        std::fprintf(stderr, "kelvane_scene_bench: start-up phases do not hold: %s\n", fault.c_str());
    return faults.empty() ? 0 : 3;
}

// ---- Frames, in this process.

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

// The scene assembled once, then `count` pairs of scene and floor frames with the camera still
// and as many riding the path: prints their medians. Exit status 0, or 1 without a window.
int framesOnce(int count)
{
    GLFWwindow* window = openWindow(kDefaultSamples);
    if (window == nullptr)
        return 1;
    std::ostringstream console; // the program's lines would drown the figures
    std::streambuf* standardOutput = std::cout.rdbuf(console.rdbuf());
    const Assembly assembly = assemble(world);
    FrameClock clock;
    const auto scene = [&] { runFrame(window, assembly, clock); };
    const auto floor = [&] { floorFrame(window, *assembly.render); };
    // Shader variants are compiled at their first draws.
    for (int i = 0; i < 5; ++i)
        scene();

    // Each series starts the clock afresh: a first tick after the pause would move a camera on
    // the path far beyond its segment.
    FigureList figures;
    const auto series = [&](const std::string& name) {
        clock = FrameClock();
        Frames scenes, floors;
        for (int i = 0; i < count; ++i) {
            scenes.time(scene);
            floors.time(floor);
        }
        const auto add = [&](const char* what, double value) { figures.emplace_back(name + "-" + what, value); };
        add("scene-wall", median(scenes.wall));
        add("scene-cpu", median(scenes.cpu));
        add("floor-wall", median(floors.wall));
        add("ratio-wall", median(ratios(scenes.wall, floors.wall)));
        add("ratio-cpu", median(ratios(scenes.cpu, floors.cpu)));
    };
    series("still");
    world->each<PathMove>([](ECS::Entity*, ECS::ComponentHandle<PathMove> path) { path->is_active = true; });
    series("path");
    std::cout.rdbuf(standardOutput);
    std::printf("%s", figuresText("frames", figures).c_str());
    std::fflush(stdout);
    closeWindow();
    return 0;
}

// ---- Processes.

struct Process {
    bool ran = false; // exited with status 0
    std::string output;
    std::string failure; // why not, when it did not
};

// Runs `program arguments...` in `directory` with its standard output read back; its standard
// error stays this process's.
Process runProcess(const std::string& program, const std::string& directory, const std::vector<std::string>& arguments)
{
    Process result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        result.failure = std::string("no pipe: ") + std::strerror(errno);
        return result;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(directory.c_str()) == 0)
            execv(program.c_str(), argv.data());
        std::fprintf(stderr, "cannot run %s in %s: %s\n", program.c_str(), directory.c_str(), std::strerror(errno));
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t got; child > 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0)
        result.failure = std::string("cannot fork: ") + std::strerror(errno);
    else if (waitpid(child, &status, 0) != child)
        result.failure = std::string("lost it: ") + std::strerror(errno);
    else if (WIFSIGNALED(status))
        result.failure = std::string("killed by signal ") + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
        result.failure = "exit status " + std::to_string(WEXITSTATUS(status));
    else
        result.ran = true;
    return result;
}

std::string ownProgram()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// A "label: <number> ms"-style figure of an older benchmark's report: the number after `label`.
bool numberAfter(const std::string& output, const std::string& label, double& value)
{
    const std::string::size_type at = output.find(label);
    if (at == std::string::npos)
        return false;
    std::istringstream rest(output.substr(at + label.size()));
    return static_cast<bool>(rest >> value);
}

// ---- A build's benchmark, in whichever of the forms it has had.

// What a benchmark program is asked for, and how its report is read into the figures of this one.
struct Benchmark {
    enum class Kind {
        ThisOne,       // --startup-once and --frames-once N, with the keyed figures above
        StartupOnce,   // --startup-once with phases by index; frames only from a whole run
        WholeRunOnly,  // a positional frame count, one whole run: start-up totals and frames
    };
    std::string program;
    std::string directory;
    Kind kind = Kind::ThisOne;

    const char* description() const
    {
        switch (kind) {
        case Kind::ThisOne:
            return "this benchmark's modes";
        case Kind::StartupOnce:
            return "an older benchmark with --startup-once (phases by number, no image decodes counted): start-up "
                   "window, shadow map, glTexImage2D, kd-tree, programs, first frame and totals compared; frames "
                   "from one whole run of it per process (--processes 1 --frames N), scene and floor wall medians "
                   "and their ratio";
        case Kind::WholeRunOnly:
            return "an older benchmark with only a frame count: one whole run of it per process gives the start-up's "
                   "window, assembly, first frame and total, and frames of the scene and the floor measured apart "
                   "(not interleaved), wall and cpu";
        }
        return "";
    }

    Figures startup(std::string& failure) const
    {
        const Process run = runProcess(program, directory,
                                       kind == Kind::WholeRunOnly ? std::vector<std::string>{"10"}
                                                                  : std::vector<std::string>{"--startup-once"});
        if (!run.ran) {
            failure = run.failure;
            return {};
        }
        Figures figures;
        if (kind == Kind::ThisOne) {
            figures = readFigures(run.output, "phase");
            for (const auto& [key, value] : readFigures(run.output, "count"))
                figures["count-" + key] = value;
        } else if (kind == Kind::StartupOnce) {
            // Its phases by index; its decoding, upload and "models and the rest" are left out,
            // since its decoder watch saw no decodes.
            const char* const keys[] = {"window",   "shadow-map", nullptr,       nullptr, "teximage",
                                        "kd-tree",  "programs",   nullptr,       "first-frame", "total"};
            for (const auto& [index, value] : readFigures(run.output, "phase")) {
                const size_t at = static_cast<size_t>(std::atoi(index.c_str()));
                if (at < std::size(keys) && keys[at])
                    figures[keys[at]] = value;
            }
        } else {
            const std::pair<const char*, const char*> labels[] = {{"start-up to first frame:", "total"},
                                                                  {"window and context:", "window"},
                                                                  {"\n  first frame:", "first-frame"}};
            for (const auto& [label, key] : labels) {
                double value = 0;
                if (numberAfter(run.output, label, value))
                    figures[key] = value;
            }
        }
        if (!figures.count("total") || !figures.count("window") || !figures.count("first-frame")) {
            failure = "its report has no start-up total, window or first frame";
            return {};
        }
        figures["assembly"] = figures["total"] - figures["window"] - figures["first-frame"];
        return figures;
    }

    Figures frames(int count, std::string& failure) const
    {
        const std::string n = std::to_string(count);
        const std::vector<std::string> arguments =
            kind == Kind::ThisOne       ? std::vector<std::string>{"--frames-once", n}
            : kind == Kind::StartupOnce ? std::vector<std::string>{"--processes", "1", "--frames", n}
                                        : std::vector<std::string>{n};
        const Process run = runProcess(program, directory, arguments);
        if (!run.ran) {
            failure = run.failure;
            return {};
        }
        Figures figures;
        if (kind == Kind::ThisOne) {
            figures = readFigures(run.output, "frames");
        } else if (kind == Kind::StartupOnce) {
            // Rows "camera still <scene> <floor> <wall ratio> <cpu ratio>" of its first table.
            const std::pair<const char*, const char*> rows[] = {{"camera still", "still"}, {"camera on path", "path"}};
            for (const auto& [label, name] : rows) {
                const std::string::size_type at = run.output.find(label);
                if (at == std::string::npos)
                    continue;
                std::istringstream row(run.output.substr(at + std::strlen(label)));
                double scene = 0, floor = 0, wall = 0, cpu = 0;
                if (row >> scene >> floor >> wall >> cpu) {
                    const std::string prefix = name;
                    figures[prefix + "-scene-wall"] = scene;
                    figures[prefix + "-floor-wall"] = floor;
                    figures[prefix + "-ratio-wall"] = wall;
                    figures[prefix + "-ratio-cpu"] = cpu;
                }
            }
        } else {
            // Rows "<name> <wall ms> <x floor> <cpu ms> <x floor>".
            const std::pair<const char*, const char*> rows[] = {{"scene, camera still", "still"},
                                                                {"scene, camera on path", "path"}};
            double floorWall = 0;
            const std::string::size_type floorRow = run.output.find("\n  floor ");
            std::istringstream floorLine(floorRow == std::string::npos ? "" : run.output.substr(floorRow + 9));
            const bool hasFloor = static_cast<bool>(floorLine >> floorWall);
            for (const auto& [label, name] : rows) {
                const std::string::size_type at = run.output.find(label);
                if (at == std::string::npos)
                    continue;
                std::istringstream row(run.output.substr(at + std::strlen(label)));
                double wall = 0, wallRatio = 0, cpu = 0, cpuRatio = 0;
                if (row >> wall >> wallRatio >> cpu >> cpuRatio) {
                    const std::string prefix = name;
                    figures[prefix + "-scene-wall"] = wall;
                    figures[prefix + "-scene-cpu"] = cpu;
                    figures[prefix + "-ratio-wall"] = wallRatio;
                    figures[prefix + "-ratio-cpu"] = cpuRatio;
                    if (hasFloor)
                        figures[prefix + "-floor-wall"] = floorWall;
                }
            }
        }
        if (figures.empty())
            failure = "its report has no frame figures";
        return figures;
    }
};

// Asks the benchmark in `directory` which modes it has. This one answers --modes; the one before
// it refuses the option with its usage line; the one before that takes any argument for its frame
// count and runs whole (a few seconds with the smallest count).
bool identify(Benchmark& benchmark, std::string& failure)
{
    struct stat status {};
    if (stat(benchmark.program.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        failure = "no benchmark program " + benchmark.program + " (build that tree with -DKELVANE_BUILD_BENCH=ON)";
        return false;
    }
    const Process probe = runProcess(benchmark.program, benchmark.directory, {"--modes"});
    if (probe.output.find("modes: startup-once frames-once") != std::string::npos)
        benchmark.kind = Benchmark::Kind::ThisOne;
    else if (probe.output.find("usage:") != std::string::npos && probe.output.find("--processes") != std::string::npos)
        benchmark.kind = Benchmark::Kind::StartupOnce;
    else if (probe.output.find("start-up to first frame:") != std::string::npos)
        benchmark.kind = Benchmark::Kind::WholeRunOnly;
    else {
        failure = "its answer to --modes is none of the known ones (" + (probe.ran ? "exit status 0" : probe.failure) +
                  ")";
        return false;
    }
    return true;
}

// ---- Reports.

std::vector<double> column(const std::vector<Figures>& runs, const std::string& key)
{
    std::vector<double> values;
    for (const Figures& run : runs) {
        const auto found = run.find(key);
        if (found == run.end())
            return {};
        values.push_back(found->second);
    }
    return values;
}

struct Row {
    const char* key;
    const char* label;
};

// One table: a row per key that this build has, with the other build's column where it has one.
void printTable(const std::vector<Row>& rows, const std::vector<Figures>& own, const std::vector<Figures>& others,
                const char* format)
{
    const bool against = !others.empty();
    if (against)
        std::printf("  %-44s %9s %9s %11s\n", "", "other", "this", "this/other");
    else
        std::printf("  %-44s %9s\n", "", "this");
    for (const Row& row : rows) {
        const std::vector<double> mine = column(own, row.key);
        if (mine.empty())
            continue;
        char value[32];
        std::snprintf(value, sizeof value, format, median(mine));
        if (!against) {
            std::printf("  %-44s %9s\n", row.label, value);
            continue;
        }
        const std::vector<double> theirs = column(others, row.key);
        if (theirs.empty()) {
            std::printf("  %-44s %9s %9s %11s\n", row.label, "-", value, "-");
            continue;
        }
        char their[32];
        std::snprintf(their, sizeof their, format, median(theirs));
        std::printf("  %-44s %9s %9s %11.3f\n", row.label, their, value, median(ratios(mine, theirs)));
    }
}

const std::vector<Row> kStartupRows = {
    {"window", "window and context"},
    {"shadow-map", "shadow map (8192 by 8192)"},
    {"decoding", "image decoding"},
    {"texture-upload", "texture upload and mipmaps"},
    {"teximage", "  of it in glTexImage2D"},
    {"models", "model reading and upload"},
    {"kd-tree", "kd-tree build"},
    {"programs", "shader compile and link"},
    {"untimed", "untimed rest"},
    {"first-frame", "first frame"},
    {"assembly", "assembly (window to first frame)"},
    {"total", "start to first frame"},
};

const std::vector<Row> kFrameRows = {
    {"still-scene-wall", "camera still: scene, wall"},
    {"still-scene-cpu", "camera still: scene, cpu"},
    {"still-floor-wall", "camera still: floor, wall"},
    {"still-ratio-wall", "camera still: scene/floor, wall"},
    {"still-ratio-cpu", "camera still: scene/floor, cpu"},
    {"path-scene-wall", "camera on path: scene, wall"},
    {"path-scene-cpu", "camera on path: scene, cpu"},
    {"path-floor-wall", "camera on path: floor, wall"},
    {"path-ratio-wall", "camera on path: scene/floor, wall"},
    {"path-ratio-cpu", "camera on path: scene/floor, cpu"},
};

// `processes` measurements of this build, each after one of the other's when there is one.
bool measure(const char* what, int processes, const Benchmark& own, const Benchmark* other,
             const std::function<Figures(const Benchmark&, std::string&)>& once, std::vector<Figures>& mine,
             std::vector<Figures>& theirs)
{
    for (int i = 0; i < processes; ++i) {
        for (const Benchmark* benchmark : {other, &own}) {
            if (benchmark == nullptr)
                continue;
            std::string failure;
            Figures figures = once(*benchmark, failure);
            if (figures.empty()) {
                std::printf("a %s process of %s failed: %s\n", what, benchmark->program.c_str(), failure.c_str());
                return false;
            }
            (benchmark == other ? theirs : mine).push_back(figures);
        }
    }
    return true;
}

bool measureStartup(int processes, const Benchmark& own, const Benchmark* other)
{
    std::vector<Figures> mine, theirs;
    const std::string loadBefore = loadAverage();
    if (!measure("start-up", processes, own, other,
                 [](const Benchmark& b, std::string& failure) { return b.startup(failure); }, mine, theirs))
        return false;
    std::printf("\nstart-up, ms, medians of %d processes%s; load average before %s, after %s\n", processes,
                other ? " per build, alternating" : "", loadBefore.c_str(), loadAverage().c_str());
    printTable(kStartupRows, mine, theirs, "%.1f");
    std::vector<double> untimedShares;
    for (const Figures& run : mine)
        untimedShares.push_back(std::fabs(run.at("untimed")) / run.at("total"));
    const double untimedShare = median(untimedShares);
    std::printf("  this build, per start-up: %.0f image loads, %.0f decodes, %.0f header checks, %.0f models; the "
                "phases leave %.1f%% of the start-up untimed (median; at most %.1f%% in one process)\n",
                median(column(mine, "count-image-loads")), median(column(mine, "count-decodes")),
                median(column(mine, "count-header-checks")), median(column(mine, "count-models")),
                100.0 * untimedShare, 100.0 * *std::max_element(untimedShares.begin(), untimedShares.end()));
    if (untimedShare > kMaxUntimedShare) {
        std::printf("the phases do not add up: %.1f%% of the start-up is untimed, more than %.0f%%; part of it is not "
                    "being watched (a phase that no wrapped call covers)\n",
                    100.0 * untimedShare, 100.0 * kMaxUntimedShare);
        return false;
    }
    return true;
}

bool measureFrames(int processes, int count, const Benchmark& own, const Benchmark* other)
{
    std::vector<Figures> mine, theirs;
    const std::string loadBefore = loadAverage();
    if (!measure("frames", processes, own, other,
                 [count](const Benchmark& b, std::string& failure) { return b.frames(count, failure); }, mine, theirs))
        return false;
    std::printf("\nframes, ms per frame and ratios, medians of %d processes%s, each drawing %d scene frames "
                "interleaved with %d floor frames per camera; load average before %s, after %s\n",
                processes, other ? " per build, alternating" : "", count, count, loadBefore.c_str(),
                loadAverage().c_str());
    printTable(kFrameRows, mine, theirs, "%.3f");
    return true;
}

bool isDirectory(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int usage(const char* program)
{
    std::printf("usage: %s [--processes N] [--frames N (0: start-up only)] [--against OTHER_BUILD_DIR]\n"
                "       %s --startup-once | --frames-once N | --modes\n",
                program, program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int processes = 5;
    int frames = 100;
    std::string otherDirectory;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--modes") {
            std::printf("modes: startup-once frames-once\n");
            return 0;
        }
        if (option == "--startup-once")
            return startupOnce();
        if (option == "--frames-once" && i + 1 < argc)
            return framesOnce(std::max(10, std::atoi(argv[i + 1])));
        if (option == "--processes" && i + 1 < argc)
            processes = std::max(1, std::atoi(argv[++i]));
        else if (option == "--frames" && i + 1 < argc)
            frames = std::atoi(argv[++i]) <= 0 ? 0 : std::max(10, std::atoi(argv[i]));
        else if (option == "--against" && i + 1 < argc) {
            // Absolute: its processes run in it.
            char* absolute = realpath(argv[++i], nullptr);
            if (absolute == nullptr) {
                std::printf("no build directory %s\n", argv[i]);
                return 2;
            }
            otherDirectory = absolute;
            std::free(absolute);
        } else {
            return usage(argv[0]);
        }
    }
    if (!isDirectory("Shaders") || !isDirectory("Resources")) {
        std::printf("run this from the build directory: there is no Shaders/ or Resources/ here\n");
        return 2;
    }

    const char* threads = std::getenv("LP_NUM_THREADS");
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cpuCount = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::printf("llvmpipe threads: %s, processors: %d, load average %s\n", threads ? threads : "default", cpuCount,
                loadAverage().c_str());

    const Benchmark own{ownProgram(), ".", Benchmark::Kind::ThisOne};
    Benchmark other{otherDirectory + "/bench/app/kelvane_scene_bench", otherDirectory, Benchmark::Kind::ThisOne};
    if (!otherDirectory.empty()) {
        std::string failure;
        if (!identify(other, failure)) {
            std::printf("cannot compare with %s: %s\n", otherDirectory.c_str(), failure.c_str());
            return 1;
        }
        std::printf("against %s, its own program, Resources/ and Shaders/, through %s\n", otherDirectory.c_str(),
                    other.description());
    }
    const Benchmark* against = otherDirectory.empty() ? nullptr : &other;
    if (!measureStartup(processes, own, against))
        return 1;
    return frames == 0 || measureFrames(processes, frames, own, against) ? 0 : 1;
}
