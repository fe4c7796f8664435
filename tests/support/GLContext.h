#pragma once
// A hidden 1280 by 720 GLFW window whose context stays current for the whole test binary,
// so GL tests run against the real driver (Mesa's llvmpipe under Xvfb) and read results back.

struct GLFWwindow;

namespace testgl {

// The window of the running binary; null before the environment has been set up.
GLFWwindow* window();

// Reads one RGBA pixel of the current read framebuffer.
struct Rgba {
    unsigned char r, g, b, a;
};
Rgba readPixel(int x, int y);

} // namespace testgl
