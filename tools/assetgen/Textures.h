#pragma once
// The scene's images. Each material is one function from a texel to its colour and its height
// (in world units); the colour image and the normal map are both made from that one
// evaluation, so the relief in the normal map lines up with what the colour shows.

#include <string>

#include "tools/assetgen/Image.h"

namespace assetgen {

struct MaterialImages {
    Image colour;
    Image normal;
};

enum class Material { Marble, Facade, Ground, Wood, Metal };

// size by size texels. Every material but the facade tiles seamlessly (they are repeated
// over their models); the facade covers one wall panel once.
MaterialImages makeMaterial(Material material, int size);

// The hit marker's flat red.
Image makeRed();

}  // namespace assetgen
