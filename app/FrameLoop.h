#pragma once
// The frame loop: one world tick and one drawing per frame, until the window should close.

struct GLFWwindow;
struct Assembly;

// The clock of the loop: the frame time is the difference to the previous frame's reading.
class FrameClock {
public:
    // Starts counting from now.
    FrameClock();
    // Seconds since the previous call (or since construction), as the world's tick takes it.
    float next();

private:
    double previousTime;
};

// One frame: tick the world with the frame time, draw, present, and poll input, which is
// delivered to the subscribed systems now and takes effect in the next frame.
void runFrame(GLFWwindow* window, const Assembly& assembly, FrameClock& clock);

// Frames until the window's close flag is set (Escape or the window's close control).
void runFrameLoop(GLFWwindow* window, const Assembly& assembly);
