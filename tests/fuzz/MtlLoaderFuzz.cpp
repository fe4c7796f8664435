// One material library through LoadMaterials, held against a reference reader written
// straight from the format's rules (line breaks, joined lines and comments included) with the
// string functions (firstToken, tail, split) and the C library's number conversions. The reader's own cursor helpers and number parsing must
// give the same materials, bit for bit. Values that convert to nothing, or to a non-finite
// number, leave their field unchanged in both.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/ObjLoader.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/MaterialCheck.h"
#include "tests/support/ReferenceLines.h"

namespace {

// Takes the longest numeric prefix, as strtof does: leading white space is skipped and whatever
// follows the number is ignored, so "1.5abc" gives 1.5. The value is stored after both tests, so
// out keeps what it held when the text has no number, overflows to infinity, or spells an infinity
// or NaN.
bool convertFloat(const std::string& text, float& out)
{
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool convertInt(const std::string& text, int32_t& out)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look out of range.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Where long has 64 bits, 3000000000 converts without ERANGE, and the comparison with INT_MAX
    // is what keeps it from the cast below.
    if (end == text.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

// A run of spaces and tabs separates two values, and the line's end (a carriage return
// included) adds none.
void readColour(const std::string& tail, objl::Vector3& colour)
{
    std::string text = tail;
    // With tabs turned into spaces, one separator is enough for split, and the trimming below
    // needs no case for tabs.
    std::replace(text.begin(), text.end(), '\t', ' ');
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    std::vector<std::string> fields;
    objl::algorithm::split(text, fields, " ");
    // An empty field between two neighbouring spaces must not count as a value, or "1  2 3" would
    // fail the test for exactly three.
    fields.erase(std::remove(fields.begin(), fields.end(), std::string()), fields.end());
    // Converted into a temporary, because "1 x 3" fails at its second value and must not leave the
    // first one in colour.
    objl::Vector3 read;
    if (fields.size() == 3 && convertFloat(fields[0], read.X) && convertFloat(fields[1], read.Y) &&
        convertFloat(fields[2], read.Z))
        colour = read;
}

std::vector<objl::Material> referenceMaterials(const std::string& text)
{
    std::vector<std::string> lines;
    for (const ReferenceLine& line : referenceLines(text))
        lines.push_back(line.text);

    std::vector<objl::Material> materials;
    objl::Material material;
    bool started = false;
    for (const std::string& line : lines) {
        const std::string token = objl::algorithm::firstToken(line);
        std::string tail = objl::algorithm::tail(line);
        // A '#' ends the values of a number or colour line.
        if (token == "Ka" || token == "Kd" || token == "Ks" || token == "Ns" || token == "Ni" || token == "d" ||
            token == "illum")
            tail = tail.substr(0, tail.find('#'));
        if (token == "newmtl") {
            if (started) {
                materials.push_back(material);
                material = objl::Material();
            }
            started = true;
            material.name = line.size() > 7 ? tail : "none";
        } else if (token == "Ka") {
            readColour(tail, material.Ka);
        } else if (token == "Kd") {
            readColour(tail, material.Kd);
        } else if (token == "Ks") {
            readColour(tail, material.Ks);
        } else if (token == "Ns") {
            convertFloat(tail, material.Ns);
        } else if (token == "Ni") {
            convertFloat(tail, material.Ni);
        } else if (token == "d") {
            convertFloat(tail, material.d);
        } else if (token == "illum") {
            convertInt(tail, material.illum);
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
    materials.push_back(material);
    return materials;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::writeFile("f.mtl", text);

    objl::Loader loader;
    fuzz::require(loader.LoadMaterials(path), "a readable library was refused");

    const std::vector<objl::Material> expected = referenceMaterials(text);
    // Checked before the loop, which indexes the loader's list by the size of the expected one.
    fuzz::require(loader.Materials.size() == expected.size(), "the library gave another number of materials");
    for (size_t i = 0; i < expected.size(); ++i)
        fuzz::require(fuzz::sameMaterial(loader.Materials[i], expected[i]), "a material differs from the reference");
    return 0;
}
