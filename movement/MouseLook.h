#pragma once
// Yaw and pitch accumulated from the mouse, and the view orientation built from them.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

class MouseLook {
public:
    explicit MouseLook(float sensitivity)
        : sensitivity(sensitivity), yaw(0.0), pitch(0.0), rotation(1.0f, 0.0f, 0.0f, 0.0f), is_active(true)
    {
    }

    // The forward direction of `rotation`: (0, 0, -1) turned by it.
    glm::vec3 get_look_direction() const { return glm::mat3_cast(rotation) * glm::vec3(0.0f, 0.0f, -1.0f); }

    float sensitivity; // degrees per unit of cursor motion
    double yaw;        // degrees about world +Y, positive turns left; never wrapped
    double pitch;      // degrees about local +X, positive looks up; limited to -80..80 at the tick
    glm::quat rotation;
    bool is_active;    // rebuilt and applied only while true
};
