#pragma once
// The whole entity-component runtime in one include.
#include "ecs/Component.h"
#include "ecs/Event.h"
#include "ecs/Query.h"
#include "ecs/World.h"
