#include "rendering/Shader.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>

namespace {

// Logs are fetched into a fixed buffer, so a longer log is cut to its first 1023 characters.
constexpr GLsizei kLogBufferSize = 1024;

GLuint compileShader(GLenum stage, const std::string& source)
{
    const char* text = source.c_str();
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

} // namespace

Shader::Shader(const char* vertexPath, const char* fragmentPath) : id(0)
{
    // Read both files before taking either source, so that a failure on either leaves both
    // empty. Opening the vertex file throws before the fragment file is tried.
    std::string vertexSource;
    std::string fragmentSource;
    std::ifstream vertexFile;
    std::ifstream fragmentFile;
    vertexFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    fragmentFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    try {
        vertexFile.open(vertexPath);
        fragmentFile.open(fragmentPath);
        std::stringstream vertexStream;
        std::stringstream fragmentStream;
        vertexStream << vertexFile.rdbuf();
        fragmentStream << fragmentFile.rdbuf();
        vertexFile.close();
        fragmentFile.close();
        vertexSource = vertexStream.str();
        fragmentSource = fragmentStream.str();
    } catch (const std::ifstream::failure&) {
        std::cout << "ERROR::SHADER::FILE_NOT_SUCCESFULLY_READ" << std::endl;
    }

    // Every step runs whatever failed before it: a broken stage is still attached, the link
    // then fails too and reports its own block.
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, vertexSource);
    checkCompileErrors(vertex, "VERTEX");
    const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, fragmentSource);
    checkCompileErrors(fragment, "FRAGMENT");

    id = glCreateProgram();
    glAttachShader(id, vertex);
    glAttachShader(id, fragment);
    glLinkProgram(id);
    checkCompileErrors(id, "PROGRAM");

    // The linked program keeps its own reference; the objects go once it is deleted (never).
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

void Shader::use()
{
    glUseProgram(id);
}

void Shader::setBool(const std::string& name, bool value) const
{
    glUniform1i(glGetUniformLocation(id, name.c_str()), value ? 1 : 0);
}

void Shader::setInt(const std::string& name, int value) const
{
    glUniform1i(glGetUniformLocation(id, name.c_str()), value);
}

void Shader::setFloat(const std::string& name, float value) const
{
    glUniform1f(glGetUniformLocation(id, name.c_str()), value);
}

void Shader::setMat4(const std::string& name, glm::mat4 value) const
{
    glUniformMatrix4fv(glGetUniformLocation(id, name.c_str()), 1, GL_FALSE, glm::value_ptr(value));
}

void Shader::setVec3(const std::string& name, glm::vec3 value) const
{
    glUniform3f(glGetUniformLocation(id, name.c_str()), value.x, value.y, value.z);
}

void Shader::checkCompileErrors(unsigned int object, const std::string& type)
{
    GLint success = 0;
    // Zeroed, so that a driver that reports failure without writing a log prints nothing
    // rather than whatever the stack held.
    GLchar log[kLogBufferSize] = {};
    const char* leadIn = nullptr;
    if (type != "PROGRAM") {
        glGetShaderiv(object, GL_COMPILE_STATUS, &success);
        if (success)
            return;
        glGetShaderInfoLog(object, kLogBufferSize, nullptr, log);
        leadIn = "ERROR::SHADER_COMPILATION_ERROR of type: ";
    } else {
        glGetProgramiv(object, GL_LINK_STATUS, &success);
        if (success)
            return;
        glGetProgramInfoLog(object, kLogBufferSize, nullptr, log);
        leadIn = "ERROR::PROGRAM_LINKING_ERROR of type: ";
    }
    std::cout << leadIn << type << "\n"
              << log << "\n -- --------------------------------------------------- -- " << std::endl;
}
