// The launcher's modal prompts: BIOS, rebuild, skip and restore confirmations.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// Draws every prompt whose model flag is raised, in the fixed order.
void draw_prompts(LauncherModel* model, const LauncherTheme* theme);
