// The demo disc's scene drawn straight through a GPU back end, for the renderer benchmarks.
#pragma once

#include "gpu/backend.h"

void draw_demo_scene(const GpuBackend& t);
