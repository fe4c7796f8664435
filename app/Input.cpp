/*
 * Runs during the frame's event poll and hands key and cursor values unchanged to the global
 * world.
 */
#include "app/Input.h"

#include <GLFW/glfw3.h>

#include "app/InputEvents.h"
#include "ecs/World.h"

void key_callback(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    (void)scancode, (void)mods;
    // Only sets a flag, which the loop tests before its next frame.
    if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS)
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    world->emit<InputEvent>(InputEvent{key, action});
}

void mouse_callback(GLFWwindow* window, double xpos, double ypos)
{
    (void)window;
    world->emit<MouseMoveEvent>(MouseMoveEvent{xpos, ypos});
}
