#version 420 core
// Depth program, fragment stage: only depth is written, and with no fragment work at all
// the rasteriser can keep to its depth-only path.

void main()
{
}
