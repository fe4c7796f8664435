/*
 * Turns and shifts `matrix` in its local frame, leaving `origin` untouched.
 */
#include "movement/Transform.h"

#include <glm/gtc/matrix_transform.hpp>

void Transform::translate(glm::vec3 offset)
{
    matrix = glm::translate(matrix, offset);
}

void Transform::rotate(float degrees, glm::vec3 axis)
{
    matrix = glm::rotate(matrix, glm::radians(degrees), axis);
}

void Transform::set_rotation_from_quat(glm::quat rotation)
{
    // mat4_cast returns a zero translation column, so the accumulated drift is saved first.
    const glm::vec4 fourth = matrix[3];
    matrix = glm::mat4_cast(rotation);
    matrix[3] = fourth;
}
