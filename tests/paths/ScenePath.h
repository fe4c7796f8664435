#pragma once
// The demonstration scene's camera path: seven points and seven views about +Y.

#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "paths/PathMove.h"

namespace scene {

inline std::vector<glm::vec3> points()
{
    return {{0, 2, 0}, {0, 2.5f, -1}, {0, 2.5f, -2}, {3, 3, -3}, {4, 2, -4}, {3, 2, -5}, {0, 2, -10}};
}

inline glm::quat yaw(float degrees)
{
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 1.0f, 0.0f));
}

inline std::vector<glm::quat> views()
{
    return {yaw(0), yaw(10), yaw(20), yaw(40), yaw(90), yaw(120), yaw(180)};
}

inline PathMove pathMove()
{
    return PathMove(3.0, PathMove::Path(points()), PathMove::Views(views()));
}

} // namespace scene
