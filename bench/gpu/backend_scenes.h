// The demo disc's scene drawn straight through a GPU back end, and the VRAM and hidden window the
// renderer benchmarks draw with.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "gpu/backend.h"

void draw_demo_scene(const GpuBackend& t);

// The benchmarks' 1 MiB VRAM, zeroed once.
std::vector<uint16_t>& bench_vram();

// A hidden 640 x 480 window with the flags, made once per process; null without a display.
SDL_Window* bench_window(const char* title, uint32_t flags);
