#pragma once
// The collision subsystem's own three-component vector, kept apart from glm so that the
// kd-tree and its point map depend on nothing but this header.

class Vector {
public:
    Vector() : coords{0.0f, 0.0f, 0.0f} {}
    Vector(float x, float y, float z) : coords{x, y, z} {}

    float operator[](int i) const { return coords[i]; }
    float& operator[](int i) { return coords[i]; }

    Vector operator+(const Vector& o) const { return {coords[0] + o[0], coords[1] + o[1], coords[2] + o[2]}; }
    Vector operator-(const Vector& o) const { return {coords[0] - o[0], coords[1] - o[1], coords[2] - o[2]}; }
    Vector operator*(float f) const { return {coords[0] * f, coords[1] * f, coords[2] * f}; }

    // Strict order by z, then y, then x, with exact comparisons: the key order of the
    // collision system's point map.
    bool operator<(const Vector& o) const
    {
        if (coords[2] != o[2])
            return coords[2] < o[2];
        if (coords[1] != o[1])
            return coords[1] < o[1];
        return coords[0] < o[0];
    }

    Vector cross(const Vector& o) const
    {
        return {coords[1] * o[2] - coords[2] * o[1], coords[2] * o[0] - coords[0] * o[2],
                coords[0] * o[1] - coords[1] * o[0]};
    }
    float dot(const Vector& o) const { return coords[0] * o[0] + coords[1] * o[1] + coords[2] * o[2]; }

    float coords[3];
};
