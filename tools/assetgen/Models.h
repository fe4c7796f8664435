#pragma once
// The scene's models, in the coordinates of their own files. Where each one is placed is fixed
// by the scene (walls at z = -2 and -10 and, turned 90 degrees about +Y, at x = +-4; the
// monkey at (0, 2, -6); the bench at (8, 0, 0) turned -90 degrees about +Y; the ring at
// (-5, 2, 0)), and the shapes are made to fit those places.

#include "tools/assetgen/ObjModel.h"

namespace assetgen {

// A wall panel 8 wide (x from -4 to 4) and 5 high (y from 0 to 5), a thin slab centred on the
// plane z = 0 so that both of its sides have their own outward normals: the four placed walls
// are seen from outside and from inside the room. Quadrilateral faces.
ObjModel makeWall();
// The ground: 40 by 40 at y = 0, one quad, the texture repeated every 5 units.
ObjModel makeGround();
// A park bench about 2 long (x), facing +z, standing on y = 0: seat slats, a tilted back, legs
// and armrests. The armrests' caps are convex polygons of eleven corners.
ObjModel makeBench();
// A torus standing in the plane z = 0: ring radius 0.8, tube radius 0.16.
ObjModel makeRing();
// A UV sphere of radius 0.1, the marker of the view-ray hit.
ObjModel makeSphere();

// The monkey head, facing +z, centred on the origin, polygonised with cells of the given size.
ObjModel makeMonkey(const std::string& name, float cellSize);

}  // namespace assetgen
