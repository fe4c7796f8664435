// One material library through LoadMaterials.

#include "model/ObjLoader.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeFile("f.mtl", std::string_view(reinterpret_cast<const char*>(data), size));

    objl::Loader loader;
    fuzz::require(loader.LoadMaterials(path), "a readable library was refused");
    fuzz::require(!loader.Materials.empty(), "a read library added no material");
    return 0;
}
