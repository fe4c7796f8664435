#pragma once
// The triangulation behind objl::Loader::VertexTriangluation, for the reader's own use: it cuts
// a face held anywhere in a vertex list without copying it into a list of its own.
//
// A face is cut in its own plane (see planar::FacePlane). A convex face becomes a fan around its
// last corner; any other simple polygon is cut by ear clipping (or, where that would search too
// long, by a sweep into monotone pieces) into n - 2 triangles that cover exactly the polygon.
// Every triangle lists its corners in ascending order, which for three corners of a polygon is a
// rotation of the polygon's own order: the triangles wind as the face does. What other faces
// give is said at triangulate() and at the top of Triangulation.cpp.

#include <cstddef>
#include <vector>

#include "model/FaceAssembly.h"

namespace objl {

// Appends three indices per triangle, relative to `face`, for the n vertices there.
void triangulate(const Vertex* face, size_t n, std::vector<unsigned int>& out);

// The two triangles triangulate() cuts a face of four corners into, relative to the face: along
// the diagonal from the second to the fourth corner (0, 1, 3 and 1, 2, 3), unless the face is
// concave or straight at its first or third corner, where that diagonal runs outside it or
// along its edges (then 0, 1, 2 and 0, 2, 3).
void cutQuad(const Vertex* face, unsigned int (&corners)[6]);

} // namespace objl
