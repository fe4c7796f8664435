#pragma once
// A large collidable model for tests and benchmarks: the scene's wall (Resources/Wall.obj, a
// sheet 8 by 5) tessellated into a grid of quads, written as an OBJ file, with its material
// library, Wall.mtl, beside it when asked. The memory benchmark writes it on request
// (kelvane_memory_bench --write-wall PATH TRIANGLES); kelvane_wall_model (WallModelTool.cpp)
// writes the one the end-to-end big-wall run reads.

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

// How the numbers and lines are written. `plain` leaves out the first line, a comment saying
// what the file is, and the smoothing group after the material; with fewer decimals the file
// is smaller and the wall the same.
struct WallText {
    int decimals = 6; // of positions and texture coordinates
    bool plain = false;
};

inline bool writeWallModel(const std::string& path, WallGrid grid, WallText text = {})
{
    std::ofstream obj(path);
    if (!text.plain)
        obj << "# A wall panel 8 by 5 in " << grid.triangles() << " triangles, generated for Kelvane's tests and benchmarks.\n";
    obj << "mtllib Wall.mtl\no Wall\n";
    const int d = text.decimals;
    char line[256];
    for (long j = 0; j <= grid.rows; ++j)
        for (long i = 0; i <= grid.columns; ++i) {
            std::snprintf(line, sizeof line, "v %.*f %.*f 0\n", d, -4.0 + 8.0 * double(i) / double(grid.columns), d,
                          5.0 * double(j) / double(grid.rows));
            obj << line;
        }
    for (long j = 0; j <= grid.rows; ++j)
        for (long i = 0; i <= grid.columns; ++i) {
            std::snprintf(line, sizeof line, "vt %.*f %.*f\n", d, double(i) / double(grid.columns), d,
                          1.0 - double(j) / double(grid.rows));
            obj << line;
        }
    obj << (text.plain ? "vn 0 0 1\nusemtl facade\n" : "vn 0 0 1\nusemtl facade\ns 1\n");
    const auto corner = [&](long i, long j) { return j * (grid.columns + 1) + i + 1; };
    for (long j = 0; j < grid.rows; ++j)
        for (long i = 0; i < grid.columns; ++i) {
            const long a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), e = corner(i, j + 1);
            std::snprintf(line, sizeof line, "f %ld/%ld/1 %ld/%ld/1 %ld/%ld/1 %ld/%ld/1\n", a, a, b, b, c, c, e, e);
            obj << line;
        }
    obj.close();
    return static_cast<bool>(obj);
}

// Wall.mtl in the directory of the model at `modelPath`.
inline bool writeWallLibrary(const std::string& modelPath)
{
    const std::string directory = modelPath.find('/') == std::string::npos ? "." : modelPath.substr(0, modelPath.rfind('/'));
    std::ofstream mtl(directory + "/Wall.mtl");
    mtl << "newmtl facade\nKa 0.05 0.05 0.05\nKd 0.8 0.8 0.8\nKs 0.8 0.8 0.8\nNs 32\nd 1.0\nillum 2\n"
        << "map_Kd Facade001_2K_Color.png\nmap_Bump Facade001_2K_Normal.jpg\n";
    mtl.close();
    return static_cast<bool>(mtl);
}

// The model of at least `triangles` triangles in square cells, with its material library.
inline bool writeWall(const std::string& path, long triangles)
{
    const bool model = writeWallModel(path, gridFor(triangles));
    const bool library = writeWallLibrary(path);
    return model && library;
}
