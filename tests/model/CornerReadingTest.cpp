// The reading of a face line's corners from the bytes of a whole line at once (with loads that
// reach past the line's end) held to the reading of one corner at a time, which a line longer
// than the scanned width takes; and the byte classes that the whole-line reading starts from.

#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/CornerScan.h"
#include "model/FaceAssembly.h"

namespace {

using objl::Vector2;
using objl::Vector3;
using objl::Vertex;
using objl::detail::FaceProblem;

// Bytes that may lie behind a line: stale digits, slashes, signs, blanks, line ends, anything.
const char kHostile[] = "0123456789/-. \t\n\r#+x\0\xff";

char hostileByte(std::mt19937& random)
{
    return kHostile[random() % (sizeof kHostile - 1)];
}

struct Lists {
    std::vector<Vector3> positions;
    std::vector<Vector2> texCoords;
    std::vector<Vector3> normals;
    objl::detail::SkippedLists skipped;

    Lists()
    {
        for (int i = 0; i < 40; ++i)
            positions.push_back({float(i), float(i * i % 17), float(i % 5) - 2});
        for (int i = 0; i < 30; ++i)
            texCoords.push_back({float(i) / 8, float(i % 3)});
        for (int i = 0; i < 20; ++i)
            normals.push_back({float(i % 4), 1, float(i) / 2});
        skipped.positions.add(7, 12);
        skipped.texCoords.add(29, 50);
        skipped.normals.add(3, 60);
    }
};

struct Result {
    FaceProblem problem;
    std::vector<Vertex> vertices;
};

// Whether the whole-line reading takes the face.
bool readsWhole(const Lists& lists, std::string_view tail, const char* readableEnd, bool withSkipped)
{
    std::vector<Vertex> vertices;
    bool lacksNormal = false;
    return objl::detail::readCleanFace(tail, readableEnd, lists.positions, lists.texCoords, lists.normals, vertices,
                                       withSkipped ? &lists.skipped : nullptr, lacksNormal);
}

Result assemble(const Lists& lists, std::string_view tail, const char* readableEnd, bool withSkipped)
{
    Result result;
    result.vertices = {Vertex{{9, 9, 9}, {8, 8, 8}, {7, 7}}};  // appended to, never changed
    result.problem = objl::detail::assembleFace(tail, lists.positions, lists.texCoords, lists.normals,
                                                result.vertices, withSkipped ? &lists.skipped : nullptr,
                                                readableEnd);
    return result;
}

// The reading of one corner at a time: a tail longer than any line read at once (its leading
// blanks separate nothing and change no result).
Result assembleByCorners(const Lists& lists, const std::string& tail, bool withSkipped)
{
    const std::string padded = std::string(objl::detail::kScannedBytes + 1, ' ') + tail;
    return assemble(lists, padded, nullptr, withSkipped);
}

void expectSame(const Result& actual, const Result& expected, const std::string& context)
{
    ASSERT_EQ(actual.problem.kind, expected.problem.kind) << context;
    ASSERT_EQ(actual.problem.message(), expected.problem.message()) << context;
    ASSERT_EQ(actual.vertices.size(), expected.vertices.size()) << context;
    for (size_t i = 0; i < actual.vertices.size(); ++i) {
        // Bit for bit: both copy the same elements.
        ASSERT_EQ(std::memcmp(&actual.vertices[i], &expected.vertices[i], sizeof(Vertex)), 0)
            << context << ", vertex " << i;
    }
}

// An index as exporters and hostile files write it: small values that name elements, values
// past the lists, zero, the edges of the 32-bit range, leading zeros up to eleven digits.
std::string randomIndex(std::mt19937& random)
{
    static const char* const kEdges[] = {"2147483647", "2147483648", "-2147483648", "-2147483647",
                                         "9999999999", "4294967297", "0", "-0", "00", "99999999",
                                         "100000000", "12345678901"};
    if (random() % 8 == 0)
        return kEdges[random() % std::size(kEdges)];
    std::string digits = std::to_string(random() % 45);
    const size_t width = 1 + random() % 11;
    if (digits.size() < width && random() % 2)
        digits.insert(0, width - digits.size(), '0');
    return (random() % 5 == 0 ? "-" : "") + digits;
}

std::string randomCorner(std::mt19937& random)
{
    switch (random() % 12) {
    case 0: return randomIndex(random);
    case 1: return randomIndex(random) + "/" + randomIndex(random);
    case 2: return randomIndex(random) + "//" + randomIndex(random);
    case 3: return randomIndex(random) + "/" + randomIndex(random) + "/" + randomIndex(random);
    case 4: {
        // A broken part: a sign, a slash or a character too many or in the wrong place.
        static const char* const kPieces[] = {"/", "//", "///", "-", "--", "+", ".", "x", "\r", "#", "1/2/3/4"};
        std::string corner = randomCorner(random);
        corner.insert(random() % (corner.size() + 1), kPieces[random() % std::size(kPieces)]);
        return corner;
    }
    default: {
        // The well-formed corners that name elements, as most lines hold them.
        const auto small = [&random](int count) {
            const int value = 1 + static_cast<int>(random() % count);
            return std::to_string(random() % 6 == 0 ? value - count - 1 : value);
        };
        std::string corner = small(40);
        if (random() % 4 != 0)
            corner += "/" + small(30) + "/" + small(24);
        return corner;
    }
    }
}

std::string randomTail(std::mt19937& random)
{
    std::string tail;
    const int corners = 1 + static_cast<int>(random() % 7);
    for (int i = 0; i < corners; ++i) {
        if (i > 0 || random() % 8 == 0)
            tail += random() % 6 == 0 ? (random() % 2 ? "\t " : "  ") : " ";
        tail += randomCorner(random);
    }
    if (random() % 8 == 0)
        tail += random() % 2 ? " " : "\r";
    return tail;
}

TEST(CornerReading, WholeLineAgreesWithCornerByCornerWhateverLiesBehindTheLine)
{
    const Lists lists;
    std::mt19937 random(4711);
    int accepted = 0, readWhole = 0;
    for (int round = 0; round < 6000; ++round) {
        const std::string tail = randomTail(random);
        const bool withSkipped = round % 3 == 0;
        const Result expected = assembleByCorners(lists, tail, withSkipped);
        accepted += expected.problem.usable();
        // The line's end at every offset from the readable end, from none at all to more than
        // the loads reach; the line itself at every alignment.
        for (size_t behind : {0, 1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 40, 64}) {
            const size_t alignment = (round + behind) % 16;
            const size_t size = alignment + tail.size() + behind;
            // Exactly as large as what may be read, so that a read past it is caught where
            // reads are checked (the sanitizer builds).
            const std::unique_ptr<char[]> block(new char[size]);
            for (size_t i = 0; i < size; ++i)
                block[i] = hostileByte(random);
            std::memcpy(block.get() + alignment, tail.data(), tail.size());
            const std::string_view placed(block.get() + alignment, tail.size());
            const std::string context = "\"" + tail + "\", " + std::to_string(behind) + " bytes behind";
            expectSame(assemble(lists, placed, block.get() + size, withSkipped), expected, context);
            readWhole += behind == 64 && readsWhole(lists, placed, block.get() + size, withSkipped);
            if (behind == 0)
                expectSame(assemble(lists, placed, nullptr, withSkipped), expected, context + ", none given");
        }
    }
    EXPECT_GT(accepted, 1000) << "the random lines should hold many usable faces";
    EXPECT_GT(readWhole, 400) << "many of them should be read whole";
}

TEST(CornerReading, TakesEveryCleanFormAndLength)
{
    // Lines of clean corners up to the scanned width and past it, with indices of 1 to 10
    // digits (leading zeros), both signs, every form.
    const Lists lists;
    const char* const forms[] = {"%", "%/%", "%//%", "%/%/%"};
    for (const char* form : forms) {
        for (size_t width = 1; width <= 10; ++width) {
            for (int corners = 3; corners <= 12; ++corners) {
                std::string tail;
                for (int i = 0; i < corners; ++i) {
                    if (i)
                        tail += ' ';
                    for (const char* c = form; *c; ++c) {
                        if (*c != '%') {
                            tail += *c;
                            continue;
                        }
                        const bool negative = (i + width) % 3 == 0;
                        std::string digits = std::to_string(negative ? 1 + i : 2 + i);
                        digits.insert(0, width > digits.size() ? width - digits.size() : 0, '0');
                        tail += (negative ? "-" : "") + digits;
                    }
                }
                const Result expected = assembleByCorners(lists, tail, false);
                ASSERT_TRUE(expected.problem.kind == FaceProblem::None || expected.problem.kind == FaceProblem::NormalMissing)
                    << tail;
                const std::string behind = tail + "9999999999/9999999999/9999999999";
                const std::string_view placed(behind.data(), tail.size());
                expectSame(assemble(lists, placed, behind.data() + behind.size(), false), expected, tail);
                EXPECT_EQ(readsWhole(lists, placed, behind.data() + behind.size(), false),
                          tail.size() <= objl::detail::kScannedBytes)
                    << tail;
            }
        }
    }
}

TEST(CornerReading, ClassesOfBytesStopAtTheLength)
{
    std::mt19937 random(99);
    for (int round = 0; round < 400; ++round) {
        char bytes[objl::detail::kScannedBytes + 16];
        for (char& byte : bytes)
            byte = hostileByte(random);
        const size_t length = round % (objl::detail::kScannedBytes + 1);
        const objl::detail::ByteClasses classes = objl::detail::classifyBytes(bytes, length);
        for (size_t i = 0; i < objl::detail::kScannedBytes; ++i) {
            const auto bit = [i](objl::detail::LineMask mask) {
                return ((i < 64 ? mask.low >> i : mask.high >> (i - 64)) & 1) != 0;
            };
            const char c = bytes[i];
            const bool in = i < length;
            ASSERT_EQ(bit(classes.digit), in && c >= '0' && c <= '9') << round << ", byte " << i;
            ASSERT_EQ(bit(classes.minus), in && c == '-') << round << ", byte " << i;
            ASSERT_EQ(bit(classes.slash), in && c == '/') << round << ", byte " << i;
            ASSERT_EQ(bit(classes.other), in && !(c >= '0' && c <= '9') && c != '-' && c != '/' && c != ' ' && c != '\t')
                << round << ", byte " << i;
        }
    }
}

TEST(CornerReading, DigitsValuedFromOneLoad)
{
    // Every count of digits at every place in a run, with digits behind that must not count.
    const char text[] = "9876543210123456789";
    for (size_t start = 0; start + 8 <= sizeof text - 1; ++start) {
        for (size_t count = 1; count <= 8; ++count) {
            const uint64_t expected = std::stoull(std::string(text + start, count));
            EXPECT_EQ(objl::detail::valueOfDigitsAt(text + start, count), expected) << start << ", " << count;
        }
    }
    EXPECT_EQ(objl::detail::valueOfDigitsAt("00000001", 8), 1u);
    EXPECT_EQ(objl::detail::valueOfDigitsAt("0/xxxxxx", 1), 0u);
}

} // namespace
