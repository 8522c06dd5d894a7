// The title's local viewport and widescreen tables handed to their subsystems at start-up.
#pragma once

#include "config/game_toml/game_config.h"

// [netplay] local viewport: split, aspect and projection run values and the viewport setters.
void apply_title_local_viewport(const PSXZorvV4::GameConfig& config);
// The widescreen, culling and instruction-site tables, in setter order; also stores offer_vulkan.
void apply_title_widescreen(const PSXZorvV4::GameConfig& config);
// At every session start, before plugin activation: local-view-only from the netplay view (off
// outside netplay), the title's HUD size again, adaptive backdrop preloading off and no world or
// retained scene predicate (activation removes the native one).
void widescreen_session_start(bool netplay_view);
