#pragma once
// The ear clipping behind objl::Loader::VertexTriangluation, for the reader's own use: it cuts
// a face held anywhere in a vertex list without copying it into a list of its own.

#include <cstddef>
#include <vector>

#include "model/FaceAssembly.h"

namespace objl {

// Appends three indices per triangle, relative to `face`, for the n vertices there.
void triangulate(const Vertex* face, size_t n, std::vector<unsigned int>& out);

} // namespace objl
