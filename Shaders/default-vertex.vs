#version 420 core
// Lit program, vertex stage: world-space position and tangent frame, and the position in the
// light's clip space for the shadow lookup.

layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
layout(location = 3) in vec3 aTangent;
layout(location = 4) in vec3 aBitangent;

uniform mat4 model;
uniform mat4 view;
uniform mat4 projection;
uniform mat4 lightSpaceMatrix;

out VertexData {
    vec3 worldPosition;
    vec2 texCoord;
    vec3 tangent;   // world space, orthogonal to the normal, unit length
    vec3 bitangent; // world space, completes a frame with the handedness of the attributes
    vec3 normal;    // world space, unit length
    vec4 lightSpacePosition;
} vs_out;

// A model file can yield zero or non-finite tangents (texture coordinates without area).
vec3 finiteOrZero(vec3 v)
{
    return (any(isnan(v)) || any(isinf(v))) ? vec3(0.0) : v;
}

// Any unit vector orthogonal to the unit vector n.
vec3 orthogonalTo(vec3 n)
{
    vec3 axis = abs(n.x) < 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
    return normalize(cross(axis, n));
}

void main()
{
    vec4 world = model * vec4(aPosition, 1.0);
    // Normals go through the inverse transpose, which keeps them perpendicular under
    // non-uniform scale. Up to the factor 1/det, that is the cofactor matrix: three cross
    // products instead of an inverse per vertex (the length is normalised away below; the sign
    // of det keeps the normal's side when the model matrix mirrors).
    mat3 linear = mat3(model);
    mat3 normalMatrix = mat3(cross(linear[1], linear[2]), cross(linear[2], linear[0]), cross(linear[0], linear[1]));
    normalMatrix *= sign(dot(linear[0], normalMatrix[0]));

    vec3 n = normalMatrix * aNormal;
    n = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 1.0, 0.0);

    // Gram-Schmidt: take the tangent's part orthogonal to the normal; fall back to any
    // orthogonal axis where nothing is left of it.
    vec3 t = linear * finiteOrZero(aTangent);
    t -= n * dot(n, t);
    t = dot(t, t) > 1e-12 ? normalize(t) : orthogonalTo(n);

    // The bitangent attribute only says which way the frame turns (mirrored texture mapping).
    vec3 b = cross(n, t);
    if (dot(b, linear * finiteOrZero(aBitangent)) < 0.0)
        b = -b;

    vs_out.worldPosition = world.xyz;
    vs_out.texCoord = aTexCoord;
    vs_out.tangent = t;
    vs_out.bitangent = b;
    vs_out.normal = n;
    vs_out.lightSpacePosition = lightSpaceMatrix * world;
    gl_Position = projection * view * world;
}
