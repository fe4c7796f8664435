#pragma once
// The component that carries an entity's lighting strengths; entities without one are lit
// with the defaults.

class Material {
public:
    Material() : Material(0.8f, 0.2f) {}
    Material(float diffuseStrength, float specularStrength)
        : diffuseStrength(diffuseStrength), specularStrength(specularStrength), normalScale(3.0f)
    {
    }

    float diffuseStrength;  // weight of the diffuse term
    float specularStrength; // weight of the specular term
    float normalScale;      // how strongly the normal map tilts the surface normal
};
