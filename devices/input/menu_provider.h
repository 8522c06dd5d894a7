// The in-game menu provider that a mod registers, and the disc operations offered to the menu.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sdl/sdl3.h"

struct PsxMenuHost;

extern "C" {

// An in-game menu's table of entry points; only version 2 is accepted.
struct PsxMenuProvider {
    uint32_t version;
    const char* name;
    void* user;
    int (*attach)(void* user, SDL_Window* window, void* gl_context, const PsxMenuHost* host);
    int (*event)(void* user, const SDL_Event* event);
    int (*is_open)(void* user);
    void (*set_open)(void* user, int open);
    void (*draw)(void* user, int width, int height);
    void (*detach)(void* user);
};

// Stores the provider (null removes it) and returns 1; a table whose version is not 2 is refused
// (0) and the stored one kept. The table must outlive its registration.
int psx_menu_set_provider(const PsxMenuProvider* provider);
// The registered provider, or null.
const PsxMenuProvider* psx_menu_provider(void);
// Stores the disc-operations table handed on to the menu, unchanged (null removes it).
void psx_menu_set_disc_ops(const void* ops);
const void* psx_menu_disc_ops(void);

}  // extern "C"

static_assert(offsetof(PsxMenuProvider, name) == sizeof(void*), "the version word, then pointer-sized slots");
static_assert(sizeof(PsxMenuProvider) == 9 * sizeof(void*), "the version word and eight pointer slots");
