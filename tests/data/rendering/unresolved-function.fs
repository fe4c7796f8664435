#version 420 core
// Compiles on its own; the function is never defined, so linking fails.
out vec4 fragColour;
vec4 shade();
void main()
{
    fragColour = shade();
}
