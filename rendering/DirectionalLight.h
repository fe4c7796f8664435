#pragma once
// The component that gives the scene's one light its direction.

#include <glm/vec3.hpp>

class DirectionalLight {
public:
    explicit DirectionalLight(const glm::vec3& direction) : direction(direction) {}

    glm::vec3 direction; // from the scene toward the light; light travels along its negation
};
