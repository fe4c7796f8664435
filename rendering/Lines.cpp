#include "rendering/Lines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <type_traits>

#include <glad/gl.h>

#include "rendering/GLMemory.h"

namespace {

// Points go to the vertex buffer as they lie in memory: three floats each.
static_assert(sizeof(Vector) == 3 * sizeof(float) && std::is_standard_layout<Vector>::value);

constexpr size_t kChunkPoints = size_t(1) << 16; // even, so no segment straddles two chunks

// A segment by the bit patterns of its six coordinates: exact repeats compare equal, and
// nothing that could rasterise differently (not even 0 against -0) is merged.
using SegmentBits = std::array<uint32_t, 6>;

SegmentBits bitsOf(const Vector& a, const Vector& b)
{
    const float coords[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    SegmentBits bits;
    std::memcpy(bits.data(), coords, sizeof(coords));
    return bits;
}

uint64_t hashOf(const SegmentBits& bits)
{
    uint64_t hash = 0;
    for (uint32_t word : bits)
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

// The segments seen so far, to tell a first copy from a repeat: an open-addressing table of
// segment numbers, four bytes a slot, whose coordinates are asked of `point` again when two
// hashes meet (an unordered set of the coordinates took some 60 bytes a segment).
class SeenSegments {
public:
    SeenSegments(size_t segments, const std::function<Vector(size_t)>& point) : point(point)
    {
        // Room for some two in five distinct at under three in four slots used, as in a
        // kd-tree's cells; it grows if need be.
        slots.assign(std::max<size_t>(16, segments / 5 * 3), 0);
    }

    // True if no segment before had these bits (the segment is then recorded).
    bool firstCopy(size_t segment, const SegmentBits& bits)
    {
        if (5 * (used + 1) > 4 * slots.size())
            grow();
        for (size_t slot = slotOf(hashOf(bits));; slot = slot + 1 == slots.size() ? 0 : slot + 1) {
            if (slots[slot] == 0) {
                slots[slot] = static_cast<uint32_t>(segment + 1);
                ++used;
                return true;
            }
            if (bitsOfSegment(slots[slot] - 1) == bits)
                return false;
        }
    }

private:
    // The hash's high bits scaled to the table, which need not be a power of two.
    size_t slotOf(uint64_t hash) const
    {
        return static_cast<size_t>((static_cast<unsigned __int128>(hash) * slots.size()) >> 64);
    }

    SegmentBits bitsOfSegment(size_t segment) const { return bitsOf(point(2 * segment), point(2 * segment + 1)); }

    void grow()
    {
        std::vector<uint32_t> old(slots.size() + slots.size() / 2, 0);
        old.swap(slots);
        for (const uint32_t entry : old) {
            if (entry == 0)
                continue;
            size_t slot = slotOf(hashOf(bitsOfSegment(entry - 1)));
            while (slots[slot] != 0)
                slot = slot + 1 == slots.size() ? 0 : slot + 1;
            slots[slot] = entry;
        }
    }

    const std::function<Vector(size_t)>& point;
    std::vector<uint32_t> slots; // segment number + 1; 0 is free
    size_t used = 0;
};

// Gives the bound buffer `bytes` of storage; false when they did not fit.
bool allocate(GLenum target, size_t bytes)
{
    glmemory::clearErrors();
    glBufferData(target, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    return glmemory::succeeded();
}

} // namespace

Lines::Lines(std::vector<Vector> points)
    : Lines(points.size(), [&points](size_t i) { return points[i]; })
{
}

Lines::Lines(size_t count, std::function<Vector(size_t)> point)
    : VAO(0), VBO(0), pointCount(static_cast<int32_t>(count)), EBO(0), indexCount(0)
{
    // First which segments are first copies, so that the table has gone before the buffers
    // are made.
    const size_t segments = count / 2;
    std::vector<bool> first_copy(segments);
    std::vector<Vector> chunk(std::min(count, kChunkPoints));
    {
        SeenSegments seen(segments, point);
        for (size_t first = 0; first < count; first += chunk.size()) {
            const size_t n = std::min(chunk.size(), count - first);
            for (size_t i = 0; i < n; ++i)
                chunk[i] = point(first + i);
            for (size_t i = 0; i + 1 < n; i += 2)
                first_copy[(first + i) / 2] = seen.firstCopy((first + i) / 2, bitsOf(chunk[i], chunk[i + 1]));
        }
    }

    // Both buffers' storage first: a line set that does not fit is skipped with one line and
    // draws nothing. The element buffer binding is part of the vertex array's state.
    const size_t distinct = static_cast<size_t>(std::count(first_copy.begin(), first_copy.end(), true));
    const size_t vertexBytes = count * sizeof(Vector);
    const size_t indexBytes = 2 * distinct * sizeof(unsigned int);
    glGenVertexArrays(1, &VAO);
    glGenBuffers(1, &VBO);
    glGenBuffers(1, &EBO);
    glBindVertexArray(VAO);
    glBindBuffer(GL_ARRAY_BUFFER, VBO);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, EBO);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    if (!glmemory::fits(uint64_t(vertexBytes) + indexBytes) || !allocate(GL_ARRAY_BUFFER, vertexBytes) ||
        !allocate(GL_ELEMENT_ARRAY_BUFFER, indexBytes)) {
        glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
        std::cout << "Not enough memory to upload a line set of " << count << " points: skipped" << std::endl;
        point = nullptr;
        pointCount = 0;
        glBindVertexArray(0);
        return;
    }

    // The points, a chunk at a time; then whatever they came from may go.
    for (size_t first = 0; first < count; first += chunk.size()) {
        const size_t n = std::min(chunk.size(), count - first);
        for (size_t i = 0; i < n; ++i)
            chunk[i] = point(first + i);
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(Vector)),
                        static_cast<GLsizeiptr>(n * sizeof(Vector)), chunk.data());
    }
    point = nullptr;

    // The first copies' indices, also a chunk at a time.
    indexCount = static_cast<int32_t>(2 * distinct);
    std::vector<unsigned int> indices;
    indices.reserve(std::min(2 * distinct, kChunkPoints));
    size_t written = 0;
    const auto flush = [&] {
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(written * sizeof(unsigned int)),
                        static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned int)), indices.data());
        written += indices.size();
        indices.clear();
    };
    for (size_t segment = 0; segment < segments; ++segment) {
        if (!first_copy[segment])
            continue;
        indices.push_back(static_cast<unsigned int>(2 * segment));
        indices.push_back(static_cast<unsigned int>(2 * segment + 1));
        if (indices.size() >= kChunkPoints)
            flush();
    }
    flush();
    glBindVertexArray(0);
}

void Lines::render() const
{
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glBindVertexArray(VAO);
    glLineWidth(1.0f);
    glDrawElements(GL_LINES, indexCount, GL_UNSIGNED_INT, nullptr);
    glLineWidth(1.0f);
}
