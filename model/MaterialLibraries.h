#pragma once
// The material libraries that one model file names, each read once.

#include <set>
#include <string>
#include <vector>

#include "model/FileLines.h"
#include "model/ObjLoader.h"

namespace objl {
namespace detail {

// A model may name the same library on many lines. Reading it again would only append copies
// of its materials, which no lookup ever finds (the first material of a name is the one used),
// so a library is read once per model file: again only when it is another file, or the same
// one changed (its size or modification time), since it may then hold other materials.
class MaterialLibraries {
public:
    enum class Outcome { Read, AlreadyRead, NotAnMtlFile, CannotOpen };

    // Appends the materials of the library at `path` unless that file was read before.
    Outcome read(const std::string& path, std::vector<Material>& materials);

private:
    std::set<FileIdentity> readBefore;
};

// Reads the library that `file` has open into `materials`; `path` names it in the report of
// its malformed lines.
void readMaterials(FileLines& file, const std::string& path, std::vector<Material>& materials);

} // namespace detail
} // namespace objl
