#pragma once
// The component that gives a drawable entity its colour image, optionally a normal map, and
// the flag that sends its draw items to the blended list (drawn far to near).
//
// Texture names are plain values: copies share the GL textures and nothing is deleted (GL
// objects live until the context ends). Do not add a deleting destructor.

#include <cstdint>
#include <string>

class Texture {
public:
    struct Settings {
        Settings(bool mipmaps) : mipmaps(mipmaps) {}

        bool mipmaps; // build a mipmap chain and filter minified samples between its levels
    };

    // Needs a current GL context; the new texture is left bound to GL_TEXTURE_2D on the
    // active unit.
    Texture(const std::string& path, Settings settings, bool transparent);

    // Replaces the normal map name; an earlier map stays allocated.
    void addNormalmap(const std::string& path, Settings settings);

    // Makes one 2D texture from a PNG or JPEG file, top row at t = 0. A path that is not a
    // regular file, or a file that cannot be decoded, prints "Failed to load texture" and still
    // yields a (blank) texture name. An image larger than the GL's largest texture is halved
    // until it fits, with one line saying so. An image of more pixels or (a JPEG) more scans than
    // rendering/ImageFile.h allows, or one that memory cannot hold, is skipped with one line
    // and likewise leaves the texture blank; mip levels that do not fit leave it sampled from
    // level 0 alone, also with one line.
    unsigned int loadTexture(const std::string& path, Settings settings);

    uint32_t id;          // colour (diffuse) texture
    uint32_t normalmapId; // 0: none
    bool transparent;     // draw items go to the blended list
};
