// The in-game menu drawn with Dear ImGui: a centred window with the sections, the page's rows, a
// footer with the hints, the status line and Resume, and the toast.
#pragma once

#include "launcher/window/launcher_theme.h"
#include "launcher/runtime_ui/runtime_ui.h"

extern "C" {
// Emits the menu windows into the current GUI frame; nothing without a GUI context.
void zorv_runtime_ui_render_imgui(ZorvRuntimeUi* ui);
}

void draw_toast(const ZorvRuntimeUi* ui, const LauncherTheme& theme);
void draw_sections(ZorvRuntimeUi* ui, const LauncherTheme& theme, int one_column);
void draw_items(ZorvRuntimeUi* ui, const LauncherTheme& theme, int touch, float f);
// Counts the status line down by frame time: t = seconds x 60 + the carried fraction.
void runtime_ui_status_tick(ZorvRuntimeUi* ui, float seconds);

namespace vui_psx {
// Draws the provider's menu into the current OpenGL framebuffer of that pixel size.
void draw(int width, int height);
// Destroys the provider's GUI context and back end (the OpenGL context must still be current).
void release_gl();
}  // namespace vui_psx
