#include "rendering/Lines.h"

#include <glad/gl.h>

Lines::Lines(std::vector<Vector> points) : VAO(0), VBO(0), pointCount(static_cast<int32_t>(points.size()))
{
    std::vector<float> flat;
    flat.reserve(points.size() * 3);
    for (const Vector& point : points) {
        flat.push_back(point[0]);
        flat.push_back(point[1]);
        flat.push_back(point[2]);
    }

    glGenVertexArrays(1, &VAO);
    glGenBuffers(1, &VBO);
    glBindVertexArray(VAO);
    glBindBuffer(GL_ARRAY_BUFFER, VBO);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(flat.size() * sizeof(float)), flat.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
}

void Lines::render() const
{
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glBindVertexArray(VAO);
    glLineWidth(1.0f);
    glDrawArrays(GL_LINES, 0, pointCount);
    glLineWidth(1.0f);
}
