// The program's window as openWindow leaves it, and what it and the program do when the window
// cannot be had. Each case opens the window in a child process of its own, since the windowing
// library's state (and the failures forced on it) must not outlive the case; the child reports
// what it found as "name value" lines on a pipe of its own, so that its standard output holds
// only what the start-up itself printed.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/Input.h"
#include "app/Startup.h"

namespace {

std::string readAll(int descriptor)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) != 0;) {
        if (got < 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(descriptor);
    return text;
}

struct ChildRun {
    int exitStatus = -1;              // -1 unless it exited normally
    std::string console;              // its standard output
    std::map<std::string, long> facts; // what it reported
};

// Runs `body` in a child whose standard output is captured; `body` reports through `report`.
ChildRun inChild(const std::function<void(const std::function<void(const char*, long)>& report)>& body)
{
    int console[2], facts[2];
    EXPECT_EQ(pipe(console), 0);
    EXPECT_EQ(pipe(facts), 0);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        dup2(console[1], STDOUT_FILENO);
        close(console[0]);
        close(console[1]);
        close(facts[0]);
        FILE* out = fdopen(facts[1], "w");
        body([out](const char* name, long value) { std::fprintf(out, "%s %ld\n", name, value); });
        std::fflush(nullptr);
        _exit(0);
    }
    close(console[1]);
    close(facts[1]);
    ChildRun run;
    // Facts first: the child writes little to either, so neither pipe fills while the other is read.
    std::istringstream lines(readAll(facts[0]));
    run.console = readAll(console[0]);
    std::string name;
    long value = 0;
    while (lines >> name >> value)
        run.facts[name] = value;
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    return run;
}

// True while the windowing library is initialised: a call that needs it then raises no
// GLFW_NOT_INITIALIZED.
long libraryInitialised()
{
    glfwGetError(nullptr);
    glfwGetPrimaryMonitor();
    return glfwGetError(nullptr) != GLFW_NOT_INITIALIZED;
}

TEST(OpenWindow, LeavesTheProgramsWindowCurrentWithInputAndFixedStateSet)
{
    const ChildRun run = inChild([](const auto& report) {
        GLFWwindow* window = openWindow(4);
        report("opened", window != nullptr);
        if (window == nullptr)
            return;
        report("current", glfwGetCurrentContext() == window);
        int width = 0, height = 0;
        glfwGetWindowSize(window, &width, &height);
        report("width", width);
        report("height", height);
        report("cursor", glfwGetInputMode(window, GLFW_CURSOR));
        // Setting a callback returns the one it replaces.
        report("key-callback", glfwSetKeyCallback(window, nullptr) == key_callback);
        report("cursor-callback", glfwSetCursorPosCallback(window, nullptr) == mouse_callback);
        report("depth-test", glIsEnabled(GL_DEPTH_TEST));
        report("blend", glIsEnabled(GL_BLEND));
        GLint source = 0, destination = 0, sourceAlpha = 0, destinationAlpha = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &source);
        glGetIntegerv(GL_BLEND_DST_RGB, &destination);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &sourceAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &destinationAlpha);
        report("blend-source", source);
        report("blend-destination", destination);
        report("blend-source-alpha", sourceAlpha);
        report("blend-destination-alpha", destinationAlpha);
        report("gl-error", static_cast<long>(glGetError()));
        closeWindow();
        report("initialised-after-close", libraryInitialised());
    });
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.console, "");
    const std::map<std::string, long> expected = {
        {"opened", 1},
        {"current", 1},
        {"width", 1280},
        {"height", 720},
        {"cursor", GLFW_CURSOR_DISABLED},
        {"key-callback", 1},
        {"cursor-callback", 1},
        {"depth-test", GL_TRUE},
        {"blend", GL_TRUE},
        {"blend-source", GL_SRC_ALPHA},
        {"blend-destination", GL_ONE_MINUS_SRC_ALPHA},
        {"blend-source-alpha", GL_SRC_ALPHA},
        {"blend-destination-alpha", GL_ONE_MINUS_SRC_ALPHA},
        {"gl-error", GL_NO_ERROR},
        {"initialised-after-close", 0},
    };
    EXPECT_EQ(run.facts, expected);
}

// The window each sample count asks for: the framebuffer has that many samples where the GL
// has such a configuration, and none for 0.
TEST(OpenWindow, AsksForTheSampleCountItIsGiven)
{
    for (const int samples : {0, 4}) {
        SCOPED_TRACE("samples " + std::to_string(samples));
        const ChildRun run = inChild([samples](const auto& report) {
            GLFWwindow* window = openWindow(samples);
            report("opened", window != nullptr);
            if (window == nullptr)
                return;
            GLint framebufferSamples = -1;
            glGetIntegerv(GL_SAMPLES, &framebufferSamples);
            report("samples", framebufferSamples);
            closeWindow();
        });
        EXPECT_EQ(run.exitStatus, 0);
        ASSERT_EQ(run.facts.count("opened"), 1u);
        ASSERT_EQ(run.facts.at("opened"), 1);
        EXPECT_EQ(run.facts.at("samples"), samples);
    }
}

// The two failures that can be forced from outside: without a display the library cannot be
// initialised; a context version no driver has cannot be made, and the window with it. Either
// way openWindow gives null and prints nothing, and after a failed window the library has been
// terminated (the program returns at once and never terminates it itself).
TEST(OpenWindow, GivesNullAndPrintsNothingWhenTheWindowCannotBeHad)
{
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"no display",
         [] {
             unsetenv("DISPLAY");
             unsetenv("WAYLAND_DISPLAY");
         }},
        {"no such context",
         [] {
             // Hints survive the second glfwInit inside openWindow, which finds the library
             // initialised and changes nothing.
             glfwInit();
             glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 99);
         }},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.name);
        const ChildRun run = inChild([&failure](const auto& report) {
            failure.spoil();
            report("opened", openWindow(4) != nullptr);
            report("initialised-after", libraryInitialised());
        });
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.console, "");
        const std::map<std::string, long> expected = {{"opened", 0}, {"initialised-after", 0}};
        EXPECT_EQ(run.facts, expected);
    }
}

// The program itself: a start-up failure ends it with -1 before anything is printed.
TEST(Program, EndsWithMinusOneAndNoOutputWithoutADisplay)
{
    int console[2];
    ASSERT_EQ(pipe(console), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(console[1], STDOUT_FILENO);
        close(console[0]);
        close(console[1]);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execl(KELVANE_PROGRAM, KELVANE_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(console[1]);
    const std::string output = readAll(console[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255); // -1
    EXPECT_EQ(output, "");
}

} // namespace
