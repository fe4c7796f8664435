// Loading a mipmapped texture: the texture's own chain of levels against glGenerateMipmap over
// the same level 0, for the scene's images (2048 by 2048, RGBA PNG and RGB JPEG). Both decode
// the file and upload level 0, so the difference is the cost of the smaller levels. The levels
// are the same byte for byte (tests/rendering/TextureGLTest.cpp). This is the steady state: a
// software GL also compiles its blit program on its first glGenerateMipmap of a format, a cost
// the scene's start-up pays once per format and these repeated loads do not show (see
// bench/app/SceneBench.cpp for the start-up).
//
// Run from the build directory (it opens Resources/); shares the main of RenderObjectsBench.cpp.
#include <glad/gl.h>
#include <benchmark/benchmark.h>
#include <stb_image.h>

#include "rendering/Texture.h"

namespace {

const char* const kImages[] = {"Resources/Facade001_2K_Color.png", "Resources/Ground003_2K_Color.jpg"};

void LoadMipmappedTexture(benchmark::State& state)
{
    const char* path = kImages[state.range(0)];
    Texture loader(path, Texture::Settings(false), false);
    glDeleteTextures(1, &loader.id);
    for (auto _ : state) {
        GLuint texture = loader.loadTexture(path, Texture::Settings(true));
        glFinish();
        glDeleteTextures(1, &texture);
    }
    state.SetLabel(path);
}
BENCHMARK(LoadMipmappedTexture)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoadWithGLGeneratedMipmaps(benchmark::State& state)
{
    const char* path = kImages[state.range(0)];
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load(path, &width, &height, &channels, 0);
        const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glGenerateMipmap(GL_TEXTURE_2D);
        stbi_image_free(pixels);
        glFinish();
        glDeleteTextures(1, &texture);
    }
    state.SetLabel(path);
}
BENCHMARK(LoadWithGLGeneratedMipmaps)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
