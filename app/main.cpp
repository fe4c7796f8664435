// Kelvane: opens the window, assembles the scene and runs the frame loop.

#include <iostream>

#include "app/Assembly.h"
#include "app/CommandLine.h"
#include "app/Console.h"
#include "app/FrameLoop.h"
#include "app/Startup.h"
#include "ecs/World.h"

int main(int argc, char** argv)
{
    // 0. Console: closed standard descriptors are reopened on /dev/null, and a closed pipe on
    //    standard output is not fatal.
    guardConsole();

    // 1. Command line: the multisample count.
    const int samples = parseSamples(argc, argv, std::cout);

    // 2. Window, context, input callbacks, GL entry points and the fixed GL state. Each of its
    //    failures ends the program with -1 (app/Startup.h says what each prints and closes).
    GLFWwindow* window = openWindow(samples);
    if (window == nullptr)
        return -1;

    // 3. Systems, scene, kd-tree and shader programs; every file is read before the first frame.
    const Assembly assembly = assemble(world);

    // 4. Frames until Escape or the window's close control.
    runFrameLoop(window, assembly);

    // 5. The window and the windowing library go; everything else lives until the process ends.
    closeWindow();
    return 0;
}
