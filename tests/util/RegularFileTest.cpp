// The regular-file opener on every kind of path the program may be handed: it opens regular
// files (and links to them) and refuses everything else like a missing file, without ever
// waiting and without leaving a descriptor open.

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "Util/RegularFile.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/Watchdog.h"

namespace {

// Four lines of 8 bytes each, so an opener that reports the size correctly gives 32 for this file.
const std::string kContent = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

enum class Kind { RegularFile, EmptyFile, Fifo, DevZero, DevUrandom, Directory, Missing };

// One row per test instance. The name also becomes the suffix of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct PathCase {
    const char* name;
    Kind kind;
    bool throughLink; // the path is a symbolic link to the thing
    // The expected answer, which depends on the kind alone: a link gives the same result as the
    // thing it points to.
    bool opens;
};

// Each kind appears twice, once directly and once through a link. A link to the missing path is
// the dangling one.
const PathCase kPaths[] = {
    {"RegularFile", Kind::RegularFile, false, true},
    {"EmptyFile", Kind::EmptyFile, false, true},
    {"FifoWithoutWriter", Kind::Fifo, false, false},
    {"DevZero", Kind::DevZero, false, false},
    {"DevUrandom", Kind::DevUrandom, false, false},
    {"Directory", Kind::Directory, false, false},
    {"MissingPath", Kind::Missing, false, false},
    {"LinkToRegularFile", Kind::RegularFile, true, true},
    {"LinkToEmptyFile", Kind::EmptyFile, true, true},
    {"LinkToFifo", Kind::Fifo, true, false},
    {"LinkToDevZero", Kind::DevZero, true, false},
    {"LinkToDevUrandom", Kind::DevUrandom, true, false},
    {"LinkToDirectory", Kind::Directory, true, false},
    {"DanglingLink", Kind::Missing, true, false},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PathCase.
[[maybe_unused]] void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

// Counts this process's entries in /proc/self/fd. The iteration itself holds a descriptor on that
// directory, which is counted in every call, so only the difference between two calls means
// anything.
size_t openDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Reads from the descriptor's current offset until read returns 0 or fails. An error ends the loop
// like the end of the file does, and shows up as text that is too short.
std::string readAll(int descriptor)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}

class RegularFileOpen : public testing::TestWithParam<PathCase> {
protected:
    // The thing the case names, at a path of the scratch directory (or the device itself).
    std::string target() const
    {
        switch (GetParam().kind) {
        case Kind::RegularFile: return files.write("model.obj", kContent);
        case Kind::EmptyFile: return files.write("empty.obj", "");
        case Kind::Fifo: return testsupport::makeFifo(files.path("fifo.obj"));
        case Kind::DevZero: return "/dev/zero";
        case Kind::DevUrandom: return "/dev/urandom";
        case Kind::Directory: return files.path("");
        case Kind::Missing: return files.path("absent.obj");
        }
        // Every enumerator returns above; this only gives the function a value on all paths.
        return "";
    }

    // Creates what the case needs as well as naming it, so each test calls it once, before
    // counting descriptors, and keeps the result.
    std::string path() const
    {
        const std::string thing = target();
        return GetParam().throughLink ? testsupport::makeSymlink(thing, files.path("link.obj")) : thing;
    }

    size_t expectedSize() const { return GetParam().kind == Kind::RegularFile ? kContent.size() : 0; }

    ScratchDirectory files{"kelvane-regular-file"};
};

TEST_P(RegularFileOpen, OpensOnlyRegularFilesAtOnceAndLeavesNoDescriptorOfARefusal)
{
    const std::string name = path();
    const size_t before = openDescriptors();
    // Neither start value can pass for a result: no case expects a size of 12345, and -2 is
    // distinct from the -1 of a refusal. An empty file must therefore have its 0 really written.
    size_t size = 12345;
    int descriptor = -2;

    // A plain read-only open of a FIFO without a writer blocks, so the call runs under a time
    // limit.
    testsupport::finishesWithin(std::chrono::seconds(30), std::string("opening the ") + GetParam().name,
                                [&] { descriptor = openRegularFile(name.c_str(), &size); });

    if (!GetParam().opens) {
        EXPECT_EQ(descriptor, -1);
        EXPECT_EQ(openDescriptors(), before) << "the refused path's descriptor stays open";
        return;
    }
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(size, expectedSize());
    const int flags = ::fcntl(descriptor, F_GETFL);
    // The access mode is a field of the flags, not a single bit, so it is masked out before
    // comparing.
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(flags & O_NONBLOCK, 0) << "reads of the file must not answer EAGAIN";
    EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << "a started program must not inherit it";
    EXPECT_EQ(readAll(descriptor), GetParam().kind == Kind::RegularFile ? kContent : "");
    EXPECT_EQ(::close(descriptor), 0);
    // Closing the one returned descriptor must restore the count, which shows that a successful
    // open keeps no second one.
    EXPECT_EQ(openDescriptors(), before);
}

TEST_P(RegularFileOpen, WithoutSizeOpensTheSame)
{
    const std::string name = path();
    int descriptor = -2;

    testsupport::finishesWithin(std::chrono::seconds(30), std::string("opening the ") + GetParam().name,
                                [&] { descriptor = openRegularFile(name.c_str()); });

    if (!GetParam().opens) {
        EXPECT_EQ(descriptor, -1);
        return;
    }
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(readAll(descriptor), GetParam().kind == Kind::RegularFile ? kContent : "");
    ::close(descriptor);
}

TEST_P(RegularFileOpen, AsAStreamReadsTheFileOrGivesNull)
{
    const std::string name = path();
    const size_t before = openDescriptors();
    std::FILE* stream = nullptr;

    testsupport::finishesWithin(std::chrono::seconds(30), std::string("opening the ") + GetParam().name + " as a stream",
                                [&] { stream = openRegularStream(name.c_str()); });

    // Stops here on a mismatch, so a null stream below is an expected refusal.
    ASSERT_EQ(stream != nullptr, GetParam().opens);
    if (!stream) {
        EXPECT_EQ(openDescriptors(), before);
        return;
    }
    std::string text;
    // The int keeps EOF apart from a byte of value 255.
    for (int c; (c = std::fgetc(stream)) != EOF;)
        text.push_back(static_cast<char>(c));
    // fgetc returns EOF for an error too; this tells the two apart.
    EXPECT_FALSE(std::ferror(stream));
    EXPECT_EQ(text, GetParam().kind == Kind::RegularFile ? kContent : "");
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(openDescriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(Paths, RegularFileOpen, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// The size is the file's at the open: a file that grows afterwards reads on to its new end.
TEST(RegularFileOpen, SizeIsTheFilesAtTheOpenAndReadsGoOnPastIt)
{
    ScratchDirectory files{"kelvane-regular-file"};
    const std::string name = files.write("growing.obj", "v 0 0 0\n");
    size_t size = 0;
    const int descriptor = openRegularFile(name.c_str(), &size);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(size, 8u);

    // The descriptor is still at offset 0, and the 16 bytes expected below can reach it only if
    // this rewrites the same file in place rather than putting a new one under the name.
    files.write("growing.obj", "v 0 0 0\nv 1 0 0\n");

    EXPECT_EQ(readAll(descriptor), "v 0 0 0\nv 1 0 0\n");
    ::close(descriptor);
}

} // namespace
