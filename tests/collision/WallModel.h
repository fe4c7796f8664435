#pragma once
// A large collidable model for tests and benchmarks: the scene's wall (Resources/Wall.obj, a
// sheet 8 by 5) tessellated into as many triangles as asked for, written as an OBJ file with
// its material library, Wall.mtl, beside it. The memory benchmark writes it on request
// (kelvane_memory_bench --write-wall PATH TRIANGLES).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

// The wall sheet: `columns` by `rows` quads over 8 by 5 in the plane z = 0, two triangles
// each, with shared positions and texture coordinates and one normal, as the scene's wall.
struct WallGrid {
    long columns;
    long rows;
    long triangles() const { return 2 * columns * rows; }
};

// Square cells, at least `triangles` in all.
inline WallGrid gridFor(long triangles)
{
    const long quads = std::max(1L, (triangles + 1) / 2);
    const long rows = std::max(1L, std::lround(std::sqrt(static_cast<double>(quads) * 5.0 / 8.0)));
    return {(quads + rows - 1) / rows, rows};
}

inline bool writeWall(const std::string& path, long triangles)
{
    const WallGrid grid = gridFor(triangles);
    std::ofstream obj(path);
    obj << "# A wall panel 8 by 5 in " << grid.triangles() << " triangles, generated for Kelvane's tests and benchmarks.\n"
        << "mtllib Wall.mtl\no Wall\n";
    char line[256];
    for (long j = 0; j <= grid.rows; ++j)
        for (long i = 0; i <= grid.columns; ++i) {
            std::snprintf(line, sizeof line, "v %.6f %.6f 0\n", -4.0 + 8.0 * double(i) / double(grid.columns),
                          5.0 * double(j) / double(grid.rows));
            obj << line;
        }
    for (long j = 0; j <= grid.rows; ++j)
        for (long i = 0; i <= grid.columns; ++i) {
            std::snprintf(line, sizeof line, "vt %.6f %.6f\n", double(i) / double(grid.columns), 1.0 - double(j) / double(grid.rows));
            obj << line;
        }
    obj << "vn 0 0 1\nusemtl facade\ns 1\n";
    const auto corner = [&](long i, long j) { return j * (grid.columns + 1) + i + 1; };
    for (long j = 0; j < grid.rows; ++j)
        for (long i = 0; i < grid.columns; ++i) {
            const long a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
            std::snprintf(line, sizeof line, "f %ld/%ld/1 %ld/%ld/1 %ld/%ld/1 %ld/%ld/1\n", a, a, b, b, c, c, d, d);
            obj << line;
        }
    const std::string directory = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    std::ofstream mtl(directory + "/Wall.mtl");
    mtl << "newmtl facade\nKa 0.05 0.05 0.05\nKd 0.8 0.8 0.8\nKs 0.8 0.8 0.8\nNs 32\nd 1.0\nillum 2\n"
        << "map_Kd Facade001_2K_Color.png\nmap_Bump Facade001_2K_Normal.jpg\n";
    return static_cast<bool>(obj) && static_cast<bool>(mtl);
}

