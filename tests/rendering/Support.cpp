#include "tests/rendering/Support.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace rendertest {

namespace {

// CTest runs the cases of this binary as processes side by side, and a process that rewrites a
// file while another one reads it (or maps it) breaks the reader. So every process writes into
// a directory of its own, made on first use and removed when the process ends.
class ScratchDirectory {
public:
    ScratchDirectory()
        : path(std::filesystem::path(testing::TempDir()) / ("kelvane-rendering-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path path;
};

} // namespace

std::string scratchPath(const std::string& name)
{
    static const ScratchDirectory directory;
    return (directory.path / name).string();
}

std::string writeFile(const std::string& name, const std::string& text)
{
    const std::string path = scratchPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string makeFifo(const std::string& name)
{
    const std::string path = scratchPath(name);
    ::unlink(path.c_str());
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

void finishesWithin(std::chrono::seconds limit, const std::string& what, const std::function<void()>& step)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, limit, [&] { return done; })) {
            std::fprintf(stderr, "%s did not return within %lld seconds\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::_Exit(EXIT_FAILURE);
        }
    });
    step();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
}

std::string writePng(const std::string& name, int width, int height, int channels,
                     const std::vector<unsigned char>& pixels)
{
    const std::string path = scratchPath(name);
    EXPECT_NE(stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels), 0);
    return path;
}

std::string writeJpeg(const std::string& name, int width, int height, const std::vector<unsigned char>& rgb)
{
    const std::string path = scratchPath(name);
    EXPECT_NE(stbi_write_jpg(path.c_str(), width, height, 3, rgb.data(), 95), 0);
    return path;
}

ObjMesh loadObjMesh(const std::string& path, ObjMesh::Settings settings)
{
    testing::internal::CaptureStdout();
    ObjMesh mesh(path, settings);
    testing::internal::GetCapturedStdout();
    return mesh;
}

std::string planeObj(float half)
{
    std::ostringstream obj;
    obj << "o Plane\n"
        << "v " << -half << " 0 " << half << "\n"
        << "v " << half << " 0 " << half << "\n"
        << "v " << half << " 0 " << -half << "\n"
        << "v " << -half << " 0 " << -half << "\n"
        << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
        << "vn 0 1 0\n"
        << "f 1/1/1 2/2/1 3/3/1 4/4/1\n";
    return obj.str();
}

std::string cubeObj()
{
    return "o Cube\n"
           "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
           "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
           "vn 0 0 1\nvn 0 0 -1\nvn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\n"
           "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
           "f 6/1/2 5/2/2 8/3/2 7/4/2\n"
           "f 2/1/3 6/2/3 7/3/3 3/4/3\n"
           "f 5/1/4 1/2/4 4/3/4 8/4/4\n"
           "f 4/1/5 3/2/5 7/3/5 8/4/5\n"
           "f 5/1/6 6/2/6 2/3/6 1/4/6\n";
}

RenderSystem& sharedRenderSystem()
{
    static RenderSystem* system = new RenderSystem();
    return *system;
}

const Programs& framePrograms()
{
    static const Programs programs{
        Shader("Shaders/default-vertex.vs", "Shaders/default-fragment.fs"),
        Shader("Shaders/shadow-vertex.vs", "Shaders/shadow-fragment.fs"),
        Shader("Shaders/debug-vertex.vs", "Shaders/debug-fragment.fs"),
        Shader("Shaders/line-vertex.vs", "Shaders/line-fragment.fs"),
    };
    return programs;
}

int levelParameter(unsigned int texture, int level, unsigned int name)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

glm::mat4 testProjection()
{
    return glm::perspective(glm::radians(60.0f), 1280.0f / 720.0f, 0.1f, 100.0f);
}

} // namespace rendertest
