#pragma once
// A screen-filling quad (positions in normalised device coordinates, texture coordinates
// 0..1) for looking at a texture on screen with a pass-through program.

#include <cstdint>

extern uint32_t quadVAO; // 0 until the quad is made
extern uint32_t quadVBO;

// Makes the quad on first use, then draws it as a triangle strip.
void renderQuad();
