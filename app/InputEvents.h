#pragma once
// The two application events through which window input reaches the systems.

#include <cstdint>

// One key action, as GLFW delivers it: `key` is the GLFW key token (letters are their
// upper-case ASCII codes), `action` is GLFW_PRESS (1), GLFW_RELEASE (0) or GLFW_REPEAT (2).
struct InputEvent {
    int32_t key;
    int32_t action;
};

// One absolute cursor position in screen coordinates; with the cursor disabled it is not
// limited to the window. Consumers work out the motion themselves.
struct MouseMoveEvent {
    double xpos;
    double ypos;
};
