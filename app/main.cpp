// Kelvane: opens the window, assembles the scene and runs the frame loop.

#include <iostream>

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "app/Assembly.h"
#include "app/CommandLine.h"
#include "app/Console.h"
#include "app/FrameLoop.h"
#include "app/Input.h"
#include "ecs/World.h"
#include "Util/LeakCheck.h"

int main(int argc, char** argv)
{
    // 0. Console: closed standard descriptors are reopened on /dev/null, and a closed pipe on
    //    standard output is not fatal.
    guardConsole();

    // 1. Command line: the multisample count.
    const int samples = parseSamples(argc, argv, std::cout);

    // 2. Window and context. Only the sample count is hinted; the context is the library's
    //    default, which gives the newest compatibility context the driver has.
    if (!glfwInit())
        return -1;
    glfwWindowHint(GLFW_SAMPLES, samples);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "Kelvane", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(window);

    // 3. Input: the cursor is hidden and held in the window, and input becomes events.
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetCursorPosCallback(window, mouse_callback);
    glfwSetKeyCallback(window, key_callback);

    // 4. OpenGL entry points.
    if (gladLoadGL(glfwGetProcAddress) == 0) {
        std::cout << "Failed to initialize GLAD" << std::endl;
        return -1;
    }

    // 5. Fixed GL state: depth testing and alpha blending, for every pass.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // 6. Systems, scene, kd-tree and shader programs; every file is read before the first frame.
    const Assembly assembly = assemble(world);

    // 7. Frames until Escape or the window's close control.
    runFrameLoop(window, assembly);

    checkLeaksBeforeUnloadingTheDriver(); // sanitizer builds only
    glfwTerminate();
    return 0;
}
