#pragma once
// Parameters of an oscillating drift (driven by SineAnimationSystem).

#include <glm/glm.hpp>

class SineAnimation {
public:
    SineAnimation(const glm::vec3& amplitude, float frequency) : amplitude(amplitude), frequency(frequency) {}

    glm::vec3 amplitude; // peak velocity, units per second along the axes of the entity's matrix
    float frequency;     // radians per second
};
