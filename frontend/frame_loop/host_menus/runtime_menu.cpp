// The fallback runtime menu: its item table, the callbacks the menu object reads and changes them
// through, the open, insert and close logic, and the combined host-menu image.
#include "frontend/frame_loop/host_menus/runtime_menu.h"

#include <cstdio>
#include <cstring>

#include "frontend/disc_tray/disc_tray.h"
#include "launcher/runtime_ui/runtime_ui_soft.h"
#include "frontend/frame_loop/host_menus/savestate_menu_overlay.h"
#include "state/netplay.h"

namespace {

constexpr int W = 640, H = 480;

ZorvRuntimeUi* s_menu = nullptr;
int s_selected_disc = 0;
bool s_fallback_enabled = true;
PsxRuntimeMenuHost s_host = {};
bool s_has_host = false;
char s_status_line[64];
uint32_t s_image[W * H];
ZorvRuntimeUiItem s_items[6];

const char* const kFullscreenChoices[] = {"Windowed", "Borderless", "Exclusive"};
const char* const kScaleChoices[] = {"1x", "2x", "3x", "4x"};

bool media_enabled() { return psx_disc_tray_disc_count() > 0 && !psx_netplay_active(); }

// The host table's index of a display or audio row, -1 for the others.
int host_index(const ZorvRuntimeUiItem* item) {
    static const char* const kKeys[] = {"display.fullscreen", "display.window_scale", "audio.volume"};
    for (int i = 0; i < 3; ++i) {
        if (std::strcmp(item->key, kKeys[i]) == 0) return i;
    }
    return -1;
}

bool host_enabled(int index) { return s_host.enabled == nullptr || s_host.enabled(s_host.user, index) != 0; }

int item_get(void*, const ZorvRuntimeUiItem* item, int* out) {
    if (const int i = host_index(item); i >= 0) return s_host.get(s_host.user, i, out);
    *out = s_selected_disc;
    return 1;
}

int item_set(void*, const ZorvRuntimeUiItem* item, int value) {
    if (const int i = host_index(item); i >= 0) return host_enabled(i) ? s_host.set(s_host.user, i, value) : 0;
    return psx_runtime_menu_select_disc(value);
}

int item_action(void*, const ZorvRuntimeUiItem* item) {
    if (std::strcmp(item->key, "media.insert") == 0) {
        psx_runtime_menu_insert();
    } else {
        psx_runtime_menu_close();
    }
    return 0;
}

int item_enabled(void*, const ZorvRuntimeUiItem* item) {
    if (const int i = host_index(item); i >= 0) return host_enabled(i) ? 1 : 0;
    return std::strncmp(item->key, "media.", 6) != 0 || media_enabled() ? 1 : 0;
}

}  // namespace

extern "C" void psx_runtime_menu_set_host(const PsxRuntimeMenuHost* table) {
    s_has_host = table != nullptr && table->get != nullptr && table->set != nullptr;
    s_host = s_has_host ? *table : PsxRuntimeMenuHost{};
}

extern "C" ZorvRuntimeUi* psx_runtime_menu_init(void) {
    zorv_runtime_ui_destroy(s_menu);
    s_menu = nullptr;
    s_selected_disc = 0;
    s_fallback_enabled = true;
    s_status_line[0] = '\0';
    const int count = psx_disc_tray_disc_count();
    s_items[0] = {"media.disc", "Disc", "Selected disc", "Choose a disc, then select Insert disc and resume.",
                  1, 1, count > 1 ? count : 1, 1, nullptr, 0, nullptr};
    s_items[1] = {"media.insert", "Disc", "Insert disc and resume", "Change the disc while keeping your game running.",
                  3, 0, 0, 0, nullptr, 0, nullptr};
    size_t n = 2;
    if (s_has_host) {
        s_items[n++] = {"display.fullscreen", "Display", "Fullscreen", "Windowed, borderless or exclusive fullscreen.",
                        2, 0, 2, 1, kFullscreenChoices, 3, nullptr};
        s_items[n++] = {"display.window_scale", "Display", "Window size",
                        "Window width in steps of 320 pixels; windowed mode only.", 2, 1, 4, 1, kScaleChoices, 4, nullptr};
        s_items[n++] = {"audio.volume", "Audio", "Volume", "Host output volume.", 1, 0, 100, 5, nullptr, 0, nullptr};
    }
    s_items[n++] = {"system.resume", "Game", "Resume", "Return to your game without changing discs.",
                    3, 0, 0, 0, nullptr, 0, nullptr};
    ZorvRuntimeUiDesc desc = {};
    desc.title = "Game menu";
    desc.subtitle = s_status_line;
    desc.items = s_items;
    desc.item_count = n;
    desc.get = item_get;
    desc.set = item_set;
    desc.action = item_action;
    desc.enabled = item_enabled;
    desc.platform = "psx";
    desc.accept_hint = "Enter / Cross";
    desc.back_hint = "Esc / Circle";
    s_menu = zorv_runtime_ui_create(&desc);
    return s_menu;
}

extern "C" int psx_runtime_menu_open(void) {
    if (s_menu == nullptr || !s_fallback_enabled || psx_netplay_active()) return 0;
    s_selected_disc = psx_disc_tray_mounted_disc();
    if (s_selected_disc > 0) {
        std::snprintf(s_status_line, sizeof s_status_line, "Mounted: Disc %d", s_selected_disc);
    } else {
        // A game of one disc, without a roster, has nothing to say about discs on every page.
        std::snprintf(s_status_line, sizeof s_status_line, "%s", psx_disc_tray_disc_count() > 0 ? "No disc inserted" : "");
        s_selected_disc = 1;
    }
    zorv_runtime_ui_open(s_menu);
    zorv_runtime_ui_set_status(s_menu, nullptr);
    return 1;
}

extern "C" ZorvRuntimeUi* psx_runtime_menu_model(void) { return s_menu; }

extern "C" void psx_runtime_menu_close(void) { zorv_runtime_ui_close(s_menu); }

extern "C" void psx_runtime_menu_set_fallback_enabled(int on) {
    s_fallback_enabled = on != 0;
    if (!s_fallback_enabled) psx_runtime_menu_close();
}

extern "C" int psx_runtime_menu_is_open(void) { return zorv_runtime_ui_is_open(s_menu); }

extern "C" void psx_runtime_menu_input(int code, int repeat) {
    if (code >= 0 && code <= 6) zorv_runtime_ui_handle_input(s_menu, code, 1, repeat);
}

extern "C" int psx_runtime_menu_select_disc(int n) {
    if (n < 1 || !psx_runtime_menu_is_open() || n > psx_disc_tray_disc_count() || psx_netplay_active()) return 0;
    s_selected_disc = n;
    return 1;
}

extern "C" int psx_runtime_menu_selected_disc(void) { return s_selected_disc; }

extern "C" int psx_runtime_menu_insert(void) {
    if (!psx_runtime_menu_is_open()) return 0;
    const int result = psx_disc_tray_cycle(s_selected_disc, DISC_TRAY_ORIGIN_MENU);
    if (result == DISC_TRAY_OK) {
        psx_runtime_menu_close();
        return 1;
    }
    if (psx_disc_tray_mounted_disc() == 0) std::snprintf(s_status_line, sizeof s_status_line, "No disc inserted");
    char toast[128];
    std::snprintf(toast, sizeof toast, "%s",
                  result == DISC_TRAY_OPEN_FAILED ? "Could not open that disc. Check its image files and try again."
                                                  : "Disc changes are unavailable in this game mode.");
    zorv_runtime_ui_set_status(s_menu, toast);
    return 0;
}

extern "C" int psx_runtime_menu_overlay_image(const uint32_t** pixels, int* width, int* height) {
    if (!psx_runtime_menu_is_open()) return 0;
    for (uint32_t& p : s_image) p = 0xFF10151Cu;
    zorv_runtime_ui_render_argb8888(s_menu, s_image, W, H, W * 4);
    *pixels = s_image;
    *width = W;
    *height = H;
    return 1;
}

extern "C" int psx_host_menu_overlay_image(const uint32_t** pixels, int* width, int* height) {
    if (psx_runtime_menu_overlay_image(pixels, width, height)) return 1;
    return psx_savestate_menu_overlay_image(pixels, width, height);
}
