#pragma once
// The image decoder's heap requests, watched: tests read the largest single request to see that
// an image refused from its header never had its pixels allocated.

#include <cstddef>

// The largest block the decoder has asked for since the last reset (0 for none).
size_t largestImageDecoderRequest();
void resetLargestImageDecoderRequest();
