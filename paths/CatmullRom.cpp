#include "paths/CatmullRom.h"

#include <cmath>

namespace {

// Linear interpolation between a at knot ta and b at knot tb, evaluated at t.
//
// Written as a + w * (b - a) rather than (1 - w) * a + w * b: when two control points nearly
// coincide the knot interval is tiny and w becomes huge, and only the difference form keeps
// the product bounded (w * |b - a| stays about |t - ta| for chordal knots) instead of
// cancelling two huge terms. An interval of zero means a and b are the same point.
glm::vec3 blend(glm::vec3 a, glm::vec3 b, float ta, float tb, float t)
{
    const float span = tb - ta;
    if (!(span > 0.0f))
        return a;
    return a + ((t - ta) / span) * (b - a);
}

} // namespace

float get_t(float alpha, float t, glm::vec3 a, glm::vec3 b)
{
    const glm::vec3 d = b - a;
    const float squaredLength = (d.x * d.x + d.y * d.y) + d.z * d.z;
    // The path follower's chordal knots take the square root, far cheaper than a power.
    if (alpha == 1.0f)
        return t + std::sqrt(squaredLength);
    return t + std::pow(squaredLength, 0.5f * alpha);
}

glm::vec3 catmul(float alpha, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, float u)
{
    // Knots; t0 is always 0, so the segment's place in a longer path does not matter.
    const float t0 = 0.0f;
    const float t1 = get_t(alpha, t0, p0, p1);
    const float t2 = get_t(alpha, t1, p1, p2);
    const float t3 = get_t(alpha, t2, p2, p3);

    // The segment parameter mapped into the middle span's knots.
    const float t = (t2 - t1) * u + t1;

    // First level: the three spans between consecutive control points.
    const glm::vec3 a1 = blend(p0, p1, t0, t1, t);
    const glm::vec3 a2 = blend(p1, p2, t1, t2, t);
    const glm::vec3 a3 = blend(p2, p3, t2, t3, t);

    // Second level over two spans each, then the result over the middle span.
    const glm::vec3 b1 = blend(a1, a2, t0, t2, t);
    const glm::vec3 b2 = blend(a2, a3, t1, t3, t);
    return blend(b1, b2, t1, t2, t);
}
