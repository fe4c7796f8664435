// The MTL reader: one material library into the Loader's materials; and the libraries of one
// model file, each read once.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/FileLines.h"
#include "model/MalformedLines.h"
#include "model/MaterialLibraries.h"
#include "model/ObjLoader.h"
#include "model/ReaderText.h"

namespace objl {

using namespace detail;

// Both entry points check the name, open the file and pass it to readMaterials, which appends to
// the list it is given and clears nothing. LoadMaterials reads the file on every call, while
// MaterialLibraries::read first looks up the file's identity in readBefore. readMaterials holds
// one material at a time: a newmtl line pushes the one before it, the lines that follow fill its
// fields, and the end of the file pushes the last.
bool Loader::LoadMaterials(std::string path)
{
    if (!endsWith(path, ".mtl"))
        return false;
    FileLines file;
    if (!file.open(path))
        return false;
    readMaterials(file, path, Materials);
    return true;
}

namespace detail {

MaterialLibraries::Outcome MaterialLibraries::read(const std::string& path, std::vector<Material>& materials)
{
    if (!endsWith(path, ".mtl"))
        return Outcome::NotAnMtlFile;
    // The file as it is now is compared before it is opened: a model that names one library on
    // every line costs one stat(2) a line.
    FileIdentity now;
    if (identifyFile(path, now) && readBefore.count(now))
        return Outcome::AlreadyRead;
    FileLines file;
    if (!file.open(path))
        return Outcome::CannotOpen;
    // The identity is now that of the opened file, which counts even where the lookup by path
    // failed or the path has since come to name another file. A library that could not be opened
    // never gets here, so a later line naming it tries again.
    if (!readBefore.insert(file.identity()).second)
        return Outcome::AlreadyRead;
    readMaterials(file, path, materials);
    return Outcome::Read;
}

void readMaterials(FileLines& file, const std::string& path, std::vector<Material>& materials)
{
    size_t lineNumber = 0;
    MalformedLines malformed("objl::Loader::LoadMaterials()", path);
    // lineNumber is captured by reference, so a report names the line the loop has reached.
    const auto report = [&](const std::string& problem) {
        if (malformed.count())
            malformed.write(lineNumber, problem + "; line skipped", false);
    };
    const auto readNumber = [&](std::string_view keyword, std::string_view tail, float& field) {
        float value = 0;
        // Parsing into a local leaves the field at its earlier value when the text does not read.
        if (parseFloat(tail, value))
            field = value;
        else
            report(std::string(keyword) + " line value is not a finite number");
    };
    // A colour line with other than three values is ignored; three that don't read are reported.
    const auto readColour = [&](std::string_view keyword, std::string_view tail, Vector3& colour) {
        size_t fieldCount = 0;
        Words fields(tail);
        for (std::string_view field; fields.next(field);)
            ++fieldCount;
        if (fieldCount != 3)
            return;
        // All three values must read before the colour changes: "Kd 0.5 x 0.5" is reported and
        // leaves Kd whole, while "Kd 0.5 0.5" has already returned above without a report.
        float rgb[3];
        const int result = readFloats(tail, rgb, 3);
        if (result != 3)
            return report(valueLineProblem(keyword, result, 3));
        colour = {rgb[0], rgb[1], rgb[2]};
    };

    Material material;
    bool started = false;
    for (std::string_view line; file.next(line);) {
        lineNumber = file.lineNumber();
        const std::string_view token = firstTokenOf(line);
        std::string_view tail = tailOf(line);
        // A '#' after the values of a number or colour line starts a comment; names keep theirs.
        const bool numbers = token == "Ka" || token == "Kd" || token == "Ks" || token == "Ns" || token == "Ni" ||
                             token == "d" || token == "illum";
        if (numbers)
            tail = beforeComment(tail);
        if (token == "newmtl") {
            // The first newmtl only names the material already in hand, so values set before it
            // stay with that material.
            if (started) {
                materials.push_back(std::move(material));
                // The moved-from material is replaced, so that no value carries over into the next
                // one.
                material = Material();
            } else {
                started = true;
            }
            // Seven characters are "newmtl" and one blank, so a line no longer than that has no
            // name and gets "none"; "newmtl a" has eight.
            material.name = line.size() > 7 ? std::string(tail) : "none";
        } else if (token == "Ka") {
            readColour(token, tail, material.Ka);
        } else if (token == "Kd") {
            readColour(token, tail, material.Kd);
        } else if (token == "Ks") {
            readColour(token, tail, material.Ks);
        } else if (token == "Ns") {
            readNumber(token, tail, material.Ns);
        } else if (token == "Ni") {
            readNumber(token, tail, material.Ni);
        } else if (token == "d") {
            readNumber(token, tail, material.d);
        } else if (token == "illum") {
            long value = 0;
            if (parseInt(tail, value))
                material.illum = static_cast<int32_t>(value);
            else
                report("illum line value is not a whole number");
        } else if (token == "map_Ka") {
            material.map_Ka = tail;
        } else if (token == "map_Kd") {
            material.map_Kd = tail;
        } else if (token == "map_Ks") {
            material.map_Ks = tail;
        } else if (token == "map_Ns") {
            material.map_Ns = tail;
        } else if (token == "map_d") {
            material.map_d = tail;
        } else if (token == "map_Bump" || token == "map_bump" || token == "bump") {
            material.map_bump = tail;
        }
    }
    // No newmtl follows the last material to push it. A file without any newmtl line, even an
    // empty one, therefore still adds one material.
    materials.push_back(std::move(material));
    malformed.writeRest(false);
}

} // namespace detail
} // namespace objl
