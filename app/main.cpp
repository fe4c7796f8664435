// Kelvane: opens the window, assembles the scene and runs the frame loop.

#include <iostream>

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "app/CommandLine.h"
#include "app/Input.h"
#include "ecs/World.h"

int main(int argc, char** argv)
{
    // 1. Command line: the multisample count.
    const int samples = parseSamples(argc, argv, std::cout);

    // 2. Window and context.
    if (!glfwInit())
        return -1;
    glfwWindowHint(GLFW_SAMPLES, samples);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "Kelvane", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(window);
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetCursorPosCallback(window, mouse_callback);
    glfwSetKeyCallback(window, key_callback);

    // 3. OpenGL entry points.
    if (gladLoadGL(glfwGetProcAddress) == 0) {
        std::cout << "Failed to initialize GLAD" << std::endl;
        return -1;
    }

    // 4. Fixed GL state: depth testing and alpha blending for every pass.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // 5. Start-up assembly: systems, scene, kd-tree, shader programs.
    // (assembled here once the subsystems exist)

    // 6. Frame loop: tick the world with the previous frame's duration, draw, present, poll.
    double previousTime = glfwGetTime();
    while (!glfwWindowShouldClose(window)) {
        const double frameTime = glfwGetTime() - previousTime;
        previousTime = glfwGetTime();
        world->tick(static_cast<float>(frameTime));
        glClearColor(0.6f, 0.9f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    glfwTerminate();
    return 0;
}
