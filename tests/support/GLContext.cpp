#include "tests/support/GLContext.h"
#include "Util/LeakCheck.h"
#include "tests/support/SuiteFailures.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace testgl {
namespace {

GLFWwindow* hiddenWindow = nullptr;
std::string lastGlfwError = "(GLFW reported no error)";

std::string display()
{
    const char* name = std::getenv("DISPLAY");
    return name && *name ? name : "(DISPLAY is not set)";
}

// The cases read "Shaders/" and "Resources/" from the working directory (CTest runs them from the
// build directory). The programs' and textures' own messages do not name the path, so a missing
// directory is named here once.
void noteMissingRunDirectories()
{
    for (const char* directory : {"Shaders", "Resources"}) {
        std::error_code error;
        if (!std::filesystem::is_directory(directory, error))
            std::cerr << "note: no " << directory << "/ in the working directory "
                      << std::filesystem::current_path(error).string()
                      << ": the cases that read it will fail (tests run from the build directory)" << std::endl;
    }
}

// Each step names itself first, so a process that dies inside one (a signal, an exit() in the
// driver) is reported with it, and a step that fails says why in its own words.
class GLEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        glfwSetErrorCallback([](int code, const char* description) {
            lastGlfwError = "GLFW error " + std::to_string(code) + ": " + description;
            std::cerr << lastGlfwError << std::endl;
        });
        testsupport::setStep("opening the X display " + display() + " (glfwInit)");
        ASSERT_TRUE(glfwInit()) << "glfwInit failed on the X display " << display() << ": " << lastGlfwError
                                << " (the test command starts Xvfb when there is no display)";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        testsupport::setStep("creating the hidden GL window and its context on " + display());
        hiddenWindow = glfwCreateWindow(1280, 720, "Kelvane GL tests", nullptr, nullptr);
        ASSERT_NE(hiddenWindow, nullptr) << "could not create the hidden GL window on the X display " << display()
                                         << ": " << lastGlfwError;
        glfwMakeContextCurrent(hiddenWindow);
        testsupport::setStep("loading the GL entry points");
        ASSERT_NE(gladLoadGL(glfwGetProcAddress), 0)
            << "could not load the GL entry points of the context on " << display() << ": " << lastGlfwError;
        noteMissingRunDirectories();
    }
    void TearDown() override
    {
        checkLeaksBeforeUnloadingTheDriver(); // sanitizer builds only
        if (hiddenWindow)
            glfwDestroyWindow(hiddenWindow);
        glfwTerminate();
        hiddenWindow = nullptr;
    }
};

} // namespace

GLFWwindow* window()
{
    return hiddenWindow;
}

// Coordinates count from the bottom left corner of the framebuffer.
Rgba readPixel(int x, int y)
{
    Rgba pixel{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

void registerEnvironment()
{
    ::testing::AddGlobalTestEnvironment(new GLEnvironment);
}

} // namespace testgl
