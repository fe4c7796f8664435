// GL storage that memory cannot hold: every allocation the viewer makes (mesh and line-set
// buffers, textures, the shadow map) is skipped with one line when it does not fit, leaving an
// object that draws nothing and no GL error behind. Memory is made short on purpose: through
// the address space the budget is told is left, and, for the GL's own refusal, through a real
// address-space limit that the budget is told to ignore.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <glad/gl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "collision/Vector.h"
#include "rendering/GLMemory.h"
#include "rendering/Lines.h"
#include "rendering/Mesh.h"
#include "rendering/RenderSystem.h"
#include "rendering/Texture.h"
#include "tests/rendering/Support.h"

namespace {

GLint levelWidth(GLuint texture, GLint level)
{
    return rendertest::levelParameter(texture, level, GL_TEXTURE_WIDTH);
}

GLint bufferSize(GLenum target, GLuint buffer)
{
    glBindBuffer(target, buffer);
    GLint size = -1;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glBindBuffer(target, 0);
    return size;
}

// Two triangles over four vertices of the 14-float layout.
const std::vector<float> kQuadVertices(4 * Mesh::kFloatsPerVertex, 0.5f);
const std::vector<unsigned int> kQuadIndices = {0, 1, 2, 0, 2, 3};

class GLMemory : public testing::Test {
protected:
    void SetUp() override { glmemory::clearErrors(); }
    void TearDown() override
    {
        glmemory::restoreAddressSpace();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    template <typename Make>
    std::string printed(Make make)
    {
        testing::internal::CaptureStdout();
        make();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(GLMemory, AMeshThatDoesNotFitIsSkippedWithOneLineAndDrawsNothing)
{
    glmemory::pretendAddressSpaceLeft(glmemory::kDrawingReserve + 100); // the quad takes 248 bytes
    Mesh* mesh = nullptr;
    const std::string output = printed([&] { mesh = new Mesh(kQuadVertices, kQuadIndices); });

    EXPECT_EQ(output, "Not enough memory to upload a mesh of 2 triangles: skipped\n");
    EXPECT_EQ(mesh->indexCount, 0);
    EXPECT_TRUE(mesh->vertices.empty()) << "a skipped mesh must not be hit by the view ray";
    EXPECT_TRUE(mesh->indices.empty());
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, mesh->VBO), 0);
    EXPECT_EQ(rendertest::primitivesGenerated([&] { mesh->render(); }), 0u);
    glBindVertexArray(0);
    delete mesh;

    // With the room for it, the same mesh uploads.
    glmemory::pretendAddressSpaceLeft(glmemory::kDrawingReserve + 248);
    Mesh fitting(kQuadVertices, kQuadIndices);
    EXPECT_EQ(fitting.indexCount, 6);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, fitting.VBO), 224);
    EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, fitting.EBO), 24);
    glBindVertexArray(0);
}

TEST_F(GLMemory, ALineSetThatDoesNotFitIsSkippedWithOneLineAndDrawsNothing)
{
    std::vector<Vector> points;
    for (int i = 0; i < 10; ++i)
        points.emplace_back(float(i), 0.0f, 0.0f);

    glmemory::pretendAddressSpaceLeft(0);
    Lines* lines = nullptr;
    const std::string output = printed([&] { lines = new Lines(points); });

    EXPECT_EQ(output, "Not enough memory to upload a line set of 10 points: skipped\n");
    EXPECT_EQ(lines->indexCount, 0);
    EXPECT_EQ(lines->pointCount, 0);
    EXPECT_EQ(rendertest::primitivesGenerated([&] { lines->render(); }), 0u);
    glBindVertexArray(0);
    delete lines;

    glmemory::restoreAddressSpace();
    const Lines fitting(points);
    EXPECT_EQ(fitting.indexCount, 10);
    glBindVertexArray(0);
}

TEST_F(GLMemory, ATextureThatDoesNotFitIsSkippedWithOneLineAndStaysBlank)
{
    const std::string path = rendertest::writePng("memory.png", 64, 64, 4, std::vector<unsigned char>(64 * 64 * 4, 9));
    for (const bool mipmaps : {false, true}) {
        SCOPED_TRACE(mipmaps ? "mipmapped" : "one level");
        // 16 KB for level 0, a third more for its mip levels: room for level 0 alone.
        glmemory::pretendAddressSpaceLeft(glmemory::kDrawingReserve + (mipmaps ? 17000 : 16000));
        GLuint id = 0;
        const std::string output = printed([&] { id = Texture(path, Texture::Settings(mipmaps), false).id; });

        EXPECT_EQ(output, "Not enough memory to load " + path + ": skipped\n");
        EXPECT_EQ(glIsTexture(id), GL_TRUE);
        EXPECT_EQ(levelWidth(id, 0), 0);

        glmemory::pretendAddressSpaceLeft(glmemory::kDrawingReserve + 22000);
        const GLuint fitting = Texture(path, Texture::Settings(mipmaps), false).id;
        EXPECT_EQ(levelWidth(fitting, 0), 64);
        EXPECT_EQ(levelWidth(fitting, 6), mipmaps ? 1 : 0);
    }
}

// The map's storage goes back; the framebuffer and texture names stay, as everywhere.
void releaseShadowMap(RenderSystem* system)
{
    glBindTexture(GL_TEXTURE_2D, system->depthMap);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    delete system;
}

TEST_F(GLMemory, AShadowMapThatDoesNotFitIsHalvedOrLeftOut)
{
    constexpr size_t kMegabyte = size_t(1) << 20;
    const struct {
        const char* name;
        size_t left; // beyond the reserve
        int side;    // 0: no shadows
        std::string line;
    } cases[] = {
        {"the full map", 256 * kMegabyte, 8192, ""},
        {"half", 255 * kMegabyte, 4096, "Not enough memory for a shadow map of 8192x8192: 4096x4096 instead\n"},
        {"the smallest", 5 * kMegabyte, 1024, "Not enough memory for a shadow map of 8192x8192: 1024x1024 instead\n"},
        {"none", 3 * kMegabyte, 0, "Not enough memory for a shadow map: drawn without shadows\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        glmemory::pretendAddressSpaceLeft(glmemory::kDrawingReserve + c.left);
        RenderSystem* system = nullptr;
        const std::string output = printed([&] { system = new RenderSystem(); });
        glmemory::restoreAddressSpace();

        EXPECT_EQ(output, c.line);
        EXPECT_EQ(system->shadowWidth, c.side);
        EXPECT_EQ(system->shadowHeight, c.side);
        EXPECT_EQ(levelWidth(system->depthMap, 0), c.side == 0 ? 1 : c.side);
        if (c.side == 0) {
            // The one texel lies at the far plane, so nothing is in shadow.
            float depth = 0.0f;
            glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
            EXPECT_EQ(depth, 1.0f);
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, system->depthMapFBO);
            EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        releaseShadowMap(system);
    }
}

// The process's mapped size, read here as the kernel reports it.
size_t mappedNow()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// The GL's own allocations fail under a low limit; a sanitizer's allocator reports such a
// failure and ends the process instead of letting the GL see it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Lowers the soft address-space limit to `headroom` above what is mapped now, for as long as it
// lives. Nothing else runs in this process meanwhile: the GL's threads are idle between calls.
class ScopedAddressSpaceLimit {
public:
    explicit ScopedAddressSpaceLimit(size_t headroom)
    {
        getrlimit(RLIMIT_AS, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = mappedNow() + headroom;
        applied = setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~ScopedAddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved); }
    ScopedAddressSpaceLimit(const ScopedAddressSpaceLimit&) = delete;
    ScopedAddressSpaceLimit& operator=(const ScopedAddressSpaceLimit&) = delete;

    bool applied = false;

private:
    rlimit saved{};
};

// The address space left follows the process's real limit: lowered to a little above what is
// mapped now, the budget says no to what would not fit.
TEST_F(GLMemory, TheBudgetReadsTheProcessLimit)
{
    constexpr size_t kMegabyte = size_t(1) << 20;
    const size_t headroom = glmemory::kDrawingReserve + 64 * kMegabyte;
    size_t left = 0;
    bool smallFits = false;
    bool largeFits = true;
    {
        ScopedAddressSpaceLimit limit(headroom);
        ASSERT_TRUE(limit.applied);
        left = glmemory::addressSpaceLeft();
        smallFits = glmemory::fits(16 * kMegabyte);
        largeFits = glmemory::fits(128 * kMegabyte);
    }
    EXPECT_LE(left, headroom);
    EXPECT_GT(left, headroom - 32 * kMegabyte);
    EXPECT_TRUE(smallFits);
    EXPECT_FALSE(largeFits);
}

// The reserve for the first frame is address space taken while the scene is built and given
// back before the first frame: under a limit, what is left shrinks by it and grows back; without
// one nothing is taken.
TEST_F(GLMemory, TheDrawingReserveIsHeldUnderALimitAndGivenBack)
{
    constexpr size_t kMegabyte = size_t(1) << 20;
    size_t before = 0, held = 0, released = 0;
    {
        ScopedAddressSpaceLimit limit(glmemory::kDrawingReserve + 256 * kMegabyte);
        ASSERT_TRUE(limit.applied);
        before = glmemory::addressSpaceLeft();
        glmemory::holdDrawingReserve();
        glmemory::holdDrawingReserve(); // holding twice holds one reserve
        held = glmemory::addressSpaceLeft();
        glmemory::releaseDrawingReserve();
        released = glmemory::addressSpaceLeft();
    }
    EXPECT_NEAR(double(before) - double(held), double(glmemory::kDrawingReserve), 8.0 * kMegabyte);
    EXPECT_NEAR(double(released), double(before), 8.0 * kMegabyte);

    const size_t unlimitedBefore = glmemory::addressSpaceLeft();
    glmemory::holdDrawingReserve();
    EXPECT_EQ(glmemory::addressSpaceLeft(), unlimitedBefore);
    glmemory::releaseDrawingReserve();
}

// A mesh also needs room to be drawn: the GL's outputs for each of its vertices, held as part of
// the reserve until the first frame. Under a real limit that leaves less than that, the mesh is
// skipped; with room for it, it uploads and the reserve grows by it.
TEST_F(GLMemory, AMeshIsSkippedWhenTheRoomToDrawItIsNotThere)
{
    constexpr size_t kMegabyte = size_t(1) << 20;
    constexpr size_t kVertices = 400000; // 21 MB of floats, some 100 MB to draw
    const std::vector<float> vertices(kVertices * Mesh::kFloatsPerVertex, 0.25f);
    const std::vector<unsigned int> indices = {0, 1, 2};
    const size_t drawing = kVertices * glmemory::kDrawingBytesPerVertex;

    std::string output;
    int32_t skippedCount = -1, uploadedCount = -1;
    size_t left = 0, leftHolding = 0;
    {
        ScopedAddressSpaceLimit limit(drawing / 2 + 64 * kMegabyte); // the mesh's copy fits, its drawing not
        ASSERT_TRUE(limit.applied);
        testing::internal::CaptureStdout();
        skippedCount = Mesh(vertices, indices).indexCount;
        output = testing::internal::GetCapturedStdout();
    }
    {
        ScopedAddressSpaceLimit limit(drawing + 128 * kMegabyte);
        ASSERT_TRUE(limit.applied);
        left = glmemory::addressSpaceLeft();
        uploadedCount = Mesh(vertices, indices).indexCount;
        leftHolding = glmemory::addressSpaceLeft();
        glmemory::releaseDrawingReserve();
    }
    glBindVertexArray(0);

    EXPECT_EQ(output, "Not enough memory to upload a mesh of 1 triangles: skipped\n");
    EXPECT_EQ(skippedCount, 0);
    EXPECT_EQ(uploadedCount, 3);
    EXPECT_GT(double(left) - double(leftHolding), 0.9 * double(drawing)) << "no reserve was held for the drawing";
}

// The GL's own GL_OUT_OF_MEMORY is read: with a real limit that leaves 128 MB and the budget
// told there is no limit, the 256 MB shadow map is refused by the GL itself, and the map is
// halved until the GL takes it (to 4096 or below: the GL's threads may map heaps of their own
// meanwhile). Without the error read, the map would keep its full size and no storage.
TEST_F(GLMemory, TheGLsOwnRefusalIsReadAndTheMapHalved)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's allocator ends the process where the GL's allocation fails";
    glmemory::pretendAddressSpaceLeft(SIZE_MAX);
    RenderSystem* system = nullptr;
    testing::internal::CaptureStdout();
    {
        ScopedAddressSpaceLimit limit(size_t(128) << 20);
        ASSERT_TRUE(limit.applied);
        system = new RenderSystem();
    }
    const std::string output = testing::internal::GetCapturedStdout();
    glmemory::restoreAddressSpace();

    const int side = system->shadowWidth;
    EXPECT_TRUE(side == 4096 || side == 2048 || side == 1024) << side;
    EXPECT_EQ(system->shadowHeight, side);
    EXPECT_EQ(output, "Not enough memory for a shadow map of 8192x8192: " + std::to_string(side) + "x" +
                          std::to_string(side) + " instead\n");
    EXPECT_EQ(levelWidth(system->depthMap, 0), side);
    glBindFramebuffer(GL_FRAMEBUFFER, system->depthMapFBO);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    releaseShadowMap(system);
}

} // namespace
