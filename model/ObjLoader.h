#pragma once
// The Wavefront OBJ and MTL reader: turns a model file, and the material libraries it names,
// into plain records. It has no dependency on the graphics side; ObjMesh is its client.
//
// Every line of both formats is read through the tokenisers of objl::algorithm. The values of
// a line and the corners of a face are separated by runs of spaces and tabs, and whitespace at
// the end of a line (the carriage return of a CRLF file included) adds no value and no corner.
// Malformed lines (a value that is not a number, too few values, a face corner that names no
// element) are skipped, each with one console line naming the file and the 1-based line
// number, up to twenty per file; one more line then counts the rest. A skipped "v", "vt" or
// "vn" line keeps its number, and a face that names it is skipped too. The rest of the file is
// read as usual.
//
// A face corner that names a normal the file does not have is reported the same way, and its
// face is drawn with the generated normal (the right-hand-rule normal of its first three
// corners). A library that cannot be read, and a "usemtl" name that no library read defines,
// are reported once per file and name, in the same count. Names shown on the console (of
// meshes, materials and libraries) are cut after 256 bytes, with "..."; the records keep them
// whole.
//
// Lines are those of FileLines: a UTF-8 byte order mark is skipped, old-Mac files (CR line
// ends) are read line by line, and a backslash at a line's end joins the next line to it (line
// numbers count the lines of the file). A '#' after the fields of a "v", "vt", "vn", "f" (and
// of an MTL number or colour) line starts a comment; so does a '#' after a blank in an "mtllib"
// line. A library named again by the same model file is read again only if it is another file
// or has changed (see MaterialLibraries).
//
// Only regular files are read: a FIFO, a device or a directory is refused like a missing file.
// A file that changes while it is read is read up to where it ends while it is read.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/FaceAssembly.h"

namespace objl {

struct Material {
    std::string name;
    Vector3 Ka;  // ambient colour
    Vector3 Kd;  // diffuse colour
    Vector3 Ks;  // specular colour
    float Ns = 0.0f;  // specular exponent
    float Ni = 0.0f;  // optical density
    float d = 0.0f;   // dissolve
    int32_t illum = 0;
    // Texture maps: file names exactly as written in the library, not resolved.
    std::string map_Ka;
    std::string map_Kd;
    std::string map_Ks;
    std::string map_Ns;
    std::string map_d;
    std::string map_bump;
};

struct Mesh {
    Mesh() = default;
    Mesh(const std::vector<Vertex>& vertices, const std::vector<unsigned int>& indices)
        : Vertices(vertices), Indices(indices)
    {
    }

    std::string Name;
    std::vector<Vertex> Vertices;       // one per face corner, in file order
    std::vector<unsigned int> Indices;  // three per triangle, into Vertices
    Material AssignedMaterial;
};

namespace algorithm {

// Whitespace here is the space and the tab only; a carriage return belongs to the tokens.
std::string firstToken(const std::string& line);
// Everything after the first token and the whitespace behind it, trailing whitespace removed.
std::string tail(const std::string& line);
// Clears out, then fills it with the fields of text between delimiters. Two delimiters in a row
// give an empty field, a leading one an empty first field; a single trailing one adds nothing.
void split(const std::string& text, std::vector<std::string>& out, const std::string& delimiter);

// Resolves OBJ index text (decimal, leading whitespace and sign allowed, trailing characters
// ignored) against a list of `count` elements: 1 is the first element, -1 the last. Returns false
// when the text is not a number or names no element (0, or beyond the list).
bool resolveIndex(std::string_view text, size_t count, size_t& position);

// The element that the index text names. Throws std::out_of_range if it names none.
template <typename T>
const T& getElement(const std::vector<T>& elements, const std::string& index)
{
    size_t position = 0;
    if (!resolveIndex(index, elements.size(), position))
        throw std::out_of_range("objl::algorithm::getElement(): index \"" + index + "\" names no element");
    return elements[position];
}

} // namespace algorithm

class Loader {
public:
    Loader() = default;
    ~Loader();
    Loader(const Loader&) = default;
    Loader& operator=(const Loader&) = default;
    Loader(Loader&&) = default;
    Loader& operator=(Loader&&) = default;

    // Reads an OBJ file (the path must end in ".obj") and every material library it names,
    // writing a progress report to standard output. True if anything was loaded.
    bool LoadFile(std::string path);
    // Reads one MTL file (the path must end in ".mtl") and appends its materials.
    bool LoadMaterials(std::string path);

    // Appends one vertex per corner of the face line. A corner without a normal (or whose
    // normal index names no element) makes every corner of the face take the generated face
    // normal. A malformed face (a corner that has more than three parts or whose position or
    // texture coordinate names no element, or fewer than three corners) appends nothing and
    // returns false.
    bool GenVerticesFromRawOBJ(std::vector<Vertex>& oVerts, const std::vector<Vector3>& iPositions,
                               const std::vector<Vector2>& iTCoords, const std::vector<Vector3>& iNormals,
                               const std::string& icurline) const;

    // Ear clipping: appends three face-relative indices per triangle. Always ends, and every
    // index is below iVerts.size(), also for faces that repeat a position or hold NaN.
    void VertexTriangluation(std::vector<unsigned int>& oIndices, const std::vector<Vertex>& iVerts) const;

    std::vector<Mesh> Meshes;            // of the last file read, in file order
    std::vector<Vertex> Vertices;        // every face corner of the last file, in file order
    std::vector<unsigned int> Indices;   // every triangle of the last file, into Vertices
    std::vector<Material> Materials;     // every material read, in reading order; only grows
};

} // namespace objl
