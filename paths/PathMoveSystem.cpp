#include "paths/PathMoveSystem.h"

#include <cmath>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include "movement/Transform.h"
#include "paths/CatmullRom.h"
#include "paths/PathMove.h"

namespace {

constexpr double minSpeed = 0.0;
constexpr double maxSpeed = 10.0; // units per second
constexpr float chordal = 1.0f;   // knot exponent: knots spaced by the distance between points
constexpr float minViewLength = 1e-3f;
// Half-angle (radians) below which a control point's offset from its view is no turn at
// all: about 1e-4 degrees, far below anything visible.
constexpr float zeroTurn = 1e-6f;

// A path the tick can walk without reading past a list: two points or more, a view for each
// point and a distance for each segment. (A segment index outside the path is put back on
// the first segment by advance.)
bool isWalkable(const PathMove& move)
{
    const size_t n = move.path.points.size();
    return n >= 2 && move.views.views.size() >= n && move.path.distances.size() >= n - 1;
}

float chordOf(const PathMove& move, int segment)
{
    return move.path.distances[static_cast<size_t>(segment)];
}

// Advances speed and progress by one frame and changes segment at most once.
void advance(PathMove& move, float deltaTime)
{
    const int segments = static_cast<int>(move.path.points.size()) - 1;
    if (move.current_index < 0 || move.current_index >= segments)
        move.current_index = 0;

    move.speed += static_cast<float>(move.speed_change) * deltaTime;
    move.speed = glm::clamp(move.speed, minSpeed, maxSpeed);

    // The step is measured against the chord being travelled. A segment between two equal
    // points has no length: it is passed over in one step of any positive length, and since
    // passing it costs none of the step, the step itself is carried on into the next
    // segment. Nothing ever divides by zero.
    const float step = static_cast<float>(move.speed * deltaTime);
    const float chord = chordOf(move, move.current_index);
    if (chord > 0.0f)
        move.progress += step / chord;
    else if (step > 0.0f)
        move.progress += 1.0f;

    // The leftover is carried over unscaled; after the last segment travel starts again at
    // the first point (there is no segment from the last point back to the first).
    if (move.progress >= 1.0f) {
        move.progress = static_cast<float>(static_cast<double>(move.progress) - 1.0);
        if (++move.current_index >= segments)
            move.current_index = 0;
        // The step carried on from a zero-length segment. Into another zero-length one there
        // is nothing to measure it against; the next tick passes that one over in turn.
        const float next = chordOf(move, move.current_index);
        if (chord == 0.0f && next > 0.0f)
            move.progress += step / next;
    }
}

// The inner control point of the views' spline at `cur`, by the dependency's formula:
// exp((log(next cur^-1) + log(prev cur^-1)) / -4) cur. Where the summed logarithm vanishes
// (three views evenly spaced along one arc, as the scene's path starts, or three equal
// views) the control point is the view itself. The dependency's exponential gives the zero
// quaternion, not the identity, for a zero angle, and the spline would then blend towards
// nothing: the turn comes out wrong, however the result is renormalised afterwards.
glm::quat intermediate(const glm::quat& prev, const glm::quat& cur, const glm::quat& next)
{
    const glm::quat inverse = glm::inverse(cur);
    const glm::quat sum = (glm::log(next * inverse) + glm::log(prev * inverse)) / -4.0f;
    if (glm::length(glm::vec3(sum.x, sum.y, sum.z)) < zeroTurn)
        return cur;
    return glm::exp(sum) * cur;
}

// A guard against real numerical drift. The spline's result is of unit length to rounding,
// and this changes nothing, unless two of the quaternions it blends are nearly opposite.
// That comes with views more than half a turn apart (quaternions with a negative dot
// product, as recorded after most of a circle of mouse look): they are blended the long way
// round, and as they near a full turn apart the blend divides by the sine of the angle
// between them, which goes to zero, so its result drifts off unit length (which would scale
// the camera's matrix) or shrinks to nothing. Unit length is restored; with no usable
// direction left, the nearer of the segment's two views stands in.
glm::quat unitView(const glm::quat& blended, const glm::quat& q1, const glm::quat& q2, float u)
{
    const float length = glm::length(blended);
    if (std::isfinite(length) && length > minViewLength)
        return blended / length;
    return u < 0.5f ? q1 : q2;
}

} // namespace

void PathMoveSystem::configure(ECS::World* world)
{
    configuredWorld = world;
    world->subscribe<InputEvent>(this);
}

void PathMoveSystem::unconfigure(ECS::World* world)
{
    world->unsubscribeAll(static_cast<ECS::EventSubscriber<InputEvent>*>(this));
}

void PathMoveSystem::receive(ECS::World* world, const InputEvent& event)
{
    int change = 0;
    if (event.key == GLFW_KEY_W)
        change = 1;
    else if (event.key == GLFW_KEY_S)
        change = -1;
    else
        return;
    if (event.action == GLFW_RELEASE)
        change = -change;
    else if (event.action != GLFW_PRESS)
        return;

    // Counted in both modes, so a W held across the switch into path mode keeps accelerating.
    world->each<PathMove>(
        [&](ECS::Entity*, ECS::ComponentHandle<PathMove> move) { move->speed_change += change; });
}

void PathMoveSystem::tick(ECS::World* world, float deltaTime)
{
    world->each<Transform, PathMove>(
        [&](ECS::Entity*, ECS::ComponentHandle<Transform> transform, ECS::ComponentHandle<PathMove> move) {
            // An unusable path leaves the entity where it is.
            if (!move->is_active || !isWalkable(*move.get()))
                return;
            advance(*move.get(), deltaTime);

            const std::vector<glm::vec3>& points = move->path.points;
            const std::vector<glm::quat>& views = move->views.views;
            const size_t last = points.size() - 1;
            const size_t i = static_cast<size_t>(move->current_index);
            const float u = move->progress;

            // Position. Beyond the path's ends the missing neighbours are phantom points: one
            // chord before the start, twice the last chord past the end.
            const glm::vec3 p1 = points[i];
            const glm::vec3 p2 = points[i + 1];
            const glm::vec3 p0 = i == 0 ? p1 + (p1 - p2) : points[i - 1];
            const glm::vec3 p3 = i + 1 == last ? p2 + 2.0f * (p2 - p1) : points[i + 2];
            transform->set_origin(catmul(chordal, p0, p1, p2, p3, u));

            // Orientation, with the missing neighbours extrapolated the same way along the
            // normalised blend of the segment's two views.
            const glm::quat q1 = views[i];
            const glm::quat q2 = views[i + 1];
            const glm::quat q0 = i == 0 ? glm::fastMix(q1, q2, -1.0f) : views[i - 1];
            const glm::quat q3 = i + 1 == last ? glm::fastMix(q1, q2, 2.0f) : views[i + 2];
            const glm::quat s1 = intermediate(q0, q1, q2);
            const glm::quat s2 = intermediate(q1, q2, q3);
            const glm::quat view = unitView(glm::squad(q1, q2, s1, s2, u), q1, q2, u);
            transform->set_rotation_from_quat(view);
        });
}
