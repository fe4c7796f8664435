// kelvane_assetgen: writes every model, material library and image of the demonstration scene
// into one directory (the build's "Resources/"). The output depends on nothing but this
// program: two runs write the same bytes.
//
//   kelvane_assetgen <output directory>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "tools/assetgen/Models.h"
#include "tools/assetgen/Textures.h"

namespace {

using namespace assetgen;

bool writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), std::streamsize(text.size()));
    return bool(out);
}

struct ModelFile {
    const char* file;
    ObjModel (*make)();
};

// The near level only draws within 8 units, where about 7,000 triangles keep the silhouette
// smooth; every vertex of it is shaded twice a frame (shadow and lit pass).
ObjModel monkey() { return makeMonkey("Monkey", 0.06f); }
ObjModel monkeySimple() { return makeMonkey("MonkeySimple", 0.16f); }

const ModelFile kModels[] = {
    {"Monkey.obj", monkey}, {"MonkeySimple.obj", monkeySimple}, {"Wall.obj", makeWall},
    {"Ground.obj", makeGround}, {"bench.obj", makeBench}, {"ring.obj", makeRing},
    {"sphere.obj", makeSphere},
};

// One library per model family; the texture names are the scene's own files.
const MtlMaterial kLibraries[] = {
    {"marble", {0.05f, 0.05f, 0.05f}, {0.9f, 0.9f, 0.88f}, {0.6f, 0.6f, 0.6f}, 64.0f,
      "Marble010_2K_Color.jpg", "Marble010_2K_Normal.jpg"},
    {"facade", {0.05f, 0.05f, 0.05f}, {0.8f, 0.8f, 0.8f}, {0.8f, 0.8f, 0.8f}, 32.0f,
      "Facade001_2K_Color.png", "Facade001_2K_Normal.jpg"},
    {"ground", {0.05f, 0.05f, 0.05f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 1.0f,
      "Ground003_2K_Color.jpg", "Ground003_2K_Normal.jpg"},
    {"wood", {0.05f, 0.05f, 0.05f}, {0.8f, 0.8f, 0.8f}, {0.2f, 0.2f, 0.2f}, 16.0f,
      "Wood048_2K_Color.jpg", "Wood048_2K_Normal.jpg"},
    {"metal", {0.05f, 0.05f, 0.05f}, {0.6f, 0.6f, 0.6f}, {0.9f, 0.9f, 0.9f}, 128.0f,
      "Metal007_2K_Color.jpg", "Metal007_2K_Normal.jpg"},
    {"marker", {0.05f, 0.05f, 0.05f}, {0.86f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f}, 64.0f,
      "red.png", ""},
};
const char* const kLibraryFiles[] = {"Monkey.mtl", "Wall.mtl",  "Ground.mtl",
                                     "bench.mtl",  "ring.mtl",  "sphere.mtl"};

struct MaterialFiles {
    Material material;
    int size;
    const char* colour;  // .png files are written with the image's alpha, .jpg without
    const char* normal;
};
// The walls and the ground are large and seen from close by: 2048 texels. The monkey, bench
// and ring are small, with 400 to 800 texels per world unit already at 1024, several times
// what the screen shows of them; 1024 looks the same there and decodes four times faster.
// The most expensive first, so the encoders of the cheap ones overlap the end.
const MaterialFiles kMaterials[] = {
    {Material::Facade, 2048, "Facade001_2K_Color.png", "Facade001_2K_Normal.jpg"},
    {Material::Ground, 2048, "Ground003_2K_Color.jpg", "Ground003_2K_Normal.jpg"},
    {Material::Marble, 1024, "Marble010_2K_Color.jpg", "Marble010_2K_Normal.jpg"},
    {Material::Wood, 1024, "Wood048_2K_Color.jpg", "Wood048_2K_Normal.jpg"},
    {Material::Metal, 1024, "Metal007_2K_Color.jpg", "Metal007_2K_Normal.jpg"},
};
// JPEG quality. stb_image_write keeps the chroma at full resolution above 90 and halves it each
// way at 90 and below. Colour images are written at 90: their colour changes slowly under the
// detail, which is in the brightness, so they keep a PSNR of 45 dB or more against the computed
// texels (46 to 47 at 92), and the decoder takes about a fifth less time on them (the ground's
// colour image 20 instead of 26 ms).
// Normal maps stay at 92 with full chroma: their x and y components are mostly chroma, and
// halved it would blur the relief at every joint (the facade's mean error would go from 0.7 to
// 2.3 degrees).
constexpr int kColourJpegQuality = 90;
constexpr int kNormalJpegQuality = 92;

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool writeImage(const std::filesystem::path& path, const Image& image, int jpegQuality) {
    std::string name = path.string();
    bool written = endsWith(name, ".png") ? writePng(name, image) : writeJpeg(name, image, jpegQuality);
    if (!written) std::printf("kelvane_assetgen: could not write %s\n", name.c_str());
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: kelvane_assetgen <output directory>\n");
        return 2;
    }
    auto started = std::chrono::steady_clock::now();
    const std::filesystem::path out = argv[1];
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error) {
        std::printf("kelvane_assetgen: could not create %s: %s\n", out.string().c_str(),
                    error.message().c_str());
        return 1;
    }
    // Models are cheap; they run beside the first image.
    auto models = std::async(std::launch::async, [&] {
        bool ok = true;
        for (const ModelFile& model : kModels) {
            ObjModel built = model.make();
            for (const std::string& problem : built.problems()) {
                std::printf("kelvane_assetgen: %s: %s\n", model.file, problem.c_str());
                ok = false;
            }
            ok = writeText(out / model.file, built.toObj()) && ok;
        }
        for (size_t i = 0; i < std::size(kLibraryFiles); ++i) {
            ok = writeText(out / kLibraryFiles[i], kLibraries[i].toMtl()) && ok;
        }
        return ok;
    });

    // Images: texels are computed on every core, one material at a time; the encoders, which
    // are single-threaded, run in the background while the next material is computed.
    std::vector<std::future<bool>> encoders;
    auto encode = [&](std::filesystem::path path, Image image, int jpegQuality) {
        encoders.push_back(std::async(std::launch::async, [path, image = std::move(image), jpegQuality] {
            return writeImage(path, image, jpegQuality);
        }));
    };
    for (const MaterialFiles& files : kMaterials) {
        MaterialImages images = makeMaterial(files.material, files.size);
        encode(out / files.colour, std::move(images.colour), kColourJpegQuality);
        encode(out / files.normal, std::move(images.normal), kNormalJpegQuality);
    }
    encode(out / "red.png", makeRed(), kColourJpegQuality);

    bool ok = models.get();
    for (auto& encoder : encoders) ok = encoder.get() && ok;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!ok) return 1;
    std::printf("kelvane_assetgen: wrote the scene's assets to %s in %.2f s\n",
                out.string().c_str(), seconds);
    return 0;
}
