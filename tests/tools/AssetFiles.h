#pragma once
// Where the tests find the generated assets, and the files the scene opens.

#include <string>

namespace assettest {

inline std::string resource(const std::string& file) {
    return std::string(BINARY_DIR) + "/Resources/" + file;
}

// Every file the generator writes (the scene's models and images, and the material libraries
// the models name).
inline const char* const kGeneratedFiles[] = {
    "Monkey.obj", "MonkeySimple.obj", "Wall.obj", "Ground.obj", "bench.obj", "ring.obj",
    "sphere.obj", "Monkey.mtl", "Wall.mtl", "Ground.mtl", "bench.mtl", "ring.mtl", "sphere.mtl",
    "red.png", "Marble010_2K_Color.jpg", "Marble010_2K_Normal.jpg", "Facade001_2K_Color.png",
    "Facade001_2K_Normal.jpg", "Ground003_2K_Color.jpg", "Ground003_2K_Normal.jpg",
    "Wood048_2K_Color.jpg", "Wood048_2K_Normal.jpg", "Metal007_2K_Color.jpg",
    "Metal007_2K_Normal.jpg",
};

}  // namespace assettest
