#pragma once
// Everything the game needs to build and drive its UI.
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_event.h"
#include "engine/ui/ui_graphics.h"
