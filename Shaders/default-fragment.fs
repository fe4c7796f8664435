#version 420 core
// Lit program, fragment stage: Blinn-Phong from one directional light over a sky/ground
// ambient, tangent-space normal mapping, and percentage-closer filtered shadows.
//
// Colours are shaded in (approximately) linear light: texels are squared on the way in and
// the result square-rooted on the way out, a cheap stand-in for the sRGB curve.

in VertexData {
    vec3 worldPosition;
    vec2 texCoord;
    vec3 tangent;
    vec3 bitangent;
    vec3 normal;
    vec4 lightSpacePosition;
} fs_in;

// The system never sets a sampler uniform: the units are fixed here.
layout(binding = 0) uniform sampler2D shadowMap;
layout(binding = 1) uniform sampler2D colourTexture;
layout(binding = 2) uniform sampler2D normalMap;

uniform vec3 lightDirection; // toward the light
uniform vec3 cameraPosition;
uniform float diffuseStrength;
uniform float specularStrength;
uniform float normalScale;

out vec4 fragColour;

const vec3 kLightColour = vec3(1.0, 0.96, 0.88);
const vec3 kSkyAmbient = vec3(0.36, 0.42, 0.46);
const vec3 kGroundAmbient = vec3(0.16, 0.14, 0.12);
// The specular exponent, 48, as x^16 cubed: four squarings and two products instead of the
// exponential and logarithm that pow() costs a software rasteriser per fragment.
float shininessPower(float x)
{
    float x2 = x * x;
    float x4 = x2 * x2;
    float x8 = x4 * x4;
    float x16 = x8 * x8;
    return x16 * x16 * x16;
}

// World units one depth unit of the light's projection spans (its far minus near plane), and
// the width of the light's box: the bias is worked out in world units and converted.
const float kLightDepthRange = 99.0;
const float kLightBoxWidth = 40.0;

// Fraction of light that reaches the fragment, 1 outside the light's box. One gather of the
// 2x2 depths around the sample, compared and filtered bilinearly: the map's texels are about
// 5 mm across, so that smooths the edge over a texel without further taps.
float shadowVisibility(float cosTheta)
{
    vec3 p = fs_in.lightSpacePosition.xyz / fs_in.lightSpacePosition.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0)
        return 1.0;

    vec2 size = vec2(textureSize(shadowMap, 0));
    // Slope-scaled bias: a texel covers more depth the more the surface turns from the light.
    // The filter reaches a texel out, so the bias covers that reach plus rounding.
    float texelWorld = kLightBoxWidth / size.x;
    float tanTheta = sqrt(max(1.0 - cosTheta * cosTheta, 0.0)) / max(cosTheta, 0.05);
    float bias = texelWorld * (0.5 + 1.5 * min(tanTheta, 20.0)) / kLightDepthRange;

    // textureGather returns the 2x2 texels around the sample: x (0,1), y (1,1), z (1,0),
    // w (0,0); fract() of the texel position gives the bilinear weights.
    vec2 texel = p.xy * size;
    vec4 pass = step(vec4(p.z - bias), textureGather(shadowMap, p.xy));
    vec2 f = fract(texel - 0.5);
    return mix(mix(pass.w, pass.z, f.x), mix(pass.x, pass.y, f.x), f.y);
}

void main()
{
    vec4 texel = texture(colourTexture, fs_in.texCoord);
    vec3 albedo = texel.rgb * texel.rgb;

    // Normal map, tilted by normalScale. A texel with no upward part (a blank or missing map
    // reads as black) keeps the surface normal.
    vec3 mapped = texture(normalMap, fs_in.texCoord).xyz * 2.0 - 1.0;
    // Nothing is culled, so a back face can be the visible one (the walls are single sheets):
    // it is lit on the side the viewer sees.
    vec3 geometric = normalize(gl_FrontFacing ? fs_in.normal : -fs_in.normal);
    vec3 n = geometric;
    if (mapped.z > 0.0) {
        mapped.xy *= normalScale;
        mat3 tbn = mat3(fs_in.tangent, fs_in.bitangent, geometric);
        n = normalize(tbn * mapped);
    }

    vec3 l = normalize(lightDirection);
    vec3 v = normalize(cameraPosition - fs_in.worldPosition);
    vec3 h = normalize(l + v);
    float nDotL = dot(n, l);

    vec3 ambient = albedo * mix(kGroundAmbient, kSkyAmbient, n.y * 0.5 + 0.5);
    vec3 colour = ambient;
    // Surfaces turned from the light are in their own shadow: no lookup needed.
    float geometricCos = dot(geometric, l);
    if (nDotL > 0.0 && geometricCos > 0.0) {
        float visibility = shadowVisibility(geometricCos);
        vec3 diffuse = diffuseStrength * nDotL * albedo;
        vec3 specular = vec3(specularStrength * shininessPower(max(dot(n, h), 0.0)));
        colour += visibility * kLightColour * (diffuse + specular);
    }
    fragColour = vec4(sqrt(colour), texel.a);
}
