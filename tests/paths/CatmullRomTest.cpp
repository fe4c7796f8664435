// The Catmull-Rom segment: knot steps, interpolation of the control points, agreement with a
// double-precision oracle, and coincident control points.

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include "paths/CatmullRom.h"
#include "tests/support/GlmTesting.h"
#include "tests/paths/ReferenceSpline.h"

namespace {

using glmtest::near;

// Checks the knot function get_t first, then the segment function catmul that is evaluated over
// four control points. The curve runs from the second point at u = 0 to the third at u = 1, while
// the outer two shape it. Random, shifted and nearly coincident inputs are compared with a
// reference or with a shifted copy of the result. Coincident inputs, where knot intervals can
// vanish, are checked for finite and bounded results instead.
TEST(GetT, KnotStepIsTheDistanceRaisedToAlpha)
{
    // The result is t plus the distance raised to alpha. From (1, 1, 1) to (1, 4, 5) the distance
    // is 5, so a knot of 2.5 becomes 7.5. For equal points alpha 0 still steps by 1, as zero to
    // the power zero counts as 1, but alpha 1 leaves the knot where it was.
    const struct {
        const char* name;
        float alpha, t;
        glm::vec3 a, b;
        float expected;
    } cases[] = {
        {"chordal", 1.0f, 0.0f, {0, 0, 0}, {3, 4, 0}, 5.0f},
        {"centripetal", 0.5f, 0.0f, {0, 0, 0}, {3, 4, 0}, std::sqrt(5.0f)},
        {"uniform", 0.0f, 0.0f, {0, 0, 0}, {3, 4, 0}, 1.0f},
        {"added to the knot before", 1.0f, 2.5f, {1, 1, 1}, {1, 4, 5}, 7.5f},
        {"uniform step between coincident points", 0.0f, 2.0f, {1, 2, 3}, {1, 2, 3}, 3.0f},
        {"chordal step between coincident points", 1.0f, 2.0f, {1, 2, 3}, {1, 2, 3}, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(get_t(c.alpha, c.t, c.a, c.b), c.expected, 1e-6f);
    }
}

// Seeded random control points with no two consecutive ones closer than 0.5.
struct Controls {
    glm::vec3 p0, p1, p2, p3;
};

// The fixed seed makes repeated calls return the same sets, so the alphas are compared on equal
// input. Sets that fail the distance check are drawn again as a whole until count is reached; a
// count of zero or less gives an empty list.
std::vector<Controls> randomControls(int count)
{
    std::mt19937 rng(12111);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    auto point = [&] { return glm::vec3(coordinate(rng), coordinate(rng), coordinate(rng)); };
    std::vector<Controls> result;
    while (static_cast<int>(result.size()) < count) {
        const Controls c{point(), point(), point(), point()};
        // Neighbours alone matter here because knot steps are taken between consecutive points; p0
        // and p2 may lie close together.
        if (glm::distance(c.p0, c.p1) > 0.5f && glm::distance(c.p1, c.p2) > 0.5f && glm::distance(c.p2, c.p3) > 0.5f)
            result.push_back(c);
    }
    return result;
}

TEST(Catmul, PassesThroughTheMiddlePointsAndAgreesWithTheOracle)
{
    for (float alpha : {0.0f, 0.5f, 1.0f}) {
        for (const Controls& c : randomControls(200)) {
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << " p0 " << glmtest::show(c.p0) << " p1 "
                                            << glmtest::show(c.p1) << " p2 " << glmtest::show(c.p2) << " p3 "
                                            << glmtest::show(c.p3));
            // ASSERT ends the test at the first bad set, which keeps one fault from being reported
            // hundreds of times.
            ASSERT_TRUE(near(catmul(alpha, c.p0, c.p1, c.p2, c.p3, 0.0f), c.p1, 1e-4f));
            ASSERT_TRUE(near(catmul(alpha, c.p0, c.p1, c.p2, c.p3, 1.0f), c.p2, 1e-4f));
            // 1.5 lies beyond the segment on purpose: the path follower can leave its progress
            // above 1 for a frame and evaluates the curve there.
            for (float u : {0.25f, 0.5f, 0.8f, 1.5f})
                ASSERT_TRUE(near(catmul(alpha, c.p0, c.p1, c.p2, c.p3, u),
                                 reference::catmul(alpha, c.p0, c.p1, c.p2, c.p3, u), 2e-3f))
                    << "u " << u;
        }
    }
}

TEST(Catmul, EquallySpacedCollinearPointsGiveTheMidpoint)
{
    for (float alpha : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "alpha " << alpha);
        // Equal spacing gives equal knot steps for any alpha, so by symmetry the middle is (1 + 2)
        // / 2 = 1.5.
        const glm::vec3 midpoint = catmul(alpha, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 0.5f);
        EXPECT_TRUE(near(midpoint, glm::vec3(1.5f, 0, 0), 1e-6f));
    }
}

TEST(Catmul, IndependentOfWhereTheSegmentLies)
{
    const glm::vec3 shift(250.0f, -40.0f, 75.0f);
    const glm::vec3 p0(0, 0, 0), p1(1, 2, 0), p2(3, 2, 1), p3(4, 0, 2);

    // The looser tolerance allows for coordinates near 250, where neighbouring floats are already
    // about 1.5e-5 apart.
    EXPECT_TRUE(near(catmul(1.0f, p0 + shift, p1 + shift, p2 + shift, p3 + shift, 0.3f),
                     catmul(1.0f, p0, p1, p2, p3, 0.3f) + shift, 1e-4f));
}

TEST(Catmul, NearlyCoincidentPointsStayAccurate)
{
    // One float step apart: the knot interval is tiny and its weights huge.
    const glm::vec3 p1(100.0f, 50.0f, -20.0f);
    // The offset is large enough to survive rounding at z = -20, so the two points stay distinct
    // and the first knot step is not zero.
    const glm::vec3 p0 = p1 + glm::vec3(0.0f, 0.0f, 1e-5f);
    const glm::vec3 p2(101.0f, 50.0f, -21.0f), p3(103.0f, 51.0f, -22.0f);

    for (float u : {0.1f, 0.5f, 0.9f}) {
        SCOPED_TRACE(testing::Message() << "u " << u);
        EXPECT_TRUE(near(catmul(1.0f, p0, p1, p2, p3, u), reference::catmul(1.0, p0, p1, p2, p3, u), 1e-4f));
    }
}

TEST(Catmul, CoincidentPointsGiveFinitePointsOnTheSegment)
{
    const glm::vec3 a(0, 2, 0), b(0, 2.5f, -1), c(3, 3, -3), d(4, 2, -4);
    const struct {
        const char* name;
        Controls controls;
    } cases[] = {
        {"first two equal", {a, a, b, c}},
        {"middle two equal", {a, b, b, c}},
        {"last two equal", {a, b, c, c}},
        {"first three equal", {a, a, a, b}},
        {"all equal", {d, d, d, d}},
    };
    // Alpha 0 is left out because its knots step by 1 even between equal points, so no interval
    // vanishes.
    for (float alpha : {0.5f, 1.0f}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << ", alpha " << alpha);
            const Controls& p = k.controls;
            EXPECT_TRUE(near(catmul(alpha, p.p0, p.p1, p.p2, p.p3, 0.0f), p.p1, 1e-5f));
            EXPECT_TRUE(near(catmul(alpha, p.p0, p.p1, p.p2, p.p3, 1.0f), p.p2, 1e-5f));
            // The box around the segment's ends, widened by 2 below, is a loose bound. For the
            // first row it lets y range from 0 to 4.5.
            const glm::vec3 low = glm::min(p.p1, p.p2), high = glm::max(p.p1, p.p2);
            for (float u : {0.25f, 0.5f, 0.75f}) {
                const glm::vec3 point = catmul(alpha, p.p0, p.p1, p.p2, p.p3, u);
                ASSERT_TRUE(glmtest::finite(point)) << "u " << u;
                // A segment between two equal points is that point.
                if (p.p1 == p.p2) {
                    // Three of the five rows come here: middle two, first three and all equal.
                    EXPECT_TRUE(near(point, p.p1, 1e-5f)) << "u " << u;
                } else {
                    EXPECT_TRUE(glm::all(glm::greaterThan(point, low - 2.0f)) &&
                                glm::all(glm::lessThan(point, high + 2.0f)))
                        << glmtest::show(point) << " at u " << u;
                }
            }
        }
    }
}

} // namespace
