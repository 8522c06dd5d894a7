// The save-state menu's panel: the slot page with thumbnails, dates and button hints, the
// controller-route page, and their 8 x 8 text, outline and console-button primitives.
#include "frontend/frame_loop/host_menus/savestate_menu_overlay.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/overlay_canvas.h"
#include "launcher/runtime_ui/runtime_ui_soft.h"
#include "state/replays/replay_slots.h"
#include "state/savestates/savestate_slots.h"

namespace {

constexpr int W = SAVESTATE_MENU_OVERLAY_W;
constexpr int H = SAVESTATE_MENU_OVERLAY_H;
constexpr int kSlots = SAVESTATE_MENU_SLOTS;
constexpr int kThumbW = 128, kThumbH = 96;
constexpr int kTextMax = 95;

constexpr uint32_t kBackground = 0xFF0F1118u;
constexpr uint32_t kBand = 0xFF171B25u;
constexpr uint32_t kGold = 0xFFFFD24Du;
constexpr uint32_t kDim = 0xFF7F8796u;
constexpr uint32_t kSoft = 0xFFB8BDC8u;
constexpr uint32_t kLight = 0xFFE2E5EBu;
constexpr uint32_t kGrey = 0xFFB2B8C2u;

struct MenuState {
    bool valid = false;
    bool open = false;
    int selection = 0;
    bool replays = false;
    bool settings = false;
    bool port2 = false;
    bool route_available = false;
    ZorvRuntimeUi* runtime_ui = nullptr;  // draws the runtime-settings page instead of the route page
    char notice[kTextMax + 1] = {};
    char unavailable[kTextMax + 1] = {};
};

MenuState s_menu;
uint32_t s_thumbs[kSlots][kThumbW * kThumbH];
bool s_thumb_present[kSlots];
char s_titles[kSlots][97];
uint32_t s_image[W * H];

const OverlayCanvas kCanvas{s_image, W, H, W};

void stroke_rect(int x, int y, int w, int h, uint32_t colour) { canvas_stroke_rect(kCanvas, x, y, w, h, colour); }

void draw_text(int x, int y, const char* text, uint32_t colour, int scale = 1) {
    canvas_text(kCanvas, x, y, text, colour, scale);
}

// One console button glyph of the footer row, rows 425..441; unknown kinds draw the pad.
void draw_psx_button(int x, char kind) {
    switch (kind) {
        case 'x':
            for (int i = 0; i <= 10; ++i) {
                canvas_fill(kCanvas, x + 3 + i, 427 + i, 2, 2, 0xFF5FA8FFu);
                canvas_fill(kCanvas, x + 13 - i, 427 + i, 2, 2, 0xFF5FA8FFu);
            }
            break;
        case 's':
            stroke_rect(x + 3, 427, 13, 13, 0xFFFF7EB6u);
            stroke_rect(x + 4, 428, 11, 11, 0xFFFF7EB6u);
            break;
        case 't': {
            static const int kLeftSide[13] = {8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2};
            for (int i = 0; i < 13; ++i) {
                canvas_fill(kCanvas, x + kLeftSide[i], 426 + i, 2, 2, 0xFF5FE0B0u);
                canvas_fill(kCanvas, x + 16 - kLeftSide[i], 426 + i, 2, 2, 0xFF5FE0B0u);
            }
            canvas_fill(kCanvas, x + 2, 438, 14, 2, 0xFF5FE0B0u);
            break;
        }
        case 'o':
            canvas_disc(kCanvas, x + 9, 433, 8, 0xFFFF6B6Bu);
            canvas_disc(kCanvas, x + 9, 433, 5, kBand);
            break;
        default:
            canvas_fill(kCanvas, x + 7, 426, 5, 15, 0xFFD7DCE6u);
            canvas_fill(kCanvas, x + 2, 431, 15, 5, 0xFFD7DCE6u);
            break;
    }
}

// The action's key label, or the fallback when it has none.
void key_label(int action, const char* fallback, char* out, size_t size) {
    char key[64];
    const char* label = host_keymap_label(action, key, sizeof key);
    std::snprintf(out, size, "%s MENU", label != nullptr && label[0] != '\0' ? label : fallback);
}

// ASCII kept, the middle dot as "-", any other multi-byte character as one "?"; more than 36
// characters show as 34 and "..".
void sanitise_title(const char* title, char* out) {
    char mapped[97];
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(title); *p != 0 && n < 96;) {
        if (*p < 0x80) {
            mapped[n++] = char(*p++);
        } else if (p[0] == 0xC2 && p[1] == 0xB7) {
            mapped[n++] = '-';
            p += 2;
        } else {
            mapped[n++] = '?';
            for (++p; *p >= 0x80 && *p <= 0xBF; ++p) {}
        }
    }
    mapped[n] = '\0';
    if (n > 36) std::memcpy(mapped + 34, "..", 3);
    std::memcpy(out, mapped, std::strlen(mapped) + 1);
}

void read_slots() {
    for (int slot = 0; slot < kSlots; ++slot) {
        uint32_t* thumb = s_thumbs[slot];
        s_titles[slot][0] = '\0';
        if (!s_menu.replays) {
            s_thumb_present[slot] = savestate_read_thumb(slot, thumb, kThumbW, kThumbH) != 0;
            continue;
        }
        thumb[0] = 0;
        const bool ok = replay_session_slot_info(slot, s_titles[slot], sizeof s_titles[slot], thumb) != 0;
        if (!ok) s_titles[slot][0] = '\0';
        s_thumb_present[slot] = ok && (thumb[0] >> 24) != 0;
    }
}

// The slot file's modification time, or 0 when there is none.
bool slot_time(int slot, int64_t* seconds) {
    if (!s_menu.replays) return savestate_slot_mtime(slot, seconds) != 0;
    char path[1024];
    struct stat st;
    if (!replay_session_slot_path(slot, path, sizeof path) || stat(path, &st) != 0) return false;
    *seconds = int64_t(st.st_mtime);
    return true;
}

void draw_card(int slot, int top) {
    const bool selected = slot == s_menu.selection;
    const uint32_t label_colour = selected ? kGold : kLight;
    const uint32_t line_colour = selected ? 0xFFFFFFFFu : kGrey;
    canvas_fill(kCanvas, 28, top, 584, 108, selected ? 0xFF2B2830u : 0xFF191D27u);
    stroke_rect(28, top, 584, 108, selected ? kGold : 0xFF303746u);
    char line[128];
    std::snprintf(line, sizeof line, s_menu.replays ? "REPLAY %02d" : "SLOT %02d", slot + 1);
    draw_text(46, top + 18, line, label_colour);
    if (s_thumb_present[slot]) {
        canvas_blit_scaled(kCanvas, s_thumbs[slot], kThumbW, kThumbH, 146, top + 3, 136, 102, 0xFF000000u);
    } else {
        canvas_fill(kCanvas, 146, top + 3, 136, 102, 0xFF242A35u);
        stroke_rect(146, top + 3, 136, 102, 0xFF3A4352u);
        if (s_menu.replays && replay_session_slot_exists(slot)) {
            canvas_disc(kCanvas, 214, top + 54, 12, 0xFFE8262Au);
        } else {
            draw_text(197, top + 46, s_menu.replays ? "---" : "NEW", 0xFF707887u);
        }
    }
    if (s_menu.replays && s_titles[slot][0] != '\0') {
        sanitise_title(s_titles[slot], line);
        draw_text(306, top + 22, line, label_colour);
    }
    int64_t seconds = 0;
    if (slot_time(slot, &seconds)) {
        const time_t t = time_t(seconds);
        struct tm local;
        localtime_r(&t, &local);
        std::strftime(line, sizeof line, "%Y-%m-%d %H:%M", &local);
    } else {
        std::snprintf(line, sizeof line, "%s", s_menu.replays ? "EMPTY" : "NEW SLOT");
    }
    draw_text(306, top + 42, line, line_colour);
    const int disc_number = savestate_slot_disc(slot);
    if (disc_number > 0 && disc_number != savestate_disc_scope()) {
        std::snprintf(line, sizeof line, "DISC %d", disc_number);
        draw_text(306, top + 62, line, line_colour);
    }
    if (selected) draw_text(524, top + 82, "SELECT", kGold);
}

void draw_slot_page() {
    const bool replays = s_menu.replays;
    canvas_fill(kCanvas, 0, 0, W, H, kBackground);
    canvas_fill(kCanvas, 0, 0, W, 60, kBand);
    canvas_fill(kCanvas, 0, 410, W, 70, kBand);
    draw_text(24, 14, replays ? "REPLAYS" : "SAVE STATES", kGold, 2);
    draw_text(330, 42, replays ? "TAB / L1 R1: STATES" : "TAB / L1 R1: REPLAYS", kDim);
    char line[128];
    key_label(HOST_KEY_SAVE_STATE_MENU, "F7", line, sizeof line);
    draw_text(330, 16, line, kSoft);
    read_slots();
    // The selected slot is the middle card, except for the first and the last slot.
    const int v = s_menu.selection < 1 ? 1 : (s_menu.selection > 10 ? 10 : s_menu.selection);
    std::snprintf(line, sizeof line, "%02d-%02d / %02d", v, v + 2, kSlots);
    draw_text(24, 42, line, kDim);
    for (int k = 0; k < 3; ++k) draw_card(v - 1 + k, 58 + 114 * k);

    draw_psx_button(32, 'd');
    draw_text(56, 428, "SLOT", kLight);
    draw_psx_button(132, 'x');
    draw_text(156, 428, replays ? "PLAY" : "LOAD", kLight);
    draw_psx_button(230, 's');
    draw_text(254, 428, replays ? "EXPORT" : "SAVE", kLight);
    if (replays) {
        draw_psx_button(352, 't');
        draw_text(376, 428, "DELETE", kLight);
    }
    draw_psx_button(replays ? 470 : 352, 'o');
    draw_text(replays ? 494 : 376, 428, "BACK", kLight);

    if (!replays && s_menu.unavailable[0] != '\0') {
        draw_text(32, 454, s_menu.unavailable, kGold);
    } else if (s_menu.notice[0] != '\0') {
        canvas_fill(kCanvas, 0, 446, W, 24, 0xFF3A3218u);
        draw_text(32, 454, s_menu.notice, kGold);
    } else {
        draw_text(32, 454,
                  replays ? "KEYS: ARROWS  ENTER PLAY  E EXPORT  DEL DELETE  F2 RENAME  ESC"
                          : "KEYS: ARROWS SLOT  ENTER/L LOAD  SHIFT+ENTER/S SAVE  ESC BACK",
                  kSoft);
    }
}

void draw_route_page() {
    canvas_fill(kCanvas, 0, 0, W, H, kBackground);
    canvas_fill(kCanvas, 0, 0, W, 54, kBand);
    draw_text(24, 16, "RUNTIME SETTINGS", kGold, 2);
    char line[128];
    key_label(HOST_KEY_RUNTIME_MENU, "F1", line, sizeof line);
    draw_text(480, 20, line, kSoft);
    draw_text(44, 96, "CONTROLLER ROUTE", kLight);
    canvas_fill(kCanvas, 36, 124, 568, 96, 0xFF202631u);
    stroke_rect(36, 124, 568, 96, s_menu.route_available ? kGold : 0xFF596171u);
    draw_text(58, 146, "HOST CONTROLLER 1", kGrey);
    draw_text(58, 174, "CONNECTED TO", kDim);
    if (s_menu.route_available) {
        draw_text(360, 158, s_menu.port2 ? "PORT 2" : "PORT 1", kGold, 2);
        draw_text(58, 236,
                  s_menu.port2 ? "GLASS HERON MODE: CONTROLLER 1 DRIVES CONSOLE PORT 2"
                               : "NORMAL MODE: CONTROLLER 1 DRIVES CONSOLE PORT 1",
                  kLight);
    } else {
        draw_text(296, 158, "UNAVAILABLE", 0xFFFF6B6Bu, 2);
        draw_text(58, 236, "DISABLED DURING NETPLAY OR MULTITAP", kSoft);
    }
    char key[64];
    const char* swap = host_keymap_label(HOST_KEY_SWAP_CONTROLLER_PORTS, key, sizeof key);
    std::snprintf(line, sizeof line, "%s QUICK SWAP", swap != nullptr && swap[0] != '\0' ? swap : "F6");
    draw_text(58, 284, line, kGrey);
    draw_text(58, 316, "ENTER / LEFT / RIGHT  TOGGLE ROUTE", kLight);
    draw_text(58, 344, "ESC / BACK  RESUME GAME", kLight);
    draw_text(58, 396, "THE GAME IS PAUSED WHILE THIS MENU IS OPEN.", kDim);
}

// Stores text (null = empty) cut to 95 characters; 0 when it equals the stored one (over the first
// 95 characters with `prefix`).
int store_text(char* stored, const char* text, bool prefix) {
    if (text == nullptr) text = "";
    if ((prefix ? std::strncmp(stored, text, kTextMax) : std::strcmp(stored, text)) == 0) return 0;
    std::snprintf(stored, kTextMax + 1, "%s", text);
    s_menu.valid = false;
    return 1;
}

}  // namespace

extern "C" void psx_savestate_menu_set_state(int open, int selection) {
    const bool o = open != 0;
    const int sel = selection < 0 ? 0 : (selection >= kSlots ? kSlots - 1 : selection);
    if (o == s_menu.open && sel == s_menu.selection) return;
    s_menu.open = o;
    s_menu.selection = sel;
    s_menu.valid = false;
}

extern "C" void psx_savestate_menu_note_slots_changed(void) { s_menu.valid = false; }

extern "C" int psx_savestate_menu_set_notice(const char* text) { return store_text(s_menu.notice, text, true); }

extern "C" int psx_savestate_menu_set_unavailable(const char* text) {
    return store_text(s_menu.unavailable, text, false);
}

extern "C" void psx_savestate_menu_set_replays(int on) {
    if (s_menu.replays == (on != 0)) return;
    s_menu.replays = on != 0;
    s_menu.valid = false;
}

extern "C" void psx_savestate_menu_set_runtime_settings(int open, int port2, int available) {
    const bool o = open != 0, p = port2 != 0, a = available != 0;
    if (o == s_menu.settings && p == s_menu.port2 && a == s_menu.route_available) return;
    s_menu.settings = o;
    s_menu.port2 = p;
    s_menu.route_available = a;
    s_menu.valid = false;
}

extern "C" void psx_savestate_menu_set_runtime_ui(ZorvRuntimeUi* ui) {
    if (ui == s_menu.runtime_ui) return;
    s_menu.runtime_ui = ui;
    s_menu.valid = false;
}

extern "C" void psx_savestate_menu_note_runtime_changed(void) { s_menu.valid = false; }

extern "C" int psx_savestate_menu_needs_present(void) { return s_menu.open || s_menu.settings ? 1 : 0; }

extern "C" int psx_savestate_menu_overlay_image(const uint32_t** pixels, int* width, int* height) {
    if (!s_menu.open && !s_menu.settings) {
        *pixels = nullptr;
        *width = *height = 0;
        return 0;
    }
    if (s_menu.settings && s_menu.runtime_ui != nullptr) {
        canvas_fill(kCanvas, 0, 0, W, H, kBackground);
        zorv_runtime_ui_render_argb8888(s_menu.runtime_ui, s_image, W, H, W * 4);
        s_menu.valid = false;  // the panel no longer holds a cached page
    } else if (!s_menu.valid) {
        if (s_menu.settings) {
            draw_route_page();
        } else {
            draw_slot_page();
        }
        s_menu.valid = true;
    }
    *pixels = s_image;
    *width = W;
    *height = H;
    return 1;
}

extern "C" void psx_savestate_menu_get_state(int* open, int* selection, int* unavailable) {
    if (open != nullptr) *open = s_menu.open ? 1 : 0;
    if (selection != nullptr) *selection = s_menu.selection;
    if (unavailable != nullptr) *unavailable = s_menu.unavailable[0] != '\0' ? 1 : 0;
}

extern "C" void savestate_menu_overlay_reset_for_test(void) { s_menu = MenuState{}; }
