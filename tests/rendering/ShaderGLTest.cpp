// Shader programs: the exact console text of every failure, compared whole, and the setters
// read back from the program.
//
// The info logs are the driver's own words, so the expected text is assembled from logs
// fetched here straight from GL for the same sources; what is checked is which blocks appear,
// in which order, and their exact framing.
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include "rendering/Shader.h"
#include "tests/rendering/Support.h"
#include "tests/support/ReadFile.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/Watchdog.h"

namespace {

// Ends in a slash, so file names are appended directly; on its own it also serves as the directory
// case among the paths that are not regular files.
const std::string kData = TEST_DATA_DIR "/rendering/";
const std::string kFileLine = "ERROR::SHADER::FILE_NOT_SUCCESFULLY_READ\n";
// Begins and ends with a newline, so a log without a final newline still gets the rule on a line
// of its own. The whole separator is 5 + 51 + 5 = 61 characters.
const std::string kSeparator = "\n -- " + std::string(51, '-') + " -- \n";

// The whole info log of a shader or a program, read with that kind's two queries.
template <typename Query, typename Read>
std::string fullLog(GLuint name, Query query, Read read)
{
    // GL counts the terminating null in this length and reports 0 when there is no log at all,
    // hence the guard before the read.
    GLint length = 0;
    query(name, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length), '\0');
    if (length > 0)
        read(name, length, nullptr, log.data());
    // Going through c_str() rebuilds the string up to the first null, which drops the counted
    // terminator: a reported length of 6 yields a 5-character log. Without it a stray null would
    // make every comparison fail.
    return log.c_str();
}

std::string fullShaderLog(GLuint shader)
{
    return fullLog(shader, glGetShaderiv, glGetShaderInfoLog);
}

std::string fullProgramLog(GLuint program)
{
    return fullLog(program, glGetProgramiv, glGetProgramInfoLog);
}

// A log shorter than 1023 characters is kept whole and an empty one is fine too, since substr from
// position 0 only clamps the count. The separator is added after the cut, so it is never
// shortened.
std::string block(const std::string& leadIn, const std::string& type, const std::string& log)
{
    return leadIn + type + "\n" + log.substr(0, 1023) + kSeparator;
}

// Appends to `output` only when compilation fails, and returns the shader either way, because a
// failed shader must still be attached for the link step to produce its own log. The caller
// deletes the shader.
GLuint compiled(GLenum stage, const std::string& source, std::string& output, const char* type)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
        output += block("ERROR::SHADER_COMPILATION_ERROR of type: ", type, fullShaderLog(shader));
    return shader;
}

// What building a program from these two sources must print, from the driver's own logs.
std::string expectedOutput(const std::string& vertexSource, const std::string& fragmentSource)
{
    std::string output;
    // The order of these calls fixes the order of the expected blocks: vertex, then fragment, then
    // program.
    const GLuint vertex = compiled(GL_VERTEX_SHADER, vertexSource, output, "VERTEX");
    const GLuint fragment = compiled(GL_FRAGMENT_SHADER, fragmentSource, output, "FRAGMENT");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
        output += block("ERROR::PROGRAM_LINKING_ERROR of type: ", "PROGRAM", fullProgramLog(program));
    // Deleting the program first detaches both shaders, so the two deletions that follow free them
    // at once.
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return output;
}

// Captures standard output only around the constructor, so whatever is printed there is returned.
// Captures cannot be nested, so callers must not have one open. The id handed back is queried
// after this Shader has gone out of scope, so the tests depend on the program outliving the
// object.
std::string outputOfBuilding(const std::string& vertexPath, const std::string& fragmentPath, GLuint* id = nullptr)
{
    testing::internal::CaptureStdout();
    const Shader shader(vertexPath.c_str(), fragmentPath.c_str());
    const std::string output = testing::internal::GetCapturedStdout();
    if (id)
        *id = shader.id;
    return output;
}

GLint linkStatus(GLuint program)
{
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    return ok;
}

TEST(ShaderGL, FramePairsBuildSilently)
{
    // These paths are relative, so the test must run from the directory that holds Shaders.
    const char* pairs[][2] = {
        {"Shaders/default-vertex.vs", "Shaders/default-fragment.fs"},
        {"Shaders/shadow-vertex.vs", "Shaders/shadow-fragment.fs"},
        {"Shaders/debug-vertex.vs", "Shaders/debug-fragment.fs"},
        {"Shaders/line-vertex.vs", "Shaders/line-fragment.fs"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[1]);
        GLuint id = 0;
        EXPECT_EQ(outputOfBuilding(pair[0], pair[1], &id), "");
        EXPECT_EQ(linkStatus(id), GL_TRUE);
    }
}

TEST(ShaderGL, MissingVertexOrFragmentFilePrintsTheSameWholeOutput)
{
    const std::string missingVertex = outputOfBuilding(kData + "absent.vs", kData + "valid.fs");
    const std::string missingFragment = outputOfBuilding(kData + "valid.vs", kData + "absent.fs");

    // Either failure leaves both sources empty.
    EXPECT_EQ(missingVertex, kFileLine + expectedOutput("", ""));
    // Equality here shows that a good file next to a missing one contributes nothing: had the
    // readable source been kept, the two outputs would come from different programs.
    EXPECT_EQ(missingFragment, missingVertex);
    // An empty program can never link, so its block always comes last.
    const std::string programBlockStart = "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n";
    EXPECT_NE(missingVertex.find(programBlockStart), std::string::npos);
    // The last separator ends exactly where the output ends, so nothing is printed after the final
    // block.
    EXPECT_EQ(missingVertex.rfind(kSeparator), missingVertex.size() - kSeparator.size());
}

// A FIFO (whose open would wait for a writer for ever), a device that never ends and a directory
// are no shader files: each gives, at once, the output of a missing file.
TEST(ShaderGL, PathThatIsNotARegularFilePrintsTheMissingFileOutput)
{
    const std::string fifo = testsupport::makeFifo(rendertest::scratchPath("fifo.vs"));
    const struct {
        const char* name;
        std::string vertex, fragment;
    } cases[] = {
        {"fifo as the vertex file", fifo, kData + "valid.fs"},
        {"fifo as the fragment file", kData + "valid.vs", fifo},
        {"zero device as the vertex file", "/dev/zero", kData + "valid.fs"},
        {"zero device as the fragment file", kData + "valid.vs", "/dev/zero"},
        {"random device as the fragment file", kData + "valid.vs", "/dev/urandom"},
        {"directory as the vertex file", kData, kData + "valid.fs"},
    };
    // One real missing-file run serves as the reference for all the cases below.
    const std::string missingFileOutput = outputOfBuilding(kData + "absent.vs", kData + "valid.fs");
    // Stops here if the reference itself lacks the file line; otherwise the cases could agree with
    // an output that is wrong in the same way.
    ASSERT_EQ(missingFileOutput.find(kFileLine), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;

        // Opening the FIFO or reading an endless device could block for ever, so the build runs
        // under a time limit and a hang is reported with the case's name.
        testsupport::finishesWithin(std::chrono::seconds(30), std::string("building a program with the ") + c.name,
                                   [&] { output = outputOfBuilding(c.vertex, c.fragment); });

        EXPECT_EQ(output, missingFileOutput);
    }
}

// An empty file counts as read successfully: only the fragment source is empty and the real vertex
// source is still compiled, unlike the missing-file case, where both are empty.
TEST(ShaderGL, EmptyFileIsReadWithoutTheFileLine)
{
    const std::string empty = rendertest::writeFile("empty.fs", "");

    const std::string output = outputOfBuilding(kData + "valid.vs", empty);

    EXPECT_EQ(output, expectedOutput(readFile(kData + "valid.vs"), ""));
    EXPECT_EQ(output.find(kFileLine), std::string::npos);
    EXPECT_NE(output.find("ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n"), std::string::npos);
}

TEST(ShaderGL, FragmentSyntaxErrorPrintsFragmentThenProgramBlocks)
{
    const std::string output = outputOfBuilding(kData + "valid.vs", kData + "syntax-error.fs");

    EXPECT_EQ(output, expectedOutput(readFile(kData + "valid.vs"), readFile(kData + "syntax-error.fs")));
    const size_t fragment = output.find("ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT\n");
    const size_t program = output.find("ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n");
    // Position 0 means that neither the file line nor a vertex block came before it.
    ASSERT_EQ(fragment, 0u);
    EXPECT_NE(program, std::string::npos);
    // Searches the driver's log text as well as the block headings, so it also relies on the logs
    // not containing this word in capitals.
    EXPECT_EQ(output.find("VERTEX"), std::string::npos);
}

TEST(ShaderGL, LinkFailurePrintsOnlyTheProgramBlock)
{
    GLuint id = 0;
    const std::string output = outputOfBuilding(kData + "valid.vs", kData + "unresolved-function.fs", &id);

    EXPECT_EQ(output, expectedOutput(readFile(kData + "valid.vs"), readFile(kData + "unresolved-function.fs")));
    EXPECT_EQ(output.find("ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n"), 0u);
    EXPECT_EQ(output.find("COMPILATION"), std::string::npos);
    // A failed link still leaves a real program object behind, which is what allows its status to
    // be queried on the next line.
    EXPECT_NE(id, 0u);
    EXPECT_EQ(linkStatus(id), GL_FALSE);
}

TEST(ShaderGL, LongLogIsCutTo1023Characters)
{
    // Every line is its own error, so the log grows with the line count.
    std::string source = "#version 420 core\nout vec4 fragColour;\nvoid main()\n{\n";
    for (int i = 0; i < 80; ++i)
        source += "    fragColour = undeclaredValue" + std::to_string(i) + ";\n";
    source += "}\n";
    const std::string path = rendertest::writeFile("long-log.fs", source);
    std::string unused;
    // Compiles the same source directly to learn the uncut log; the block collected in `unused` is
    // not needed.
    const GLuint probe = compiled(GL_FRAGMENT_SHADER, source, unused, "FRAGMENT");
    const std::string fullLog = fullShaderLog(probe);
    glDeleteShader(probe);
    // A log of 1023 characters or fewer would pass whether or not it was cut, so the test demands
    // one well beyond that.
    ASSERT_GT(fullLog.size(), 2000u) << "the driver's log is too short to show the cut";

    const std::string output = outputOfBuilding(kData + "valid.vs", path);

    // Spelled out without block(), so that a mistake in that helper cannot hide in both sides of
    // the comparison.
    const std::string fragmentBlock =
        "ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT\n" + fullLog.substr(0, 1023) + kSeparator;
    ASSERT_EQ(output.substr(0, fragmentBlock.size()), fragmentBlock);
    EXPECT_EQ(output, expectedOutput(readFile(kData + "valid.vs"), source));
}

class ShaderSetters : public testing::Test {
protected:
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        shader = new Shader((kData + "valid.vs").c_str(), (kData + "valid.fs").c_str());
        // If this fails the test body is skipped, but TearDown still runs and deletes the shader,
        // which is already assigned.
        ASSERT_EQ(testing::internal::GetCapturedStdout(), "");
        // glUniform calls write to the program in use, so it is made current before any setter
        // runs.
        shader->use();
    }
    void TearDown() override
    {
        // Also catches setters that raise a GL error without printing anything, such as a write
        // with the wrong type.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        delete shader;
    }
    // Gives -1 for a name that is not an active uniform, and a declared uniform that the shaders
    // never use may not be active.
    GLint location(const char* name) const { return glGetUniformLocation(shader->id, name); }

    Shader* shader = nullptr;
};

TEST_F(ShaderSetters, ValuesReachTheProgramByName)
{
    // Sixteen different values make a transposed upload visible: element 1 must be 2, and would be
    // 5 if rows and columns were swapped.
    const glm::mat4 model(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);

    shader->setMat4("model", model);
    shader->setVec3("tint", glm::vec3(0.25f, 0.5f, 0.75f));
    shader->setFloat("gain", 2.5f);
    shader->setInt("level", 7);
    shader->setBool("flag", true);

    float matrix[16] = {};
    glGetUniformfv(shader->id, location("model"), matrix);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix[i], glm::value_ptr(model)[i]) << "column-major element " << i;
    float tint[3] = {};
    glGetUniformfv(shader->id, location("tint"), tint);
    EXPECT_EQ(glm::vec3(tint[0], tint[1], tint[2]), glm::vec3(0.25f, 0.5f, 0.75f));
    float gain = 0;
    glGetUniformfv(shader->id, location("gain"), &gain);
    EXPECT_EQ(gain, 2.5f);
    GLint level = 0, flag = 0;
    glGetUniformiv(shader->id, location("level"), &level);
    glGetUniformiv(shader->id, location("flag"), &flag);
    EXPECT_EQ(level, 7);
    EXPECT_EQ(flag, 1);

    // Uniforms start at 0 after linking, so false is tested after true; on its own it would pass
    // even if the setter did nothing.
    shader->setBool("flag", false);
    glGetUniformiv(shader->id, location("flag"), &flag);
    EXPECT_EQ(flag, 0);
}

TEST_F(ShaderSetters, UnknownUniformIsIgnoredSilently)
{
    // A known value set beforehand shows that the ignored writes below do not land in another
    // uniform.
    shader->setFloat("gain", 1.5f);

    testing::internal::CaptureStdout();
    shader->setFloat("notDeclared", 9.0f);
    shader->setMat4("lightSpaceMatrix", glm::mat4(3.0f));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    float gain = 0;
    glGetUniformfv(shader->id, location("gain"), &gain);
    EXPECT_EQ(gain, 1.5f);
}

TEST_F(ShaderSetters, CopyMakesTheSameProgramCurrent)
{
    Shader copy = *shader;
    // Clears the current program that SetUp selected, so the check can pass only through the
    // copy's use().
    glUseProgram(0);

    copy.use();

    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), shader->id);
}

} // namespace
