#pragma once
// Where an entity is and how it is turned.
//
// Placement rule, shared by the renderer, the camera and the collision system: an entity's
// world matrix is `matrix` with `origin` added to its fourth column, so a point p lands at
// matrix * p + origin. Only translate() writes the fourth column of `matrix` (the sine
// animation's drift accumulates there), so for every other entity this is simply `matrix`
// with the fourth column replaced by (origin, 1).

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

class Transform {
public:
    Transform() : matrix(1.0f), origin(0.0f) {}

    // Offset in the matrix's own frame; accumulates in the fourth column.
    void translate(glm::vec3 offset);
    // Rotation about `axis` in the local frame (post-multiplied); the fourth column stays.
    void rotate(float degrees, glm::vec3 axis);
    void set_origin(glm::vec3 position) { origin = position; }
    void add_to_origin(glm::vec3 offset) { origin += offset; }
    // Replaces the orientation (and any scale) by `rotation`; the fourth column survives.
    void set_rotation_from_quat(glm::quat rotation);
    glm::vec3 get_origin() const { return origin; }

    // The world matrix of the placement rule; see placement() for the same rule on copies.
    glm::mat4 world_matrix() const { return placement(matrix, origin); }
    static glm::mat4 placement(const glm::mat4& matrix, glm::vec3 origin)
    {
        glm::mat4 placed = matrix;
        placed[3] = glm::vec4(glm::vec3(matrix[3]) + origin, 1.0f);
        return placed;
    }

    glm::mat4 matrix;
    glm::vec3 origin; // world space
};
