#include "collision/Geometry.h"

#include <algorithm>
#include <utility>

Point::Point(Vector position, std::list<Triangle*> triangles) : position(position)
{
    owned = std::make_unique<Triangle*[]>(triangles.size());
    std::copy(triangles.begin(), triangles.end(), owned.get());
    this->triangles = TriangleView(owned.get(), triangles.size());
}

Point::Point(const Point& other) : position(other.position), triangles(other.triangles)
{
    if (other.owned)
        keep_copy(other.triangles);
}

Point& Point::operator=(const Point& other)
{
    if (this != &other) {
        Point copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Point::Point(Point&& other) noexcept
    : position(other.position), triangles(other.triangles), owned(std::move(other.owned))
{
    if (owned)
        other.triangles = TriangleView(); // what it viewed is this point's now
}

Point& Point::operator=(Point&& other) noexcept
{
    if (this != &other) {
        position = other.position;
        triangles = other.triangles;
        owned = std::move(other.owned);
        if (owned)
            other.triangles = TriangleView();
    }
    return *this;
}

void Point::keep_copy(const TriangleView& entries)
{
    owned = std::make_unique<Triangle*[]>(entries.size());
    std::copy(entries.begin(), entries.end(), owned.get());
    triangles = TriangleView(owned.get(), entries.size());
}

namespace {

// The steps of the test up to t, for a triangle given by its first corner and the edges from
// it to the second and the third: false when the ray is parallel to the plane or passes
// outside the triangle, else the plane's t, which may lie at or behind the origin. Each pair
// of tests is joined with `|`, one branch where `||` takes two: on triangles facing every way
// the sign of u is a coin toss, and a mispredicted branch costs more than the second
// comparison.
bool intersectsPlaneWithin(const Ray& ray, const Vector& p1, const Vector& e1, const Vector& e2, float& t)
{
    const Vector h = ray.direction.cross(e2);
    const float a = e1.dot(h);
    if ((a > -Ray::EPSILON) & (a < Ray::EPSILON))
        return false;

    const float f = 1.0f / a;
    const Vector s = ray.origin - p1;
    const float u = f * s.dot(h);
    if ((u < 0.0f) | (u > 1.0f))
        return false;

    const Vector q = s.cross(e1);
    const float v = f * ray.direction.dot(q);
    if ((v < 0.0f) | (u + v > 1.0f))
        return false;

    t = f * e2.dot(q);
    return true;
}

} // namespace

// Partner: TriangleBVH::test_packet, four at once; KDTreeQuery.NearestHitEqualsBruteForceOverAGeneratedScene holds them alike.
bool Ray::intersects_triangle(const Triangle* triangle, Vector& hit, float& t) const
{
    const Vector e1 = triangle->p2 - triangle->p1;
    const Vector e2 = triangle->p3 - triangle->p1;
    float candidate;
    if (!intersectsPlaneWithin(*this, triangle->p1, e1, e2, candidate))
        return false;

    // A triangle with a repeated corner (or exactly collinear ones) has no plane, and `a` is 0
    // for it in exact arithmetic; rounding can leave `a` above EPSILON once the coordinates
    // need more than 24 bits, and then u, v and t are noise: a "hit" somewhere along the ray,
    // off the triangle. Checked last, as only candidates get this far.
    if (!has_area(e1, e2))
        return false;

    t = candidate;
    if (t > EPSILON) {
        hit = origin + direction * t;
        return true;
    }
    return false;
}

bool Ray::has_area(const Vector& e1, const Vector& e2)
{
    const Vector normal = e1.cross(e2);
    return normal[0] != 0.0f || normal[1] != 0.0f || normal[2] != 0.0f;
}
