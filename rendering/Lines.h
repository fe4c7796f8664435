#pragma once
// World-space points drawn as separate line segments: points 0 and 1 form the first segment,
// 2 and 3 the second, and so on (an odd last point is not drawn). The names are plain values
// shared by copies and never deleted.

#include <cstdint>
#include <vector>

#include "collision/Vector.h"

class Lines {
public:
    explicit Lines(std::vector<Vector> points);

    void render() const;

    uint32_t VAO;
    uint32_t VBO;
    int32_t pointCount;
};
