#pragma once
// Everything the game needs to build and drive its UI.
#include "engine/canvas.h"
#include "engine/event_system.h"
#include "engine/ui_controls.h"
#include "engine/ui_event.h"
#include "engine/ui_graphics.h"
