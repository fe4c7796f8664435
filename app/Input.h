#pragma once
// GLFW callbacks that turn window input into events published through the global world.

struct GLFWwindow;

// Escape (press) closes the window; every key action, Escape included, becomes an InputEvent.
void key_callback(GLFWwindow* window, int key, int scancode, int action, int mods);
// Every cursor position becomes a MouseMoveEvent.
void mouse_callback(GLFWwindow* window, double xpos, double ypos);
