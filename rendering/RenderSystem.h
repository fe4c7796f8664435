#pragma once
// Draws the world once per frame for every camera entity: a shadow pass from the directional
// light into an 8192 by 8192 depth map, the lit pass of the opaque and then the blended draw
// items, a set-up step for the debug program, and the line sets. The frame loop calls
// render() after the world's tick; the system's own tick does nothing. Q toggles
// multisampling.
//
// The shadow map and its framebuffer are plain GL names, made once and never deleted.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "app/InputEvents.h"
#include "ecs/World.h"
#include "rendering/Material.h"
#include "rendering/Mesh.h"
#include "rendering/Shader.h"

class RenderSystem : public ECS::EntitySystem, public ECS::EventSubscriber<InputEvent> {
public:
    // One mesh to draw, made afresh every frame. Holding the mesh by value is cheap: copies
    // share its GPU objects and its CPU-side lists.
    class RenderObject {
    public:
        RenderObject(const glm::mat4& transform, const glm::vec3& origin, unsigned int textureId,
                     unsigned int normalmapId, const Mesh& mesh, float distance, const Material& material);

        // Draws with `shader`, which the caller has made current. A texture name of 0 binds
        // nothing, so the unit keeps the previous item's texture.
        void render(Shader shader) const;

        glm::mat4 transform;  // the entity's Transform matrix
        glm::vec3 origin;     // world position
        uint32_t textureId;   // unit 1; 0: none
        uint32_t normalmapId; // unit 2; 0: none
        Mesh mesh;
        float distance;       // from the camera, when the item was made
        Material material;
    };

    RenderSystem();

    // Creates the shadow-map depth texture and the framebuffer that renders into it. A map that
    // memory cannot hold is halved until it fits (shadowWidth and shadowHeight say its size), or,
    // when none fits or the GL cannot draw into it, left out: both sizes are then 0, the shadow
    // pass is skipped and nothing is in shadow. Each case prints one line.
    void setup();

    void configure(ECS::World* world) override;
    void receive(ECS::World* world, const InputEvent& event) override;

    // List 0: opaque items in collection order. List 1: blended items, farthest first. Only
    // items whose distance band strictly contains the camera distance are made.
    std::vector<std::vector<RenderObject>> getRenderObjects(ECS::World* world, glm::vec3 cameraPosition);

    void render(ECS::World* world, Shader lit, Shader depth, Shader debug, Shader line);

    // The light's view and orthographic projection for a light direction, as the shadow and lit
    // passes use it. A direction that is zero or not finite falls back to defaultLightDirection;
    // one (nearly) parallel to +Y looks down with -Z as its up vector, where the usual +Y up
    // would leave the look-at undefined.
    static glm::mat4 lightSpaceMatrix(glm::vec3 direction);
    // The direction render() uses: the last DirectionalLight's, or the default when the world
    // has none or that direction is unusable.
    static glm::vec3 usableLightDirection(glm::vec3 direction);
    static const glm::vec3 defaultLightDirection;

    int32_t screenWidth;
    int32_t screenHeight;
    int32_t shadowWidth;
    int32_t shadowHeight;
    uint32_t depthMap;
    uint32_t depthMapFBO;

private:
    // Storage for the depth map at that size; false when it did not fit.
    bool allocateDepthMap(int width, int height);
    void withoutShadows();
};
