#include "rendering/Lines.h"

#include <array>
#include <cstring>
#include <functional>
#include <unordered_set>

#include <glad/gl.h>

namespace {

// A segment by the bit patterns of its six coordinates: exact repeats compare equal, and
// nothing that could rasterise differently (not even 0 against -0) is merged.
using SegmentBits = std::array<uint32_t, 6>;

struct SegmentHash {
    size_t operator()(const SegmentBits& bits) const
    {
        size_t hash = 0;
        for (uint32_t word : bits)
            hash = hash * 0x9E3779B97F4A7C15ull + std::hash<uint32_t>()(word);
        return hash;
    }
};

SegmentBits bitsOf(const Vector& a, const Vector& b)
{
    const float coords[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    SegmentBits bits;
    std::memcpy(bits.data(), coords, sizeof(coords));
    return bits;
}

// Indices of the first copy of every segment, in the order the segments come.
std::vector<unsigned int> distinctSegments(const std::vector<Vector>& points)
{
    std::vector<unsigned int> indices;
    std::unordered_set<SegmentBits, SegmentHash> seen;
    seen.reserve(points.size() / 2);
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        if (!seen.insert(bitsOf(points[i], points[i + 1])).second)
            continue;
        indices.push_back(static_cast<unsigned int>(i));
        indices.push_back(static_cast<unsigned int>(i + 1));
    }
    return indices;
}

} // namespace

Lines::Lines(std::vector<Vector> points)
    : VAO(0), VBO(0), pointCount(static_cast<int32_t>(points.size())), EBO(0), indexCount(0)
{
    std::vector<float> flat;
    flat.reserve(points.size() * 3);
    for (const Vector& point : points) {
        flat.push_back(point[0]);
        flat.push_back(point[1]);
        flat.push_back(point[2]);
    }
    const std::vector<unsigned int> indices = distinctSegments(points);
    indexCount = static_cast<int32_t>(indices.size());

    glGenVertexArrays(1, &VAO);
    glGenBuffers(1, &VBO);
    glGenBuffers(1, &EBO);
    glBindVertexArray(VAO);
    glBindBuffer(GL_ARRAY_BUFFER, VBO);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(flat.size() * sizeof(float)), flat.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    // The element buffer binding is part of the vertex array's state.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, EBO);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned int)),
                 indices.data(), GL_STATIC_DRAW);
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
