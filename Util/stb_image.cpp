// The one implementation unit of the image decoder. Only PNG and JPEG are read by the
// program, so the other formats are compiled out.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>
