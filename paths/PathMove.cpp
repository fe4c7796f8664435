/*
 * Measures the chords between neighbouring points as a path is built or extended.
 */
#include "paths/PathMove.h"

#include <utility>

PathMove::Path::Path(std::vector<glm::vec3> controlPoints) : points(std::move(controlPoints))
{
    // On an empty list, size() - 1 would wrap to a huge reserve.
    if (points.size() < 2)
        return;
    distances.reserve(points.size() - 1);
    for (size_t i = 0; i + 1 < points.size(); ++i)
        distances.push_back(glm::distance(points[i], points[i + 1]));
}

void PathMove::Path::add_point(glm::vec3 point)
{
    // Must precede the push, while back() is still the old end.
    if (!points.empty())
        distances.push_back(glm::distance(points.back(), point));
    points.push_back(point);
}
