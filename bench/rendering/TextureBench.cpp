// Loading a mipmapped texture: the texture's own chain of levels against glGenerateMipmap over
// the same level 0, for the scene's images (2048 by 2048, RGBA PNG and RGB JPEG). Both decode
// the file and upload level 0, so the difference is the cost of the smaller levels. The levels
// are the same byte for byte (tests/rendering/TextureGLTest.cpp). This is the steady state: a
// software GL also compiles its blit program on its first glGenerateMipmap of a format, a cost
// the scene's start-up pays once per format and these repeated loads do not show (see
// bench/app/SceneBench.cpp for the start-up).
//
// Then one halving of a 2048 by 2048 image, as the chain's first level is made, by the scalar
// form and by the SSE2 form (the same bytes: tests/rendering/HalvingTest.cpp).
//
// Run from the build directory (it opens Resources/); shares the main of RenderObjectsBench.cpp.
#include <random>
#include <vector>

#include <glad/gl.h>
#include <benchmark/benchmark.h>
#include <stb_image.h>

#include "rendering/Halving.h"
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

using Halve = void (*)(const unsigned char*, int, int, int, unsigned char*);

// Argument: the channel count (3 or 4).
void halveBy(benchmark::State& state, Halve halve)
{
    constexpr int kSide = 2048;
    const int channels = static_cast<int>(state.range(0));
    std::vector<unsigned char> pixels(size_t(kSide) * kSide * channels);
    std::mt19937 random(7u);
    for (unsigned char& byte : pixels)
        byte = static_cast<unsigned char>(random());
    std::vector<unsigned char> half(pixels.size() / 4);
    for (auto _ : state) {
        halve(pixels.data(), kSide, kSide, channels, half.data());
        benchmark::DoNotOptimize(half.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
    state.SetLabel(channels == 3 ? "2048x2048 RGB" : "2048x2048 RGBA");
}

void HalveScalar(benchmark::State& state)
{
    halveBy(state, halving::scalar);
}
BENCHMARK(HalveScalar)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

#if defined(__SSE2__)
void HalveSse2(benchmark::State& state)
{
    halveBy(state, halving::sse2);
}
BENCHMARK(HalveSse2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
#endif

} // namespace
