#pragma once
// Independent double-precision oracles for the path follower: one Catmull-Rom segment,
// straight from the Barry-Goldman pyramid, and the spherical quadrangle spline of the views,
// straight from its textbook formulas (nothing here calls the library's quaternion
// exponential, logarithm, blends or intermediate control points).

#include <cmath>
#include <cstddef>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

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

// ---- Views --------------------------------------------------------------------------------

// Logarithm of a unit quaternion: the pure quaternion (0, axis * half angle).
inline glm::dquat log(const glm::dquat& q)
{
    const glm::dvec3 v(q.x, q.y, q.z);
    const double s = glm::length(v);
    if (s == 0.0)
        return glm::dquat(0.0, 0.0, 0.0, 0.0);
    const glm::dvec3 l = v * (std::atan2(s, q.w) / s);
    return glm::dquat(0.0, l.x, l.y, l.z);
}

// Exponential of a pure quaternion; of the zero quaternion it is the identity.
inline glm::dquat exp(const glm::dquat& q)
{
    const glm::dvec3 v(q.x, q.y, q.z);
    const double angle = glm::length(v);
    if (angle == 0.0)
        return glm::dquat(1.0, 0.0, 0.0, 0.0);
    const glm::dvec3 s = v * (std::sin(angle) / angle);
    return glm::dquat(std::cos(angle), s.x, s.y, s.z);
}

// The great-arc blend as a power, a (a^-1 b)^h, with no shortest-path sign flip: the same
// arc as the sine formula for unit quaternions, written the other way.
inline glm::dquat slerp(const glm::dquat& a, const glm::dquat& b, double h)
{
    return a * reference::exp(h * reference::log(glm::conjugate(a) * b));
}

// Shoemake's inner control point of cur between prev and next.
inline glm::dquat intermediate(const glm::dquat& prev, const glm::dquat& cur, const glm::dquat& next)
{
    const glm::dquat inverse = glm::conjugate(cur);
    return cur * reference::exp(-0.25 * (reference::log(inverse * next) + reference::log(inverse * prev)));
}

inline glm::dquat squad(const glm::dquat& q1, const glm::dquat& q2, const glm::dquat& s1, const glm::dquat& s2,
                        double h)
{
    return slerp(slerp(q1, q2, h), slerp(s1, s2, h), 2.0 * h * (1.0 - h));
}

// Normalised linear blend, extrapolating for a outside 0 ... 1.
inline glm::dquat linearBlend(const glm::dquat& q1, const glm::dquat& q2, double a)
{
    return glm::normalize((1.0 - a) * q1 + a * q2);
}

// The view on segment i of a path at progress u: the neighbours of the first and last
// segments extrapolated along the segment's own linear blend.
inline glm::dquat view(const std::vector<glm::quat>& views, size_t i, double u)
{
    const size_t last = views.size() - 1;
    const glm::dquat q1(views[i]), q2(views[i + 1]);
    const glm::dquat q0 = i == 0 ? linearBlend(q1, q2, -1.0) : glm::dquat(views[i - 1]);
    const glm::dquat q3 = i + 1 == last ? linearBlend(q1, q2, 2.0) : glm::dquat(views[i + 2]);
    return squad(q1, q2, intermediate(q0, q1, q2), intermediate(q1, q2, q3), u);
}

// The angle between two rotations in degrees, from the Frobenius distance of their matrices
// (2 sqrt 2 sin(angle / 2)), which stays accurate for small angles where the trace loses it.
inline double degreesBetween(const glm::dmat3& a, const glm::dmat3& b)
{
    double squared = 0.0;
    for (int column = 0; column < 3; ++column) {
        const glm::dvec3 d = a[column] - b[column];
        squared += glm::dot(d, d);
    }
    const double half = std::sqrt(squared) / (2.0 * std::sqrt(2.0));
    return glm::degrees(2.0 * std::asin(std::fmin(half, 1.0)));
}

} // namespace reference
