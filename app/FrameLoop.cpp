/*
 * Drives the global world by measured time: the clock's reading goes into the tick, and the
 * drawing shows the state it left.
 */
#include "app/FrameLoop.h"

#include <GLFW/glfw3.h>

#include "app/Assembly.h"
#include "ecs/World.h"

FrameClock::FrameClock() : previousTime(glfwGetTime()) {}

float FrameClock::next()
{
    const double frameTime = glfwGetTime() - previousTime;
    // A fresh reading, taken after the subtraction.
    previousTime = glfwGetTime();
    return static_cast<float>(frameTime);
}

void runFrame(GLFWwindow* window, const Assembly& assembly, FrameClock& clock)
{
    world->tick(clock.next());
    assembly.drawFrame(world);
    glfwSwapBuffers(window);
    glfwPollEvents();
}

void runFrameLoop(GLFWwindow* window, const Assembly& assembly)
{
    // Made just before the loop, so start-up time stays out of the first tick.
    FrameClock clock;
    while (!glfwWindowShouldClose(window))
        runFrame(window, assembly, clock);
}
