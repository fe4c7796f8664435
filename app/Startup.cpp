#include "app/Startup.h"

#include <iostream>

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "app/Input.h"
#include "Util/LeakCheck.h"

GLFWwindow* openWindow(int samples)
{
    // 1. Window and context. Only the sample count is hinted.
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_SAMPLES, samples);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "Kelvane", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return nullptr;
    }
    glfwMakeContextCurrent(window);

    // 2. Input: the cursor is hidden and held in the window, and input becomes events.
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetCursorPosCallback(window, mouse_callback);
    glfwSetKeyCallback(window, key_callback);

    // 3. OpenGL entry points.
    if (gladLoadGL(glfwGetProcAddress) == 0) {
        std::cout << "Failed to initialize GLAD" << std::endl;
        return nullptr;
    }

    // 4. Fixed GL state: depth testing and alpha blending, for every pass.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return window;
}

void closeWindow()
{
    checkLeaksBeforeUnloadingTheDriver(); // sanitizer builds only
    glfwTerminate();
}
