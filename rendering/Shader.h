#pragma once
// One linked GLSL program built from a vertex file and a fragment file.
//
// A Shader is nothing but the program's GL name: copies refer to the same program, none owns
// it and nothing deletes it (GL objects live until the context ends), which is what makes
// passing programs by value to the render passes cheap and safe. Do not add a deleting
// destructor.
//
// Construction never fails: unreadable files, compile errors and link errors are written to
// standard output and the (possibly unlinked) program is kept.
//
// Uniforms are looked up by name on every set, on whichever program is current (make this one
// current with use() first); a name the program lacks is ignored.

#include <cstdint>
#include <string>

#include <glm/glm.hpp>

class Shader {
public:
    Shader(const char* vertexPath, const char* fragmentPath);

    void use();

    void setBool(const std::string& name, bool value) const;
    void setInt(const std::string& name, int value) const;
    void setFloat(const std::string& name, float value) const;
    void setMat4(const std::string& name, glm::mat4 value) const;
    void setVec3(const std::string& name, glm::vec3 value) const;

    uint32_t id;

private:
    // `type` is "VERTEX" or "FRAGMENT" for a shader object, "PROGRAM" for the program.
    void checkCompileErrors(unsigned int object, const std::string& type);
};
