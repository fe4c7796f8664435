// Inputs that fuzzing found, kept as files under tests/data/regressions/: an empty number is
// no number, so it is reported and changes nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ObjLoader.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const std::string kDir = TEST_DATA_DIR "/regressions/";

TEST(ReaderRegression, IllumWithoutValueKeepsTheEarlierValue)
{
    const std::string path = kDir + "mtl-illum-without-value.mtl";
    objl::Loader loader;
    CaptureStdout();
    const bool read = loader.LoadMaterials(path);
    EXPECT_EQ(GetCapturedStdout(),
              "objl::Loader::LoadMaterials(): " + path + ":3: illum line value is not a whole number; line skipped\n");
    EXPECT_TRUE(read);
    ASSERT_EQ(loader.Materials.size(), 1u);
    EXPECT_EQ(loader.Materials[0].name, "stone");
    EXPECT_EQ(loader.Materials[0].illum, 4);
}

// An index part that is empty here counts as an error, not as 0 or as left out. The whole face is
// dropped at its first corner, so the three vertices left come from one other face.
TEST(ReaderRegression, EmptyIndexPartIsNotANumber)
{
    const std::string path = kDir + "obj-empty-index-part.obj";
    objl::Loader loader;
    CaptureStdout();
    const bool loaded = loader.LoadFile(path);
    EXPECT_EQ(GetCapturedStdout(), "objl::Loader::LoadFile(): " + path +
                                       ":4: face corner 1: texture coordinate index is not a number; face skipped\n\n");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loader.Meshes.size(), 1u);
    EXPECT_EQ(loader.Meshes[0].Vertices.size(), 3u);
    EXPECT_EQ(loader.Meshes[0].Indices, (std::vector<unsigned int>{0, 1, 2}));
}

} // namespace
