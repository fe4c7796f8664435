#include "model/ObjMesh.h"

#include <cmath>
#include <iostream>
#include <new>
#include <streambuf>

namespace {

constexpr const char* kLoadFailure = "Failed to Load File. May have failed to find it or it was not an .obj file.\n";

bool isFinite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

glm::vec3 toGlm(const objl::Vector3& v)
{
    return {v.X, v.Y, v.Z};
}

// LoadFile, ending the reader's progress line when memory runs out in the middle of it, so
// that the line that reports it stands on a line of its own.
bool loadFile(objl::Loader& loader, const std::string& path)
{
    try {
        return loader.LoadFile(path);
    } catch (const std::bad_alloc&) {
        std::cout << '\n';
        throw;
    }
}

// A read is usable when it gave at least one mesh; otherwise the failure line follows it.
bool loadUsable(objl::Loader& loader, const std::string& path)
{
    return loadFile(loader, path) && !loader.Meshes.empty();
}

// While alive, everything written to the stream goes on to it as before and is also kept, so
// that it can be written again later. The stream's buffer is restored on destruction, also
// when an exception leaves the read.
class ConsoleRecorder : public std::streambuf {
public:
    explicit ConsoleRecorder(std::ostream& stream) : stream(stream), original(stream.rdbuf(this)) {}
    ~ConsoleRecorder() override { stream.rdbuf(original); }
    ConsoleRecorder(const ConsoleRecorder&) = delete;
    ConsoleRecorder& operator=(const ConsoleRecorder&) = delete;

    // False if memory ran out for the copy.
    bool complete() const { return !lost; }
    // What was written; the recorder keeps nothing of it.
    std::string takeText() { return std::move(recorded); }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char character = traits_type::to_char_type(c);
        record(&character, 1);
        return original->sputc(character);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        record(text, count);
        return original->sputn(text, count);
    }
    int sync() override { return original->pubsync(); }

private:
    // A stream whose buffer throws goes bad for good, so a failure to keep a copy is only
    // noted here, never let out.
    void record(const char* text, std::streamsize count)
    {
        if (lost)
            return;
        try {
            recorded.append(text, static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            lost = true;
            std::string().swap(recorded);
        }
    }

    std::ostream& stream;
    std::streambuf* const original;
    std::string recorded;
    bool lost = false;
};

// The whole model of a file, as the constructor's one read leaves it.
struct ModelLists {
    std::vector<objl::Vertex> vertices;
    std::vector<unsigned int> indices;
};

// The constructor's reading, in one parse. Its console is that of three reads of the file
// through getIndicesFromFile and getVerticesFromFile (the index list, the vertices, and the
// index list once more for the tangents). One parse stands for them: its output is kept and
// written twice more where the later reads write theirs, and the failure line where each of
// them writes it. Vertices and indices come from the same content, even if the file changes
// meanwhile, and the file is parsed once instead of three times.
ModelLists readModel(const std::string& path)
{
    objl::Loader loader;
    bool usable = false;
    std::string output;
    {
        ConsoleRecorder recorder(std::cout);
        usable = loadUsable(loader, path);
        if (!recorder.complete())
            throw std::bad_alloc();
        output = recorder.takeText();
    }
    if (!usable) {
        // The index read says so; the vertex read fails the same way, says so, and the
        // second index read is never made.
        std::cout << kLoadFailure;
        std::cout.write(output.data(), static_cast<std::streamsize>(output.size()));
        std::cout << kLoadFailure;
        return {};
    }
    std::cout.write(output.data(), static_cast<std::streamsize>(output.size()));
    std::cout.write(output.data(), static_cast<std::streamsize>(output.size()));
    return {std::move(loader.Vertices), std::move(loader.Indices)};
}

// 14 floats per vertex: position, normal, texture coordinate, tangent, bitangent.
std::vector<float> interleave(const std::vector<objl::Vertex>& vertices, const std::vector<unsigned int>& indices)
{
    const auto [tangents, bitangents] = ObjMesh::getTangentsFromVertices(vertices, indices);
    std::vector<float> floats;
    floats.reserve(vertices.size() * Mesh::kFloatsPerVertex);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const objl::Vertex& v = vertices[i];
        floats.insert(floats.end(), {v.Position.X, v.Position.Y, v.Position.Z, v.Normal.X, v.Normal.Y, v.Normal.Z,
                                     v.TexCoord.X, v.TexCoord.Y, tangents[i].x, tangents[i].y, tangents[i].z,
                                     bitangents[i].x, bitangents[i].y, bitangents[i].z});
    }
    return floats;
}

// The Mesh part: the model read and uploaded, or, for a model that memory cannot hold (in
// the reader, the lists or their copies in the Mesh), nothing after one line, as for a file
// that cannot be read; the scene carries on without it.
Mesh readAndUpload(const std::string& path)
{
    try {
        ModelLists model = readModel(path);
        const size_t dropped = ObjMesh::dropTrianglesPastVertices(model.indices, model.vertices.size());
        if (dropped > 0) {
            std::cout << "Model " << path << ": " << dropped << (dropped == 1 ? " triangle names" : " triangles name")
                      << " vertices past its " << model.vertices.size() << ": dropped\n";
        }
        std::vector<float> floats = interleave(model.vertices, model.indices);
        std::vector<objl::Vertex>().swap(model.vertices);
        return Mesh(floats, model.indices);
    } catch (const std::bad_alloc&) {
        std::cout << "Not enough memory to load " << path << ": skipped\n";
        return Mesh({}, {});
    }
}

} // namespace

ObjMesh::ObjMesh(const std::string& path, const Settings& settings)
    : Mesh(readAndUpload(path)),
      minDistance(settings.minDistance),
      maxDistance(settings.maxDistance),
      collidable(settings.collidable)
{
}

std::vector<unsigned int> ObjMesh::getIndicesFromFile(const std::string& path)
{
    objl::Loader loader;
    if (loadUsable(loader, path))
        return std::move(loader.Indices);
    std::cout << kLoadFailure;
    return {};
}

std::vector<float> ObjMesh::getVerticesFromFile(const std::string& path)
{
    // Only the vertices are needed past the read: the rest of the loader (the meshes' own
    // copies, the index list) goes before the file is read once more for the index list, so
    // that two loaders' lists are never held at once.
    std::vector<objl::Vertex> vertices;
    {
        objl::Loader loader;
        if (!loadUsable(loader, path)) {
            std::cout << kLoadFailure;
            return {};
        }
        vertices = std::move(loader.Vertices);
    }
    return interleave(vertices, getIndicesFromFile(path));
}

size_t ObjMesh::dropTrianglesPastVertices(std::vector<unsigned int>& indices, size_t vertexCount)
{
    const size_t whole = indices.size() - indices.size() % 3;
    size_t kept = 0;
    for (size_t i = 0; i < whole; i += 3) {
        if (indices[i] < vertexCount && indices[i + 1] < vertexCount && indices[i + 2] < vertexCount) {
            indices[kept] = indices[i];
            indices[kept + 1] = indices[i + 1];
            indices[kept + 2] = indices[i + 2];
            kept += 3;
        }
    }
    const size_t dropped = (indices.size() - kept + 2) / 3;
    indices.resize(kept);
    return dropped;
}

std::pair<std::vector<glm::vec3>, std::vector<glm::vec3>> ObjMesh::getTangentsFromVertices(
    const std::vector<objl::Vertex>& vertices, std::vector<unsigned int> indices)
{
    std::vector<glm::vec3> tangents(vertices.size(), glm::vec3(0.0f));
    std::vector<glm::vec3> bitangents(vertices.size(), glm::vec3(0.0f));

    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const unsigned int a = indices[i];
        const unsigned int b = indices[i + 1];
        const unsigned int c = indices[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size())
            continue;

        const glm::vec3 p0 = toGlm(vertices[a].Position);
        const glm::vec3 e1 = toGlm(vertices[b].Position) - p0;
        const glm::vec3 e2 = toGlm(vertices[c].Position) - p0;
        const objl::Vector2 d1 = vertices[b].TexCoord - vertices[a].TexCoord;
        const objl::Vector2 d2 = vertices[c].TexCoord - vertices[a].TexCoord;

        // Texture coordinates that span no area give no direction to follow; such a triangle
        // adds nothing rather than infinities, which would poison the shading of its corners.
        // Nearly degenerate ones are dropped the same way where their vectors, or the sums at
        // a corner, would overflow.
        const float f = 1.0f / (d1.X * d2.Y - d2.X * d1.Y);
        const glm::vec3 tangent = (e1 * d2.Y - e2 * d1.Y) * f;
        const glm::vec3 bitangent = (e2 * d1.X - e1 * d2.X) * f;
        bool finite = isFinite(tangent) && isFinite(bitangent);
        for (const unsigned int corner : {a, b, c})
            finite = finite && isFinite(tangents[corner] + tangent) && isFinite(bitangents[corner] + bitangent);
        if (!finite)
            continue;

        for (const unsigned int corner : {a, b, c}) {
            tangents[corner] += tangent;
            bitangents[corner] += bitangent;
        }
    }
    return {std::move(tangents), std::move(bitangents)};
}
