// The one implementation unit of the image decoder. Only PNG and JPEG are read by the
// program, so the other formats are compiled out. Its heap requests go through malloc as
// before, with the largest one noted (Util/ImageDecoderMemory.h).
#include <atomic>
#include <cstdlib>

#include "Util/ImageDecoderMemory.h"

namespace {

std::atomic<size_t> largestRequest{0};

void noteRequest(size_t size)
{
    size_t largest = largestRequest.load(std::memory_order_relaxed);
    while (size > largest && !largestRequest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
}

void* decoderMalloc(size_t size)
{
    noteRequest(size);
    return std::malloc(size);
}

void* decoderRealloc(void* block, size_t size)
{
    noteRequest(size);
    return std::realloc(block, size);
}

} // namespace

size_t largestImageDecoderRequest()
{
    return largestRequest.load(std::memory_order_relaxed);
}

void resetLargestImageDecoderRequest()
{
    largestRequest.store(0, std::memory_order_relaxed);
}

#define STBI_MALLOC(size) decoderMalloc(size)
#define STBI_REALLOC(block, size) decoderRealloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>
