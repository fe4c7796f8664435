#pragma once
// One segment of a Catmull-Rom spline with non-uniform knots, in the Barry-Goldman pyramid
// form. The knot spacing is the distance between consecutive control points raised to
// `alpha`: 0 uniform, 0.5 centripetal, 1 chordal.

#include <glm/glm.hpp>

// The knot after `t`: t + |b - a|^alpha (a step of 1 for alpha 0, coincident points included).
float get_t(float alpha, float t, glm::vec3 a, glm::vec3 b);

// The point at `u` on the segment from p1 (u = 0) to p2 (u = 1); p0 and p3 shape the tangents.
// u outside 0..1 extrapolates the same polynomial. Coincident consecutive control points (a
// zero knot interval) are sound: the span between them is that single point.
glm::vec3 catmul(float alpha, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, float u);
