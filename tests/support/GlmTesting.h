/*
 * Makes failed checks on glm values show the numbers involved. The PrintTo overloads sit in
 * namespace glm, where GoogleTest finds them by argument-dependent lookup; show turns their output
 * into a string, which the vector near puts in its failure message, and the matrix near applies
 * that one column by column.
 */
#pragma once
// Readable failure output, tolerance and finiteness checks for glm values in the tests.

#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace glm {

// Nine significant digits are enough to tell any two different floats apart.
inline void PrintTo(const vec3& v, std::ostream* os)
{
    *os << std::setprecision(9) << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline void PrintTo(const vec4& v, std::ostream* os)
{
    *os << std::setprecision(9) << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}

inline void PrintTo(const quat& q, std::ostream* os)
{
    *os << std::setprecision(9) << "quat(w " << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ")";
}

} // namespace glm

namespace glmtest {

template <typename T>
std::string show(const T& value)
{
    std::ostringstream out;
    glm::PrintTo(value, &out);
    return out.str();
}

// The negated <= makes a NaN component fail, since comparisons with NaN are false. Equal
// infinities fail too, as their difference is NaN.
template <int N>
::testing::AssertionResult near(const glm::vec<N, float>& actual, const glm::vec<N, float>& expected, float tolerance)
{
    for (int i = 0; i < N; ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << show(actual) << " differs from " << show(expected) << " by more than " << tolerance;
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near(const glm::mat4& actual, const glm::mat4& expected, float tolerance)
{
    for (int column = 0; column < 4; ++column) {
        ::testing::AssertionResult result = near(actual[column], expected[column], tolerance);
        // Stops at the first column that differs and puts its index before the vector's message.
        if (!result)
            return ::testing::AssertionFailure() << "column " << column << ": " << result.message();
    }
    return ::testing::AssertionSuccess();
}

inline bool finite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool finite(const glm::mat4& m)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            if (!std::isfinite(m[column][row]))
                return false;
    return true;
}

} // namespace glmtest
