// The image writer's implementation unit. It is third-party code, compiled without our
// warning flags (see tools/CMakeLists.txt).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
