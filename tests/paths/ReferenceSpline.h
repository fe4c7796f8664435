#pragma once
// An independent double-precision evaluation of one Catmull-Rom segment, straight from the
// Barry-Goldman pyramid, as the oracle for the single-precision curve and the path follower.

#include <cmath>

#include <glm/glm.hpp>

namespace reference {

inline double knot(double alpha, double t, glm::dvec3 a, glm::dvec3 b)
{
    return t + std::pow(glm::dot(b - a, b - a), 0.5 * alpha);
}

inline glm::vec3 catmul(double alpha, glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2, glm::dvec3 p3, double u)
{
    const double t0 = 0.0;
    const double t1 = knot(alpha, t0, p0, p1);
    const double t2 = knot(alpha, t1, p1, p2);
    const double t3 = knot(alpha, t2, p2, p3);
    const double t = (t2 - t1) * u + t1;
    const glm::dvec3 a1 = (t1 - t) / (t1 - t0) * p0 + (t - t0) / (t1 - t0) * p1;
    const glm::dvec3 a2 = (t2 - t) / (t2 - t1) * p1 + (t - t1) / (t2 - t1) * p2;
    const glm::dvec3 a3 = (t3 - t) / (t3 - t2) * p2 + (t - t2) / (t3 - t2) * p3;
    const glm::dvec3 b1 = (t2 - t) / (t2 - t0) * a1 + (t - t0) / (t2 - t0) * a2;
    const glm::dvec3 b2 = (t3 - t) / (t3 - t1) * a2 + (t - t1) / (t3 - t1) * a3;
    return glm::vec3((t2 - t) / (t2 - t1) * b1 + (t - t1) / (t2 - t1) * b2);
}

} // namespace reference
