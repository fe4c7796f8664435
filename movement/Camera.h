#pragma once
// The projection of a camera entity, fixed at construction.

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

class Camera {
public:
    // The aspect comes from width / height alone, never from the window.
    Camera(float fovDegrees, float width, float height, float nearPlane, float farPlane)
        : projection(glm::perspective(glm::radians(fovDegrees), width / height, nearPlane, farPlane))
    {
    }

    glm::mat4 projection;
};
