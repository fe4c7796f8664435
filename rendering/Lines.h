#pragma once
// World-space points drawn as separate line segments: points 0 and 1 form the first segment,
// 2 and 3 the second, and so on (an odd last point is not drawn). The names are plain values
// shared by copies and never deleted.
//
// The vertex buffer holds every point as given. A segment that repeats an earlier one exactly
// (the same two points in the same order) can never change a pixel: it rasterises to the same
// samples at the same depths, which the depth test (GL_LESS) then rejects. The kd-tree's cell
// edges repeat a lot (neighbouring cells share them), so only the first copy of each segment
// is listed in the element buffer, and only those are drawn.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "collision/Vector.h"

class Lines {
public:
    explicit Lines(std::vector<Vector> points);
    // The same line set from `count` points that `point` gives by number (it may be asked for
    // one more than once), streamed to the vertex buffer a chunk at a time: the points of a
    // large kd-tree's cells would otherwise be held in a list as large as the buffer itself.
    // `point` is destroyed, with what it holds, before the element buffer is made. A line set
    // whose buffers do not fit in memory is skipped with one line and draws nothing.
    Lines(size_t count, std::function<Vector(size_t)> point);

    void render() const;

    uint32_t VAO;
    uint32_t VBO;
    int32_t pointCount;  // points in the vertex buffer, as given
    uint32_t EBO;        // two indices per distinct segment, in first-seen order
    int32_t indexCount;  // indices in the element buffer
};
