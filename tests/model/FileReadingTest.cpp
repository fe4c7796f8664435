// How the reader takes files that are not what a model file usually is: one that changes while
// it is read, and paths that name no regular file (a FIFO, an endless device).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "model/ObjLoader.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/Watchdog.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Triangle j of the changing model: its three positions, then a face naming them from the end.
objl::Vector3 corner(size_t j, size_t c)
{
    return {static_cast<float>(j), c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f};
}

// A writer truncates the model to nothing and writes it again, in pieces of random size, over and
// over, while it is loaded. Truncating to zero length zeroes no cached page, and the pieces are
// written in order, so whatever a load reads is a leading part of the file: its result must be
// the first k triangles, all of them whole, with at most one malformed line (the cut last line).
TEST(ChangingFile, TruncatedAndRewrittenWhileReadGivesTheTrianglesOfALeadingPart)
{
    constexpr size_t kTriangles = 50000;
    std::string text;
    for (size_t j = 0; j < kTriangles; ++j)
        text += "v " + std::to_string(j) + " 0 0\nv " + std::to_string(j) + " 1 0\nv " + std::to_string(j) +
                " 0 1\nf -3 -2 -1\n";
    ScratchDirectory files;
    const std::string path = files.write("changing.obj", text);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        std::mt19937 random(12111);
        while (!stop) {
            ASSERT_EQ(::ftruncate(descriptor, 0), 0);
            for (size_t at = 0; at < text.size();) {
                const size_t piece = std::min<size_t>(text.size() - at, 1 + random() % 200000);
                ASSERT_EQ(::pwrite(descriptor, text.data() + at, piece, static_cast<off_t>(at)),
                          static_cast<ssize_t>(piece));
                at += piece;
            }
        }
        ::close(descriptor);
    });

    size_t partial = 0;
    for (int load = 0; load < 150; ++load) {
        objl::Loader loader;
        CaptureStdout();
        const bool loaded = loader.LoadFile(path);
        const std::string output = GetCapturedStdout();
        SCOPED_TRACE("load " + std::to_string(load));

        ASSERT_LE(loader.Meshes.size(), 1u);
        const size_t triangles = loader.Meshes.empty() ? 0 : loader.Meshes[0].Vertices.size() / 3;
        ASSERT_EQ(loaded, triangles > 0);
        ASSERT_EQ(loader.Vertices.size(), 3 * triangles);
        ASSERT_EQ(loader.Indices.size(), 3 * triangles);
        for (size_t i = 0; i < loader.Indices.size(); ++i) {
            ASSERT_EQ(loader.Indices[i], i);
            ASSERT_EQ(loader.Vertices[i].Position, corner(i / 3, i % 3)) << "vertex " << i;
        }
        if (!loader.Meshes.empty()) {
            ASSERT_EQ(loader.Meshes[0].Indices, loader.Indices);
        }
        // "\n" alone, or one malformed-line message before it.
        const size_t lines = static_cast<size_t>(std::count(output.begin(), output.end(), '\n'));
        ASSERT_TRUE(output == "\n" || (lines == 2 && output.rfind("objl::Loader::LoadFile(): " + path + ":", 0) == 0))
            << output;
        partial += triangles < kTriangles;
    }
    stop = true;
    writer.join();
    RecordProperty("loads_of_a_cut_file", static_cast<int>(partial));
}

// A reader that blocks (in the open of a FIFO) or never ends (reading /dev/zero) would hang the
// test or take the machine's memory; past a generous limit, or once the process has grown by a
// gigabyte, the test process ends instead.
void finishesPromptly(const std::string& what, const std::function<void()>& call)
{
    testsupport::finishesWithin(std::chrono::seconds(120), what, call);
}

struct NotAFileCase {
    const char* name;
    const char* device;  // a link to it takes the file's place; none: a FIFO without writer
};

const NotAFileCase kNotAFile[] = {
    {"Fifo", nullptr},
    {"DevZero", "/dev/zero"},
    {"DevUrandom", "/dev/urandom"},
};

class NotARegularFile : public testing::TestWithParam<NotAFileCase> {
protected:
    // Puts the FIFO or the link to the device at the relative path and returns its path.
    std::string make(const std::string& relativePath) const
    {
        const std::string path = files.path(relativePath);
        return GetParam().device ? testsupport::makeSymlink(GetParam().device, path) : testsupport::makeFifo(path);
    }

    ScratchDirectory files;
    objl::Loader loader;
};

TEST_P(NotARegularFile, AsAModelIsRefusedLikeAMissingFile)
{
    ASSERT_TRUE(loader.LoadFile(files.write("good.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")));
    const std::string path = make("model.obj");

    bool loaded = true;
    CaptureStdout();
    finishesPromptly("loading the model", [&] { loaded = loader.LoadFile(path); });
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_FALSE(loaded);
    EXPECT_EQ(loader.Meshes.size(), 1u) << "the lists of the last file read stay";
    EXPECT_EQ(loader.Vertices.size(), 3u);
}

TEST_P(NotARegularFile, AsAMaterialLibraryIsRefusedAndTheModelStillLoads)
{
    const std::string library = make("lib.mtl");
    const std::string model = files.write("model.obj", "mtllib lib.mtl\nusemtl Stone\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");

    bool loaded = false;
    CaptureStdout();
    finishesPromptly("loading the model", [&] { loaded = loader.LoadFile(model); });
    const std::string prefix = "objl::Loader::LoadFile(): " + model;
    EXPECT_EQ(GetCapturedStdout(), "\n- find materials in: " + library + "\n" + prefix + ":1: material library " + library +
                                       " cannot be read; its materials are missing\n" + prefix +
                                       ":2: usemtl names a material that no library read defines: Stone\n\n");
    EXPECT_TRUE(loaded);
    ASSERT_EQ(loader.Meshes.size(), 1u);
    EXPECT_EQ(loader.Meshes[0].AssignedMaterial.name, "");
    EXPECT_TRUE(loader.Materials.empty());

    bool read = true;
    finishesPromptly("reading the material library", [&] { read = loader.LoadMaterials(library); });
    EXPECT_FALSE(read);
    EXPECT_TRUE(loader.Materials.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile, testing::ValuesIn(kNotAFile),
                         [](const testing::TestParamInfo<NotAFileCase>& info) { return std::string(info.param.name); });

} // namespace
