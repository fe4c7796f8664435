#pragma once
// Exact comparison of materials for the reader targets: every field, floats bit for bit.

#include <cstring>

#include "model/ObjLoader.h"

namespace fuzz {

inline bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool sameColour(const objl::Vector3& a, const objl::Vector3& b)
{
    return sameBits(a.X, b.X) && sameBits(a.Y, b.Y) && sameBits(a.Z, b.Z);
}

inline bool sameMaterial(const objl::Material& a, const objl::Material& b)
{
    return a.name == b.name && sameColour(a.Ka, b.Ka) && sameColour(a.Kd, b.Kd) && sameColour(a.Ks, b.Ks) &&
           sameBits(a.Ns, b.Ns) && sameBits(a.Ni, b.Ni) && sameBits(a.d, b.d) && a.illum == b.illum &&
           a.map_Ka == b.map_Ka && a.map_Kd == b.map_Kd && a.map_Ks == b.map_Ks && a.map_Ns == b.map_Ns &&
           a.map_d == b.map_d && a.map_bump == b.map_bump;
}

} // namespace fuzz
