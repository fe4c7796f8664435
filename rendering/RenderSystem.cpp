#include "rendering/RenderSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "model/ObjMesh.h"
#include "movement/Camera.h"
#include "movement/Transform.h"
#include "rendering/DirectionalLight.h"
#include "rendering/GLMemory.h"
#include "rendering/Lines.h"
#include "rendering/Texture.h"

namespace {

// The light's box: an orthographic volume 40 units across, looking from 40 units out.
constexpr float kLightNear = 1.0f;
constexpr float kLightFar = 100.0f;
constexpr float kLightHalfExtent = 20.0f;
constexpr float kLightEyeDistance = 40.0f;

// The smallest shadow map tried when memory cannot hold the full one (4 MB).
constexpr int kSmallestShadowMap = 1024;

// Beyond this |cos| between the light direction and +Y, a +Y up vector no longer gives the
// look-at a well-conditioned side axis.
constexpr float kParallelToUp = 0.999f;

bool isFinite(glm::vec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The item for one mesh of an entity, or nothing when the camera distance lies outside the
// mesh's band. Both limits are exclusive, so a NaN distance draws nothing either.
void collect(std::vector<std::vector<RenderSystem::RenderObject>>& lists, ECS::Entity* entity,
             const Transform& transform, const ObjMesh& mesh, float distance, const Texture* texture)
{
    if (!(mesh.minDistance < distance && distance < mesh.maxDistance))
        return;
    const Material material = entity->has<Material>() ? *entity->get<Material>().component : Material();
    const unsigned int textureId = texture ? texture->id : 0;
    const unsigned int normalmapId = texture ? texture->normalmapId : 0;
    const bool blended = texture && texture->transparent;
    lists[blended ? 1 : 0].emplace_back(transform.matrix, transform.origin, textureId, normalmapId, mesh, distance,
                                        material);
}

} // namespace

const glm::vec3 RenderSystem::defaultLightDirection = glm::normalize(glm::vec3(0.4f, 1.0f, 0.3f));

RenderSystem::RenderObject::RenderObject(const glm::mat4& transform, const glm::vec3& origin, unsigned int textureId,
                                         unsigned int normalmapId, const Mesh& mesh, float distance,
                                         const Material& material)
    : transform(transform), origin(origin), textureId(textureId), normalmapId(normalmapId), mesh(mesh),
      distance(distance), material(material)
{
}

void RenderSystem::RenderObject::render(Shader shader) const
{
    shader.setMat4("model", Transform::placement(transform, origin));
    if (textureId != 0) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, textureId);
    }
    if (normalmapId != 0) {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, normalmapId);
    }
    shader.setFloat("diffuseStrength", material.diffuseStrength);
    shader.setFloat("specularStrength", material.specularStrength);
    shader.setFloat("normalScale", material.normalScale);
    mesh.render();
}

RenderSystem::RenderSystem()
    : screenWidth(1280), screenHeight(720), shadowWidth(8192), shadowHeight(8192), depthMap(0), depthMapFBO(0)
{
    setup();
}

void RenderSystem::setup()
{
    // Held until the first frame (see GLMemory.h).
    glmemory::holdDrawingReserve();

    glGenFramebuffers(1, &depthMapFBO);
    glGenTextures(1, &depthMap);

    glBindTexture(GL_TEXTURE_2D, depthMap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

    // The map's storage (256 MB at its full size). What memory cannot hold is halved, down to
    // kSmallestShadowMap; below that, or when the GL cannot render into the map, there are no
    // shadows. Each gives one line.
    const int fullWidth = shadowWidth;
    const int fullHeight = shadowHeight;
    while (!allocateDepthMap(shadowWidth, shadowHeight)) {
        if (std::max(shadowWidth, shadowHeight) <= kSmallestShadowMap) {
            std::cout << "Not enough memory for a shadow map: drawn without shadows" << std::endl;
            withoutShadows();
            return;
        }
        shadowWidth = std::max(1, shadowWidth / 2);
        shadowHeight = std::max(1, shadowHeight / 2);
    }
    if (shadowWidth != fullWidth || shadowHeight != fullHeight)
        std::cout << "Not enough memory for a shadow map of " << fullWidth << "x" << fullHeight << ": "
                  << shadowWidth << "x" << shadowHeight << " instead" << std::endl;

    // Depth only: no colour buffer is drawn or read.
    glBindFramebuffer(GL_FRAMEBUFFER, depthMapFBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthMap, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::cout << "The shadow map cannot be drawn into: drawn without shadows" << std::endl;
        withoutShadows();
        return;
    }

    // The map's pages are only allocated by the first write. Clearing it now, and flushing so
    // that the GL starts at once, lets a software GL fault those pages in on its own threads
    // while the scene's files are read, instead of in the first frame.
    glClear(GL_DEPTH_BUFFER_BIT);
    glFlush();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool RenderSystem::allocateDepthMap(int width, int height)
{
    if (!glmemory::fits(uint64_t(width) * uint64_t(height) * sizeof(float)))
        return false;
    glmemory::clearErrors();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    return glmemory::succeeded();
}

void RenderSystem::withoutShadows()
{
    // One texel at the far plane: every lookup of the lit pass finds nothing nearer the light.
    // The shadow pass is left out (render() skips it for a map of no size).
    shadowWidth = 0;
    shadowHeight = 0;
    const float farthest = 1.0f;
    glBindTexture(GL_TEXTURE_2D, depthMap);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &farthest);
}

void RenderSystem::configure(ECS::World* world)
{
    world->subscribe<InputEvent>(this);
}

void RenderSystem::receive(ECS::World* world, const InputEvent& event)
{
    (void)world;
    if (event.key != GLFW_KEY_Q || event.action != GLFW_PRESS)
        return;
    if (glIsEnabled(GL_MULTISAMPLE))
        glDisable(GL_MULTISAMPLE);
    else
        glEnable(GL_MULTISAMPLE);
}

std::vector<std::vector<RenderSystem::RenderObject>> RenderSystem::getRenderObjects(ECS::World* world,
                                                                                    glm::vec3 cameraPosition)
{
    std::vector<std::vector<RenderObject>> lists(2);

    // Single meshes: drawn only with a texture.
    world->each<ObjMesh, Transform, Texture>([&](ECS::Entity* entity, ECS::ComponentHandle<ObjMesh> mesh,
                                                 ECS::ComponentHandle<Transform> transform,
                                                 ECS::ComponentHandle<Texture> texture) {
        const float distance = glm::distance(cameraPosition, transform->origin);
        collect(lists, entity, *transform.component, *mesh.component, distance, texture.component);
    });

    // Levels of detail: every level is tested on its own, so overlapping bands draw several
    // levels and a gap draws none. The texture is optional here.
    world->each<LODObjMesh, Transform>([&](ECS::Entity* entity, ECS::ComponentHandle<LODObjMesh> lod,
                                           ECS::ComponentHandle<Transform> transform) {
        const float distance = glm::distance(cameraPosition, transform->origin);
        const Texture* texture = entity->has<Texture>() ? entity->get<Texture>().component : nullptr;
        for (const ObjMesh& level : lod->levels)
            collect(lists, entity, *transform.component, level, distance, texture);
    });

    // Blended items are drawn back to front so that nearer ones blend over farther ones.
    std::sort(lists[1].begin(), lists[1].end(),
              [](const RenderObject& a, const RenderObject& b) { return a.distance > b.distance; });
    return lists;
}

glm::vec3 RenderSystem::usableLightDirection(glm::vec3 direction)
{
    if (!isFinite(direction) || glm::dot(direction, direction) <= 0.0f)
        return defaultLightDirection;
    return direction;
}

glm::mat4 RenderSystem::lightSpaceMatrix(glm::vec3 direction)
{
    direction = usableLightDirection(direction);
    const glm::vec3 unit = glm::normalize(direction);
    const glm::vec3 up = std::abs(unit.y) > kParallelToUp ? glm::vec3(0.0f, 0.0f, -1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::mat4 projection =
        glm::ortho(-kLightHalfExtent, kLightHalfExtent, -kLightHalfExtent, kLightHalfExtent, kLightNear, kLightFar);
    const glm::mat4 view = glm::lookAt(direction * kLightEyeDistance, -direction, up);
    return projection * view;
}

void RenderSystem::render(ECS::World* world, Shader lit, Shader depth, Shader debug, Shader line)
{
    // The scene is built: its reserve goes to the drawing.
    glmemory::releaseDrawingReserve();
    world->each<Camera, Transform>([&](ECS::Entity*, ECS::ComponentHandle<Camera> camera,
                                       ECS::ComponentHandle<Transform> cameraTransform) {
        // Collect
        const glm::vec3 cameraPosition = cameraTransform->origin;
        const std::vector<std::vector<RenderObject>> lists = getRenderObjects(world, cameraPosition);
        const std::vector<RenderObject>& opaque = lists[0];
        const std::vector<RenderObject>& blended = lists[1];

        // Light: the last one wins.
        glm::vec3 lightDirection = defaultLightDirection;
        world->each<DirectionalLight>(
            [&](ECS::Entity*, ECS::ComponentHandle<DirectionalLight> light) { lightDirection = light->direction; });
        lightDirection = usableLightDirection(lightDirection);
        const glm::mat4 lightSpace = lightSpaceMatrix(lightDirection);

        // Shadow pass: only opaque items cast shadows. Without a map (memory could not hold
        // one) there is none.
        depth.use();
        depth.setMat4("lightSpaceMatrix", lightSpace);
        if (shadowWidth > 0) {
            glViewport(0, 0, shadowWidth, shadowHeight);
            glBindFramebuffer(GL_FRAMEBUFFER, depthMapFBO);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            for (const RenderObject& item : opaque)
                item.render(depth);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }

        // Screen
        glViewport(0, 0, screenWidth, screenHeight);
        glClearColor(0.6f, 0.9f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        // Lit pass: opaque items, then blended ones far to near.
        const glm::mat4 cameraMatrix = Transform::placement(cameraTransform->matrix, cameraTransform->origin);
        const glm::mat4 view = glm::inverse(cameraMatrix);
        lit.use();
        lit.setVec3("lightDirection", lightDirection);
        lit.setMat4("lightSpaceMatrix", lightSpace);
        lit.setMat4("projection", camera->projection);
        lit.setMat4("view", view);
        lit.setVec3("cameraPosition", cameraPosition);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, depthMap);
        for (const RenderObject& item : opaque)
            item.render(lit);
        for (const RenderObject& item : blended)
            item.render(lit);

        // Debug program: ready to show the shadow map with renderQuad, which the frame does
        // not call.
        debug.use();
        debug.setFloat("near_plane", kLightNear);
        debug.setFloat("far_plane", kLightFar);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, depthMap);

        // Lines, in world coordinates; they need no Transform.
        line.use();
        line.setMat4("projection", camera->projection);
        line.setMat4("view", view);
        line.setMat4("model", glm::mat4(1.0f));
        world->each<Lines>([&](ECS::Entity*, ECS::ComponentHandle<Lines> lines) { lines->render(); });
    });
}
