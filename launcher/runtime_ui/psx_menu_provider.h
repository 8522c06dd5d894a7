// The built-in PS1 in-game menu provider: the standard menu with the PS1's rows, read and written
// through the host table, opened with F10, Ctrl+L or Select + L3.
#pragma once

#include <mutex>

#include "devices/input/menu_host_table.h"
#include "devices/input/menu_provider.h"
#include "launcher/runtime_ui/runtime_ui.h"
#include "platform/sdl/sdl3.h"

extern "C" {

// The provider table ("zorv-ui", version 2).
const PsxMenuProvider* zorv_ui_psx_menu_provider(void);
// Code 0 toggles the menu, codes 1..6 navigate it. Safe from any thread: it takes the provider's
// lock, so it never runs the menu's callbacks beside the emulation thread's calls.
void zorv_ui_psx_menu_input(int code);

}  // extern "C"

namespace vui_psx {

// The provider's mutex; the callbacks run with it held.
std::mutex& lock();
// The menu, or null while detached (call with the lock held).
ZorvRuntimeUi* model();
// zorv_ui_psx_menu_input without taking the lock.
void input(int code);
// Remembers the window and refreshes the display scale.
void set_window(SDL_Window* window);
// 1 when the menu consumed the event.
int sdl_event(const SDL_Event* event);

}  // namespace vui_psx
