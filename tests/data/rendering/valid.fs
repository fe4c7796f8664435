#version 420 core
uniform vec3 tint;
uniform float gain;
uniform int level;
uniform bool flag;
out vec4 fragColour;
void main()
{
    fragColour = vec4(tint * gain, float(level) + (flag ? 1.0 : 0.0));
}
