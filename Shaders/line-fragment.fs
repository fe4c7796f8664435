#version 420 core
// Line program, fragment stage: one colour, half transparent, so that many overlapping cells
// stay readable and the scene shows through them.

out vec4 fragColour;

void main()
{
    fragColour = vec4(1.0, 0.5, 0.1, 0.5);
}
