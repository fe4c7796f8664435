#version 420 core
// Debug program, fragment stage: the shadow map as grey, by distance from the light.

in vec2 texCoord;

layout(binding = 0) uniform sampler2D depthMap;

uniform float near_plane;
uniform float far_plane;

out vec4 fragColour;

void main()
{
    float depth = texture(depthMap, texCoord).r;
    // The light's projection is orthographic, so window depth is already linear in distance:
    // map it back to world units, then show near as black and the far plane as white.
    float distance = near_plane + depth * (far_plane - near_plane);
    fragColour = vec4(vec3(distance / far_plane), 1.0);
}
