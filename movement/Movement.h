#pragma once
// Keyboard-driven motion state of an entity.

#include <glm/glm.hpp>

class Movement {
public:
    explicit Movement(glm::vec3 speed) : speed(speed), direction(0), is_active(true) {}

    glm::vec3 speed;      // units per second along local x (right), y (up), z (backward)
    glm::ivec3 direction; // held keys per axis: x +1 right / -1 left, z -1 forward / +1 back
    bool is_active;       // applied only while true; off while the camera follows its path
};
