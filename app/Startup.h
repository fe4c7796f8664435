#pragma once
// The program's window: opening it with everything the frame loop needs, and closing the
// windowing library at the end. The program's entry and the scene benchmark both start and
// end this way, so that what the benchmark times is the program's own start-up.

struct GLFWwindow;

// Initialises the windowing library, opens the 1280 by 720 "Kelvane" window with `samples`
// samples per pixel (the only hint; the context is the library's default, the newest
// compatibility context the driver has), makes its context current, hides and holds the cursor,
// installs the cursor and key callbacks (in that order), loads the GL entry points and sets the
// fixed GL state: depth testing and alpha blending, for every pass.
//
// Null on failure, after doing what the program does on each: nothing more when the library
// cannot be initialised; glfwTerminate when the window cannot be made; the line "Failed to
// initialize GLAD" on standard output, and no glfwTerminate, when the entry points cannot be
// loaded.
GLFWwindow* openWindow(int samples);

// The end of a run: the sanitizer builds' leak check while the driver is still loaded, then
// glfwTerminate, which closes the window and unloads the driver.
void closeWindow();
