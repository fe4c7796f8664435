/*
 * Keeps one hidden GLFW window and its GL context alive from the set-up of the test environment to
 * its tear-down. registerEnvironment has to run before RUN_ALL_TESTS, which then calls SetUp to
 * fill hiddenWindow; window() hands that pointer out, and readPixel works on whichever framebuffer
 * is bound for reading in the current context.
 */
#include "tests/support/GLContext.h"
#include "Util/LeakCheck.h"

#include <cstdlib>
#include <iostream>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace testgl {
namespace {

GLFWwindow* hiddenWindow = nullptr;

class GLEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Installed before glfwInit, so that errors from the initialisation itself are printed
        // too.
        glfwSetErrorCallback([](int code, const char* description) {
            std::cerr << "GLFW error " << code << ": " << description << std::endl;
        });
        ASSERT_TRUE(glfwInit()) << "glfwInit failed: is DISPLAY set (the test command starts Xvfb)?";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        hiddenWindow = glfwCreateWindow(1280, 720, "Kelvane GL tests", nullptr, nullptr);
        ASSERT_NE(hiddenWindow, nullptr) << "could not create a GL window";
        glfwMakeContextCurrent(hiddenWindow);
        ASSERT_NE(gladLoadGL(glfwGetProcAddress), 0) << "could not load the GL entry points";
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
