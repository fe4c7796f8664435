#include "rendering/Shader.h"

#include <cstdio>
#include <iostream>
#include <utility>

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "Util/RegularFile.h"

namespace {

// Logs are fetched into a fixed buffer, so a longer log is cut to its first 1023 characters.
constexpr GLsizei kLogBufferSize = 1024;

// The rest of an open file; false on a read error.
bool readAll(std::FILE* file, std::string& text)
{
    char chunk[1 << 16];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    return !std::ferror(file);
}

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
    // Both files are opened before either is read, the vertex file first; when it cannot be
    // opened the fragment file is not tried. Both are read before either source is taken, so a
    // failure on either leaves both empty. Only regular files are read (see openRegularStream):
    // a FIFO or a device fails like a missing file. Plain reads of the opened files take the
    // place of the input file streams that open the path themselves, and would wait for ever on
    // a FIFO; the texts read are the same.
    std::string vertexSource;
    std::string fragmentSource;
    std::FILE* vertexFile = openRegularStream(vertexPath);
    std::FILE* fragmentFile = vertexFile ? openRegularStream(fragmentPath) : nullptr;
    std::string vertexText;
    std::string fragmentText;
    const bool read = fragmentFile && readAll(vertexFile, vertexText) && readAll(fragmentFile, fragmentText);
    if (vertexFile)
        std::fclose(vertexFile);
    if (fragmentFile)
        std::fclose(fragmentFile);
    if (read) {
        vertexSource = std::move(vertexText);
        fragmentSource = std::move(fragmentText);
    } else {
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
