#include "model/ObjLoader.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/FaceAssembly.h"
#include "model/FileLines.h"
#include "model/MalformedLines.h"
#include "model/MaterialLibraries.h"
#include "model/ReaderText.h"
#include "model/Triangulation.h"

// The OBJ reader: LoadFile walks the file's lines with the cursor helpers of ReaderText.h over
// string_views, so a line costs no allocation. Face lines go through face assembly
// (FaceAssembly.h) and the ear clipping (Triangulation.h); material libraries through the MTL
// reader (MtlReader.cpp). The values of a line and the corners of a face are separated by runs
// of blanks (see Words).

namespace objl {

using namespace detail;

Loader::~Loader()
{
    Meshes.clear();
}

namespace {

// The state of one LoadFile: the lists read so far and the mesh being assembled.
class ObjReader {
public:
    ObjReader(Loader& loader, const std::string& path) : loader(loader), path(path), folder(folderOf(path)) {}

    void read(FileLines& lines)
    {
        // The lists start with room for what a file of this size can be expected to hold, so
        // that they seldom grow: growing copies a list into memory that has never been
        // touched, which costs more than reading the lines that fill it. Room that is not
        // used is only address space. A face corner takes 7 to 40 bytes of an exported file
        // (a positions-only face of large indices to a corner of three), a "v" line 20 or
        // more, a "vt" or "vn" line about as much. The size is the file's when it was opened,
        // which it may no longer be (or a sparse file's): a hint within reason.
        const size_t bytes = std::min(lines.sizeHint(), size_t(1) << 30);
        makeRoom(loader.Vertices, bytes / 12);
        makeRoom(loader.Indices, bytes / 12 * 3 / 2);
        makeRoom(positions, bytes / 32);
        makeRoom(texCoords, bytes / 64);
        makeRoom(normals, bytes / 64);
        std::string_view line;
        while (lines.next(line)) {
            lineNumber = lines.lineNumber();
            readLine(line, lines);
        }
        const MaterialsByName materials = firstMaterialsByName();
        reportUnknownMaterials(materials);
        if (malformed.writeRest(lineOpen))
            lineOpen = false;
        std::cout << '\n';
        lineOpen = false;
        if (meshHasFaces())
            closeMesh(meshName);
        pairMaterials(materials);
    }

private:
    // The position in the loader's materials of the first material of each name.
    using MaterialsByName = std::unordered_map<std::string_view, size_t>;

    // Inlined into the loop over the lines: as a call, it saved and restored its registers for
    // every line.
    [[gnu::always_inline]] void readLine(std::string_view line, FileLines& lines)
    {
        // Progress goes out before the line is looked at, with the figures from before it.
        // (progress + 1) modulo 1000, for a counter that never passes 1000, without a division.
        progress = progress >= 999 ? progress - 999 : progress + 1;
        if (progress == 1 && !meshName.empty())
            writeProgress();

        // The keyword of a value or face line: 'v', 'f', 't' (for "vt") or 'n' (for "vn"); 0 for
        // other lines. Nearly every line of a model starts with one of these and a blank, which
        // tells it without finding its first token.
        char keyword = 0;
        size_t tokenEnd = 0;
        if (line.size() > 1 && isBlank(line[1]) && (line[0] == 'v' || line[0] == 'f')) {
            keyword = line[0];
            tokenEnd = 1;
        } else if (line.size() > 2 && line[0] == 'v' && (line[1] == 't' || line[1] == 'n') && isBlank(line[2])) {
            keyword = line[1];
            tokenEnd = 2;
        } else {
            const size_t start = tokenStart(line);
            tokenEnd = start;
            while (tokenEnd < line.size() && !isBlank(line[tokenEnd]))
                ++tokenEnd;
            const std::string_view token = line.substr(start, tokenEnd - start);

            // Only the line's first character counts for a 'g' boundary, so a line group1 x is one.
            const bool named = token.size() == 1 && (token[0] == 'o' || token[0] == 'g');
            if (named || (!line.empty() && line[0] == 'g')) {
                boundary(named, tailAfter(line, tokenEnd));
                std::cout << '\n';
                lineOpen = false;
                progress = 0;
                return;
            }
            if (token.size() == 1 && (token[0] == 'v' || token[0] == 'f'))
                keyword = token[0];
            else if (token.size() == 2 && token[0] == 'v' && (token[1] == 't' || token[1] == 'n'))
                keyword = token[1];
            else if (token == "usemtl")
                useMaterial(tailAfter(line, tokenEnd));
            else if (token == "mtllib")
                readLibrary(tailAfter(line, tokenEnd));
            if (!keyword)
                return;
        }

        // The fields of value and face lines end at a comment. Blanks at the line's end are
        // left to the readers of the fields, which take them off with a carriage return.
        const std::string_view afterToken = line.substr(tokenEnd);
        std::string_view tail = afterToken.substr(tokenStart(afterToken));
        if (lines.mayHoldHash(line))
            tail = beforeComment(tail);
        switch (keyword) {
        case 'v': readElement(tail, lines.readableEnd(), "v", positions, skipped.positions); break;
        case 'f':
            readFace(tail, lines.readableEnd());
            meshFaceBytes += line.size() + 1;
            copyMeshBlock(lines);
            break;
        case 't': readElement(tail, lines.readableEnd(), "vt", texCoords, skipped.texCoords); break;
        default: readElement(tail, lines.readableEnd(), "vn", normals, skipped.normals); break;
        }
    }

    // A "v", "vt" or "vn" line: a position, texture coordinate or normal. A line that does not
    // read is skipped, and a placeholder marked as skipped takes its place in the list, so
    // every later element keeps its number and the progress counts stay those of the lines.
    // Inlined into the line's dispatch, as it runs for most lines of a model.
    template <typename T>
    [[gnu::always_inline]] void readElement(std::string_view tail, const char* readableEnd, const char* keyword,
                                            std::vector<T>& list, SkippedElements& skippedList)
    {
        // The values are read straight into the new element (see readFloats).
        makeRoom(list, 1);
        T& element = list.emplace_back();
        constexpr int count = sizeof(T) / sizeof(float);
        const int result = readFloats(tail, element, readableEnd);
        if (result == count)
            return;
        element = T{};
        skippedList.add(list.size() - 1, lineNumber);
        if (malformed.count())
            report(valueLineProblem(keyword, result, count) + "; line skipped");
    }

    void readFace(std::string_view tail, const char* readableEnd)
    {
        std::vector<Vertex>& vertices = loader.Vertices;
        makeRoom(vertices, 16);
        const size_t first = vertices.size();
        const FaceProblem problem = assembleFace(tail, positions, texCoords, normals, vertices,
                                                 skipped.empty() ? nullptr : &skipped, readableEnd);
        if (problem.kind != FaceProblem::None) {
            if (malformed.count(!problem.usable()))
                report(problem.message());
            if (!problem.usable())
                return;
        }

        // Each corner's index is its place in the loader's vertex list.
        const size_t n = vertices.size() - first;
        const auto base = static_cast<unsigned int>(first);
        std::vector<unsigned int>& indices = loader.Indices;
        if (n == 3 || n == 4) {
            // What triangulate() cuts these into, without the detour through a list.
            makeRoom(indices, 6);
            if (n == 3) {
                indices.insert(indices.end(), {base, base + 1, base + 2});
            } else {
                unsigned int corners[6];
                cutQuad(vertices.data() + first, corners);
                for (const unsigned int corner : corners)
                    indices.push_back(base + corner);
            }
            return;
        }
        faceIndices.clear();
        triangulate(vertices.data() + first, n, faceIndices);
        makeRoom(indices, faceIndices.size());
        for (const unsigned int corner : faceIndices)
            indices.push_back(base + corner);
    }

    // `named`: the line's first token is "o" or "g" (and not merely a word beginning with g).
    void boundary(bool named, std::string_view tail)
    {
        if (!meshStarted) {
            meshStarted = true;
            meshName = named ? std::string(tail) : "unnamed";
        } else if (meshHasFaces()) {
            closeMesh(meshName);
            meshName = std::string(tail);
        } else {
            meshName = named ? std::string(tail) : "unnamed";
        }
    }

    void useMaterial(std::string_view tail)
    {
        materialNames.emplace_back(tail);
        materialLines.push_back(lineNumber);
        if (meshHasFaces())
            closeMesh(meshName + "_" + std::to_string(freeNumber(meshName)));
        progress = 0;
    }

    // The folder that the model's libraries are named in: every field of the model's path
    // split at '/' but the last, each followed by "/"; nothing for a bare file name.
    static std::string folderOf(const std::string& path)
    {
        std::vector<std::string> folders;
        algorithm::split(path, folders, "/");
        std::string folder;
        if (folders.size() != 1) {
            for (size_t i = 0; i + 1 < folders.size(); ++i)
                folder += folders[i] + "/";
        }
        return folder;
    }

    // The library is named by the whole tail, inner spaces included, but without a comment
    // and the line's carriage return: a model written with CRLF line ends still finds its
    // library. A library that was read for this file already is not read again (see
    // MaterialLibraries); one that cannot be read is reported once.
    void readLibrary(std::string_view tail)
    {
        std::string library = folder + std::string(libraryNameOf(tail));
        const std::string shown = shownName(library);
        std::cout << "\n- find materials in: " << shown << '\n';
        lineOpen = false;
        const MaterialLibraries::Outcome outcome = libraries.read(library, loader.Materials);
        if (outcome != MaterialLibraries::Outcome::NotAnMtlFile && outcome != MaterialLibraries::Outcome::CannotOpen)
            return;
        if (!unreadLibraries.insert(std::move(library)).second || !malformed.count(false))
            return;
        report("material library " + shown +
               (outcome == MaterialLibraries::Outcome::NotAnMtlFile ? " is not named .mtl" : " cannot be read") +
               "; its materials are missing");
    }

    MaterialsByName firstMaterialsByName() const
    {
        MaterialsByName firstByName;
        for (size_t i = 0; i < loader.Materials.size(); ++i)
            firstByName.try_emplace(loader.Materials[i].name, i);
        return firstByName;
    }

    // Once per name, at the line that names it first: a "usemtl" name that no material read
    // has. Only known at the end, since a library may be named after the line that uses it.
    void reportUnknownMaterials(const MaterialsByName& materials)
    {
        std::unordered_set<std::string_view> reported;
        for (size_t i = 0; i < materialNames.size(); ++i) {
            const std::string& name = materialNames[i];
            if (materials.count(name) || !reported.insert(name).second || !malformed.count(false))
                continue;
            malformed.write(materialLines[i], "usemtl names a material that no library read defines: " + shownName(name),
                            lineOpen);
            lineOpen = false;
        }
    }

    // The smallest n from 2 up for which no mesh is named base_n. Names are only ever added,
    // so the answer for a base never goes down and the search resumes where it stopped.
    unsigned long freeNumber(const std::string& base)
    {
        unsigned long& n = nextNumber.try_emplace(base, 2).first->second;
        while (meshNames.count(base + "_" + std::to_string(n)))
            ++n;
        return n;
    }

    // The current mesh is what the loader's lists gained since the last mesh was closed.
    bool meshHasFaces() const
    {
        return loader.Indices.size() > meshIndexStart && loader.Vertices.size() > meshVertexStart;
    }

    void closeMesh(std::string name)
    {
        Mesh mesh;
        mesh.Name = std::move(name);
        if (meshVertices.empty()) {
            mesh.Vertices.reserve(loader.Vertices.size() - meshVertexStart);
            mesh.Indices.reserve(loader.Indices.size() - meshIndexStart);
            adviseHugePages(mesh.Vertices);
            adviseHugePages(mesh.Indices);
        } else {
            mesh.Vertices.swap(meshVertices);
            mesh.Indices.swap(meshIndices);
        }
        copyMeshLists(mesh.Vertices, mesh.Indices);
        meshVertexStart = loader.Vertices.size();
        meshIndexStart = loader.Indices.size();
        copyAt = meshVertexStart + kLargeMesh;
        meshFaceBytes = 0;
        meshNames.insert(mesh.Name);
        loader.Meshes.push_back(std::move(mesh));
    }

    // A large mesh's lists are copied as its faces are read, a block at a time while the
    // block is still in the cache, where copying them all when the mesh is closed would read
    // them back from memory. A mesh is large once it has kLargeMesh vertices; its lists then
    // take room for what the rest of the file holds at the bytes per corner of its faces so
    // far, and an eighth more (a list that outgrows it grows as the loader's do). Smaller
    // meshes are copied when they are closed.
    static constexpr size_t kLargeMesh = size_t(1) << 16;
    static constexpr size_t kCopyBlock = size_t(1) << 12;

    void copyMeshBlock(const FileLines& lines)
    {
        if (loader.Vertices.size() < copyAt)
            return;
        if (meshVertices.empty()) {
            const size_t vertices = loader.Vertices.size() - meshVertexStart;
            const size_t indices = loader.Indices.size() - meshIndexStart;
            const size_t size = std::min(lines.sizeHint(), size_t(1) << 30);
            const size_t left = size > lines.bytesBehind() ? size - lines.bytesBehind() : 0;
            const size_t more = left * vertices / std::max<size_t>(1, meshFaceBytes);
            const size_t expected = vertices + more + more / 8 + kCopyBlock;
            meshVertices.reserve(std::min(expected, loader.Vertices.capacity() - meshVertexStart));
            meshIndices.reserve(std::min(expected * indices / vertices + 2 * kCopyBlock,
                                         loader.Indices.capacity() - meshIndexStart));
            adviseHugePages(meshVertices);
            adviseHugePages(meshIndices);
        }
        copyMeshLists(meshVertices, meshIndices);
        copyAt = loader.Vertices.size() + kCopyBlock;
    }

    // Appends what the current mesh has gained in the loader's lists since they were last
    // copied into these, its own: the indices made relative to its own vertices.
    void copyMeshLists(std::vector<Vertex>& vertices, std::vector<unsigned int>& indices)
    {
        const auto vertexFrom = static_cast<std::ptrdiff_t>(meshVertexStart + vertices.size());
        makeRoom(vertices, loader.Vertices.size() - static_cast<size_t>(vertexFrom));
        vertices.insert(vertices.end(), loader.Vertices.begin() + vertexFrom, loader.Vertices.end());
        const auto indexFrom = static_cast<std::ptrdiff_t>(meshIndexStart + indices.size());
        makeRoom(indices, loader.Indices.size() - static_cast<size_t>(indexFrom));
        const size_t copiedIndices = indices.size();
        indices.insert(indices.end(), loader.Indices.begin() + indexFrom, loader.Indices.end());
        const auto base = static_cast<unsigned int>(meshVertexStart);
        if (base != 0) {
            for (size_t i = copiedIndices; i < indices.size(); ++i)
                indices[i] -= base;
        }
    }

    // The i-th "usemtl" name goes with the i-th mesh, whatever order the meshes were closed in.
    void pairMaterials(const MaterialsByName& firstByName)
    {
        const size_t paired = std::min(materialNames.size(), loader.Meshes.size());
        for (size_t i = 0; i < paired; ++i) {
            const auto found = firstByName.find(materialNames[i]);
            if (found != firstByName.end())
                loader.Meshes[i].AssignedMaterial = loader.Materials[found->second];
        }
    }

    void writeProgress()
    {
        std::string text = "\r- " + shownName(meshName);
        text += "\t| vertices > " + std::to_string(positions.size());
        text += "\t| texcoords > " + std::to_string(texCoords.size());
        text += "\t| normals > " + std::to_string(normals.size());
        text += "\t| triangles > " + std::to_string((loader.Vertices.size() - meshVertexStart) / 3);
        if (!materialNames.empty())
            text += "\t| material: " + shownName(materialNames.back());
        std::cout << text;
        lineOpen = true;
    }

    // One line per reported malformed line, on a line of its own even while a progress line
    // is open.
    void report(const std::string& problem)
    {
        malformed.write(lineNumber, problem, lineOpen);
        lineOpen = false;
    }

    Loader& loader;
    const std::string& path;
    const std::string folder;  // of the model, in which its libraries are named

    std::vector<Vector3> positions;
    std::vector<Vector2> texCoords;
    std::vector<Vector3> normals;
    SkippedLists skipped;  // the placeholders in the three lists
    size_t meshVertexStart = 0;  // where the current mesh begins in the loader's lists
    size_t meshIndexStart = 0;
    std::vector<Vertex> meshVertices;  // the current mesh's own lists, once it is large
    std::vector<unsigned int> meshIndices;
    size_t copyAt = kLargeMesh;  // the loader's vertex count at which to copy a block next
    size_t meshFaceBytes = 0;    // of the current mesh's face lines
    std::vector<std::string> materialNames;
    std::vector<size_t> materialLines;  // the line of each "usemtl" name
    bool meshStarted = false;
    std::string meshName;
    int progress = 1000;

    size_t lineNumber = 0;
    MalformedLines malformed{"objl::Loader::LoadFile()", path};
    bool lineOpen = false;  // a progress line has been written without its line break
    std::vector<unsigned int> faceIndices;
    std::unordered_set<std::string> meshNames;
    std::unordered_map<std::string, unsigned long> nextNumber;
    MaterialLibraries libraries;
    std::unordered_set<std::string> unreadLibraries;  // reported already
};

} // namespace

bool Loader::LoadFile(std::string path)
{
    if (!endsWith(path, ".obj"))
        return false;
    FileLines file;
    if (!file.open(path))
        return false;

    Meshes.clear();
    Vertices.clear();
    Indices.clear();
    ObjReader(*this, path).read(file);
    return !(Meshes.empty() && Vertices.empty() && Indices.empty());
}

} // namespace objl
