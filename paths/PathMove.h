#pragma once
// A camera path: control points, one view orientation per point, and the state of travel
// along them (driven by PathMoveSystem, recorded into by InteractivePathSystem).

#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

class PathMove {
public:
    class Path {
    public:
        Path(std::vector<glm::vec3> points);

        // Extends the path at its end. On an empty path the point becomes the first one and
        // no distance is recorded.
        void add_point(glm::vec3 point);

        std::vector<glm::vec3> points; // world space, in travel order
        std::vector<float> distances;  // distances[i] = distance(points[i], points[i + 1])
    };

    class Views {
    public:
        Views(std::vector<glm::quat> views) : views(std::move(views)) {}

        void add_view(glm::quat view) { views.push_back(view); }

        std::vector<glm::quat> views; // the orientation wanted at each point, index for index
    };

    PathMove(double speed, Path path, Views views)
        : speed(speed), path(std::move(path)), views(std::move(views))
    {
    }

    bool is_active = false;   // followed only while true; toggled by the P key
    double speed;             // units per second along the chords; 0..10 after a tick
    float progress = 0.0f;    // fraction of the current segment travelled
    int current_index = 0;    // the segment runs from points[current_index] to the next point
    int speed_change = 0;     // held acceleration keys: +1 per W, -1 per S
    Path path;
    Views views;
};
