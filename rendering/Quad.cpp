/*
 * Draws a textured quad from GL objects that the first call builds and later calls reuse through
 * two globals, so a GL context must be current.
 */
#include "rendering/Quad.h"

#include <glad/gl.h>

uint32_t quadVAO = 0;
uint32_t quadVBO = 0;

void renderQuad()
{
    if (quadVAO == 0) {
        // The strip's order, top left, bottom left, top right, bottom right, makes two triangles
        // that share the diagonal.
        const float vertices[] = {
            // x, y, z, u, v
            -1.0f, 1.0f, 0.0f, 0.0f, 1.0f,  //
            -1.0f, -1.0f, 0.0f, 0.0f, 0.0f, //
            1.0f, 1.0f, 0.0f, 1.0f, 1.0f,   //
            1.0f, -1.0f, 0.0f, 1.0f, 0.0f,  //
        };
        glGenVertexArrays(1, &quadVAO);
        glGenBuffers(1, &quadVBO);
        glBindVertexArray(quadVAO);
        glBindBuffer(GL_ARRAY_BUFFER, quadVBO);
        glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        // Texture coordinates follow three position floats: byte 12 of each 20-byte vertex.
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
    }
    glBindVertexArray(quadVAO);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}
