// The built-in PS1 in-game menu provider: the standard menu with the PS1's rows, read and written
// through the host table under the provider's one mutex.
#include "launcher/runtime_ui/psx_menu_provider.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "launcher/model/launcher_records.h"
#include "launcher/runtime_ui/runtime_ui_imgui.h"
#include "launcher/runtime_ui/runtime_ui_standard.h"
#include "launcher/window/ui_font_punctuation.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

const char* const kRenderers[] = {"Software", "OpenGL", "Vulkan"};
const int32_t kRendererValues[] = {0, 1, 2};
const char* const kVsync[] = {"Off", "On", "Adaptive", "VRR"};
const int32_t kVsyncValues[] = {0, 1, -1, 2};
const char* const kPortChoices[] = {"Port 1", "Port 2"};
const char* const kIresChoices[] = {"1x (Native)", "2x", "3x", "4x", "5x", "6x", "8x"};
const char* const kAaChoices[] = {"Off", "FXAA", "FXAA (high quality)"};
const char* const kSmoothChoices[] = {"Game default", "Smooth", "Sharp"};
const char* const kTextureChoices[] = {"Game default", "Nearest", "Bilinear", "xBR"};
const char* const kDitherChoices[] = {"Off (true colour)", "Console", "Fine"};

constexpr const char* kQuickRestart = "Applies with a quick restart when you close the menu";
constexpr const char* kRewindPackage = "psx.feature.rewind";
constexpr const char* kRewindFeature = "rewind";
constexpr const char* kDiscUnavailable = "Disc changes are unavailable in this game mode.";

ZorvRuntimeUiItem item(const char* key, const char* section, const char* label, uint32_t kind, int min, int max,
                       const char* help, const char* const* labels = nullptr, size_t count = 0,
                       const int32_t* values = nullptr) {
    ZorvRuntimeUiItem it{};
    it.key = key;
    it.section = section;
    it.label = label;
    it.help = help;
    it.kind = kind;
    it.min = min;
    it.max = max;
    it.step = kind == 3 ? 0 : 1;
    it.choice_labels = labels;
    it.choice_count = count;
    it.choice_values = values;
    return it;
}

// The rows every host gets, patched at attach (renderer labels, vsync count, disc range).
ZorvRuntimeUiItem g_base_rows[7];
// Offered when the rewind package is installed.
const ZorvRuntimeUiItem g_rewind_row =
    item("system.rewind", "System", "Rewind", 0, 0, 1,
         "Keeps recent moments of the game: F8 (Select + R3 on a gamepad) opens them to step back. Applies with a "
         "quick restart when you close the menu.");
size_t g_base_count = 0;

const ZorvRuntimeUiItem g_session_rows[] = {
    item("input.controller_port", "Input", "Controller 1 port", 2, 0, 1,
         "Move controller 1 to console port 2 or back, as if the plug were moved. Some games ask for it.",
         kPortChoices, 2),
    item("system.restart_game", "System", "Restart game", 3, 0, 0,
         "Reset the console: the game starts again from its boot screen. Unsaved progress is lost."),
    item("graphics.internal_resolution", "Graphics", "Internal resolution", 2, 0, 6,
         "Render the 3D picture at a higher scale. Higher is sharper and uses more GPU.", kIresChoices, 7),
    item("graphics.pgxp", "Graphics", "PGXP precision", 0, 0, 1,
         "Steadier 3D: polygons stop wobbling and textures stop warping. Applies with a quick restart."),
    item("graphics.antialiasing", "Graphics", "Antialiasing", 2, 0, 2, "Smooth jagged edges of the finished picture.",
         kAaChoices, 3),
    item("graphics.crt_filter", "Graphics", "CRT filter", 0, 0, 1,
         "A period TV look (colour and scanlines). Applies with a quick restart."),
    item("display.scanlines", "Display", "Scanlines", 0, 0, 1,
         "Dark gaps between display lines, like a CRT. Uses the CRT filter."),
    item("display.smoothing", "Display", "Smoothing", 2, 0, 2,
         "How the picture is scaled to the window: Smooth blends pixels, Sharp keeps hard edges.", kSmoothChoices, 3),
    item("display.texture_filtering", "Display", "Texture filtering", 2, 0, 3,
         "Nearest is the console's look; Bilinear softens; xBR rounds pixel-art edges.", kTextureChoices, 4),
    item("display.dithering", "Display", "Dithering", 2, 0, 2,
         "The console's dither pattern. Off shows true colour; Fine dithers at the internal resolution.",
         kDitherChoices, 3),
};

const struct {
    const char* key;
    int id;
} kLook[] = {
    {"display.window_scale", 1},         {"audio.volume", 2},
    {"input.controller_port", 3},        {"media.reinsert", 4},
    {"system.restart_game", 5},          {"graphics.internal_resolution", 6},
    {"graphics.pgxp", 7},                {"graphics.crt_filter", 8},
    {"graphics.antialiasing", 9},        {"display.scanlines", 10},
    {"display.smoothing", 11},           {"display.texture_filtering", 12},
    {"display.dithering", 14},
};

struct Provider {
    ZorvRuntimeUi* menu = nullptr;
    const PsxMenuHost* host = nullptr;
    PsxHostVideoSettings video{};
    char subtitle[96] = {};
    char status_text[160] = {};
    int renderer_count = 2;
    int vsync_locked = 0;
    int paused = 0;
    int restart_armed = 0;
    int pending_restart = 0;
    int pause_in_menu = 1;
    int selected_disc = 1;
    int state_slot = 1;  // the slot the Save state and Load state rows use, from 1
    SDL_Window* window = nullptr;
    uint32_t held_buttons = 0;
    const ZorvLauncherCModProvider* mods = nullptr;
    int rewind_choice = -1;  // the row's value posted in this menu, -1 before any
};

Provider g;
float g_display_scale = 1.0f;

// The provider's own GUI context and OpenGL 3 back end, apart from the launcher's.
ImGuiContext* g_gui = nullptr;
bool g_backend_ready = false;
uint64_t g_last_counter = 0;

bool key_is(const ZorvRuntimeUiItem* it, const char* key) { return it->key != nullptr && std::strcmp(it->key, key) == 0; }

int session_of(const ZorvRuntimeUiItem* it) {
    for (const auto& l : kLook) {
        if (key_is(it, l.key)) return l.id;
    }
    return 0;
}

bool has_session() {
    return g.host != nullptr && g.host->session_get != nullptr && g.host->session_set != nullptr &&
           g.host->session_enabled != nullptr;
}

bool has_states() {
    return g.host != nullptr && g.host->state_slot_count != nullptr && g.host->state_available != nullptr &&
           g.host->state_save != nullptr && g.host->state_load != nullptr && g.host->state_slot_count() >= 1;
}

bool netplay() { return g.host->netplay_active != nullptr && g.host->netplay_active() != 0; }

// The rewind feature's record from the mod provider; false when the package is not installed.
bool rewind_feature(ZorvLauncherCModFeature* out) {
    const ZorvLauncherCModProvider* p = g.mods;
    if (p == nullptr || p->feature_count == nullptr || p->feature_get == nullptr) return false;
    const int n = p->feature_count(p->context);
    for (int i = 0; i < n; ++i) {
        *out = ZorvLauncherCModFeature{};
        if (p->feature_get(p->context, i, out) && std::strcmp(out->package_id, kRewindPackage) == 0 &&
            std::strcmp(out->id, kRewindFeature) == 0) {
            return true;
        }
    }
    return false;
}

int disc_count() { return g.host->disc_count != nullptr ? g.host->disc_count() : 0; }

void status(const char* text) {
    std::snprintf(g.status_text, sizeof g.status_text, "%s", text);
    zorv_runtime_ui_set_status(g.menu, g.status_text);
}

int* video_field(const ZorvRuntimeUiItem* it) {
    if (key_is(it, "display.fullscreen")) return &g.video.fullscreen;
    if (key_is(it, "graphics.renderer")) return &g.video.renderer;
    if (key_is(it, "graphics.render_thread")) return &g.video.render_thread;
    if (key_is(it, "graphics.present_thread")) return &g.video.present_thread;
    if (key_is(it, "graphics.vsync")) return &g.video.vsync;
    return nullptr;
}

int cb_get(void*, const ZorvRuntimeUiItem* it, int* out) {
    if (const int id = session_of(it); id != 0) return has_session() ? g.host->session_get(id, out) : 0;
    if (int* field = video_field(it)) {
        *out = *field;
        return 1;
    }
    if (key_is(it, "system.pause_in_menu")) {
        *out = g.pause_in_menu;
        return 1;
    }
    if (key_is(it, "system.state_slot")) {
        *out = g.state_slot;
        return 1;
    }
    if (key_is(it, "media.disc")) {
        *out = g.selected_disc;
        return 1;
    }
    if (key_is(it, "system.rewind")) {
        static ZorvLauncherCModFeature feature;  // large: kept off the stack
        if (g.rewind_choice >= 0) {
            *out = g.rewind_choice;
        } else {
            *out = rewind_feature(&feature) && feature.enabled ? 1 : 0;
        }
        return 1;
    }
    return 0;
}

int cb_set(void*, const ZorvRuntimeUiItem* it, int v) {
    if (g.host == nullptr) return 0;
    if (const int id = session_of(it); id != 0) {
        const int r = has_session() ? g.host->session_set(id, v) : 0;
        if (r == 2) {
            g.pending_restart |= 1 << 16;
            status(kQuickRestart);
            return 1;
        }
        if (r != 0) return 1;
        if (netplay()) status("Unavailable online");
        return 0;
    }
    if (int* field = video_field(it)) {
        if (key_is(it, "graphics.renderer") && (v < 0 || v >= g.renderer_count)) return 0;
        const bool flag = key_is(it, "graphics.render_thread") || key_is(it, "graphics.present_thread");
        *field = flag ? (v != 0 ? 1 : 0) : v;
        if (g.host->video_apply != nullptr) {
            const int r = g.host->video_apply(&g.video);
            if (r < 0) {
                status("Applies after the match");
            } else {
                g.pending_restart = (g.pending_restart & (1 << 16)) | (r & 7);
                if (g.pending_restart != 0) status(kQuickRestart);
            }
        }
        return 1;
    }
    if (key_is(it, "system.pause_in_menu")) {
        g.pause_in_menu = v != 0 ? 1 : 0;
        if (v != 0 && zorv_runtime_ui_is_open(g.menu) && !g.paused) {
            g.paused = g.host->set_paused != nullptr && g.host->set_paused(1) != 0 ? 1 : 0;
        } else if (v == 0 && g.paused) {
            if (g.host->set_paused != nullptr) g.host->set_paused(0);
            g.paused = 0;
        }
        return 1;
    }
    if (key_is(it, "media.disc")) {
        if (v < 1 || v > disc_count()) return 0;
        g.selected_disc = v;
        return 1;
    }
    if (key_is(it, "system.state_slot")) {
        if (!has_states() || v < 1 || v > g.host->state_slot_count()) return 0;
        g.state_slot = v;
        return 1;
    }
    if (key_is(it, "system.rewind")) {
        // A feature change takes effect at the next start: the quick restart when the menu closes.
        if (g.host->mod_set == nullptr || netplay()) {
            status("Unavailable online");
            return 0;
        }
        // Its answer is 0 for every feature change: the change is posted for the next start.
        g.host->mod_set(kRewindPackage, kRewindFeature, nullptr, v != 0 ? "true" : "false");
        g.rewind_choice = v != 0 ? 1 : 0;
        g.pending_restart |= 1 << 16;
        status(kQuickRestart);
        return 1;
    }
    return 0;
}

// The host takes the request at its next service; the menu closes so the game goes on from there.
void state_action(bool save) {
    if (!has_states()) return;
    const int slot = g.state_slot - 1;
    if ((save ? g.host->state_save(slot) : g.host->state_load(slot)) != 0) {
        zorv_runtime_ui_close(g.menu);
    } else {
        status(g.host->state_available() == 0 ? "Save states are unavailable in this game mode."
                                              : "This slot holds no save state.");
    }
}

void insert_disc() {
    const int n = disc_count();
    const bool ok = !netplay() && g.selected_disc >= 1 && g.host->disc_count != nullptr && g.selected_disc <= n &&
                    g.host->disc_path != nullptr && g.host->disc_path(g.selected_disc) != nullptr &&
                    g.host->disc_path(g.selected_disc)[0] != '\0' && g.host->disc_insert != nullptr;
    if (!ok) {
        status(g.host->disc_count != nullptr && n != 0 ? "No valid disc is selected, or disc changes are unavailable."
                                                        : "No disc roster is configured for this game.");
        return;
    }
    const int r = g.host->disc_insert(g.selected_disc);
    if (r == 0) {
        zorv_runtime_ui_close(g.menu);
    } else {
        status(r == 3 ? kDiscUnavailable : "That disc could not be inserted.");
    }
}

void request_exit(int kind) {
    if (g.host->request_exit != nullptr) g.host->request_exit(kind);
}

int cb_action(void*, const ZorvRuntimeUiItem* it) {
    if (g.host == nullptr) return 0;
    if (!key_is(it, "system.restart_game")) g.restart_armed = 0;
    if (key_is(it, "system.restart_game")) {
        if (!has_session() || g.host->session_enabled(5) != 1) {
            status("Restart is unavailable online.");
        } else if (!g.restart_armed) {
            g.restart_armed = 1;
            status("Press again to restart the game. Unsaved progress is lost.");
        } else {
            g.restart_armed = 0;
            g.pending_restart = 0;
            zorv_runtime_ui_close(g.menu);
            g.host->session_set(5, 1);
            request_exit(2);
        }
    } else if (key_is(it, "system.resume")) {
        zorv_runtime_ui_close(g.menu);
    } else if (key_is(it, "system.return_to_launcher")) {
        zorv_runtime_ui_close(g.menu);
        request_exit(1);
    } else if (key_is(it, "system.quit")) {
        zorv_runtime_ui_close(g.menu);
        request_exit(0);
    } else if (key_is(it, "media.reinsert")) {
        if (has_session() && g.host->session_set(4, 1) != 0) {
            zorv_runtime_ui_close(g.menu);
        } else {
            status(kDiscUnavailable);
        }
    } else if (key_is(it, "media.insert")) {
        insert_disc();
    } else if (key_is(it, "system.save_state")) {
        state_action(true);
    } else if (key_is(it, "system.load_state")) {
        state_action(false);
    }
    return 0;
}

int cb_enabled(void*, const ZorvRuntimeUiItem* it) {
    if (const int id = session_of(it); id != 0) return has_session() && g.host->session_enabled(id) != 0 ? 1 : 0;
    if (key_is(it, "graphics.render_thread")) return g.video.renderer == 1 ? 1 : 0;
    if (key_is(it, "graphics.present_thread")) return g.video.renderer == 1 && g.video.render_thread != 0 ? 1 : 0;
    if (key_is(it, "graphics.vsync")) return g.vsync_locked == 0 ? 1 : 0;
    if (g.host == nullptr) return 1;
    const bool offline = g.host->netplay_active == nullptr || g.host->netplay_active() == 0;
    if (key_is(it, "media.insert")) return disc_count() >= 1 && offline && g.host->disc_insert != nullptr ? 1 : 0;
    if (key_is(it, "media.disc")) return disc_count() >= 1 && offline ? 1 : 0;
    if (key_is(it, "system.rewind")) return offline && g.host->mod_set != nullptr ? 1 : 0;
    if (key_is(it, "system.save_state")) return has_states() && g.host->state_available() != 0 ? 1 : 0;
    if (key_is(it, "system.load_state")) {
        return has_states() && g.host->state_available() != 0 &&
                       (g.host->state_info == nullptr || g.host->state_info(g.state_slot - 1, nullptr) != 0)
                   ? 1
                   : 0;
    }
    return 1;
}

void cb_visibility(void*, int open) {
    if (g.host == nullptr) return;
    if (open) {
        zorv_runtime_ui_enter_section(g.menu, 0);
        zorv_runtime_ui_leave_section(g.menu);
        if (g.host->video_get != nullptr) g.host->video_get(&g.video);
        g.restart_armed = 0;
        g.pending_restart = 0;
        g.rewind_choice = -1;
        const int m = g.host->disc_mounted != nullptr ? g.host->disc_mounted() : 0;
        g.selected_disc = std::max(m, 1);
        const int n = disc_count();
        if (g.host->disc_count != nullptr && n >= 1 && m >= 1) {
            std::snprintf(g.subtitle, sizeof g.subtitle, "Mounted: Disc %d", m);
        } else if (g.host->disc_count != nullptr && n >= 1) {
            std::snprintf(g.subtitle, sizeof g.subtitle, "No disc inserted");
        } else {
            // A game of one disc has no roster: there is nothing to say about discs.
            g.subtitle[0] = '\0';
        }
        g.paused = 0;
        if (g.pause_in_menu && g.host->set_paused != nullptr) {
            g.paused = g.host->set_paused(1) != 0 ? 1 : 0;
            if (!g.paused) status("Online: the game keeps running");
        }
        return;
    }
    if (g.paused && g.host->set_paused != nullptr) g.host->set_paused(0);
    g.paused = 0;
    if (g.pending_restart != 0) {
        g.pending_restart = 0;
        request_exit(2);
    }
}

// The base rows for this host: renderer labels and vsync choices from the game information.
void patch_base_rows(const ZorvLauncherCGameInfo& info) {
    const int count = info.renderer_count >= 1 && info.renderer_count <= 3 ? info.renderer_count : 2;
    g.renderer_count = count;
    const char* const* labels = info.renderer_labels != nullptr ? info.renderer_labels : kRenderers;
    const int vsync_count = info.vrr_offered ? 4 : 3;
    const int discs = std::max(disc_count(), 1);
    g_base_count = 0;
    g_base_rows[g_base_count++] = item("graphics.renderer", "Graphics", "Renderer", 2, 0, count - 1,
                                       "Applies with a restart when the menu closes.", labels, size_t(count),
                                       kRendererValues);
    g_base_rows[g_base_count++] =
        item("graphics.render_thread", "Graphics", "Render thread", 0, 0, 1,
             "Use a second CPU thread for OpenGL; restarts when this menu closes.");
    g_base_rows[g_base_count++] =
        item("graphics.present_thread", "Graphics", "Present thread", 0, 0, 1,
             "Present OpenGL frames on another thread. Requires Render thread; restarts when this menu closes.");
    g_base_rows[g_base_count++] = item("graphics.vsync", "Graphics", "VSync", 2, 0, vsync_count - 1,
                                       "Driver synchronization and variable-refresh presentation.", kVsync,
                                       size_t(vsync_count), kVsyncValues);
    g_base_rows[g_base_count++] = item("media.disc", "Disc", "Selected disc", 1, 1, discs,
                                       "Choose a disc, then Insert disc and resume.");
    g_base_rows[g_base_count++] =
        item("media.insert", "Disc", "Insert disc and resume", 3, 0, 0, "Change the disc while the game keeps running.");
    if (disc_count() >= 1) {
        g_base_rows[g_base_count++] =
            item("media.reinsert", "Disc", "Reinsert current disc", 3, 0, 0, "Open and close the lid with the same disc.");
    }
}

bool vsync_forced_off(const ZorvLauncherCGameInfo& info) {
    const ZorvLauncherCModProvider* mods = info.mod_provider;
    if (mods == nullptr || mods->feature_count == nullptr || mods->feature_get == nullptr) return false;
    const int n = mods->feature_count(mods->context);
    for (int i = 0; i < n; ++i) {
        static ZorvLauncherCModFeature feature;  // large: kept off the stack
        feature = ZorvLauncherCModFeature{};
        if (mods->feature_get(mods->context, i, &feature) && feature.enabled && feature.forces_vsync_off) return true;
    }
    return false;
}

int p_attach(void*, SDL_Window* window, void*, const PsxMenuHost* host) {
    std::lock_guard<std::mutex> lock(vui_psx::lock());
    if (host == nullptr || host->version != 2) return 0;
    vui_psx::set_window(window);
    g.host = host;
    g.state_slot = 1;  // each attached host starts from its first slot
    zorv_runtime_ui_destroy(g.menu);
    g.menu = nullptr;
    static ZorvLauncherCGameInfo info;
    info = ZorvLauncherCGameInfo{};
    if (host->launcher_game_info != nullptr) host->launcher_game_info(&info);
    patch_base_rows(info);
    g.vsync_locked = vsync_forced_off(info) ? 1 : 0;
    g.mods = info.mod_provider;
    g.rewind_choice = -1;
    static ZorvRuntimeUiItem extras[sizeof g_base_rows / sizeof g_base_rows[0] +
                                    sizeof g_session_rows / sizeof g_session_rows[0] + 1];
    size_t n = 0;
    for (size_t i = 0; i < g_base_count; ++i) extras[n++] = g_base_rows[i];
    static ZorvLauncherCModFeature rewind;  // large: kept off the stack
    if (rewind_feature(&rewind)) extras[n++] = g_rewind_row;
    const bool session = has_session();
    if (session) {
        for (const ZorvRuntimeUiItem& r : g_session_rows) extras[n++] = r;
    }
    ZorvRuntimeUiStandardDesc d{};
    d.base.title = "Game menu";
    d.base.subtitle = g.subtitle;
    d.base.get = cb_get;
    d.base.set = cb_set;
    d.base.action = cb_action;
    d.base.enabled = cb_enabled;
    d.base.visibility = cb_visibility;
    d.base.platform = "psx";
    d.base.accept_hint = "Enter / Cross";
    d.base.back_hint = "Esc / Circle";
    d.std_rows = (1u << 0) | (1u << 12) | (1u << 17) | (1u << 18) | (1u << 20);
    if (session) d.std_rows |= (1u << 1) | (1u << 11);
    if (has_states()) {
        // Slot, Save state and Load state: the host's save-state slots.
        d.std_rows |= (1u << 21) | (1u << 13) | (1u << 14);
        d.state_slots = host->state_slot_count();
    }
    d.window_scale_max = 4;
    d.extra_items = extras;
    d.extra_count = n;
    g.menu = zorv_runtime_ui_create_standard(&d);
    if (g.menu == nullptr) {
        g.host = nullptr;
        return 0;
    }
    return 1;
}

int p_event(void*, const SDL_Event* event) { return vui_psx::sdl_event(event); }

int p_is_open(void*) {
    std::lock_guard<std::mutex> lock(vui_psx::lock());
    return g.menu != nullptr && zorv_runtime_ui_is_open(g.menu) ? 1 : 0;
}

void p_set_open(void*, int open) {
    std::lock_guard<std::mutex> lock(vui_psx::lock());
    if (open) {
        zorv_runtime_ui_open(g.menu);
    } else {
        zorv_runtime_ui_close(g.menu);
    }
}

void p_draw(void*, int width, int height) { vui_psx::draw(width, height); }

void p_detach(void*) {
    vui_psx::release_gl();
    std::lock_guard<std::mutex> lock(vui_psx::lock());
    zorv_runtime_ui_close(g.menu);
    zorv_runtime_ui_destroy(g.menu);
    g.menu = nullptr;
    g.host = nullptr;
    g.held_buttons = 0;
}

int key_code(SDL_Keycode key) {
    switch (key) {
        case SDLK_BACKSPACE:
        case SDLK_ESCAPE:
            return 1;
        case SDLK_RETURN:
        case SDLK_SPACE:
        case SDLK_KP_ENTER:
            return 6;
        case SDLK_UP:
            return 2;
        case SDLK_DOWN:
            return 3;
        case SDLK_LEFT:
            return 4;
        case SDLK_RIGHT:
            return 5;
        default:
            return 0;
    }
}

int button_code(int button) {
    switch (button) {
        case SDL_GAMEPAD_BUTTON_SOUTH:
            return 6;
        case SDL_GAMEPAD_BUTTON_EAST:
            return 1;
        case SDL_GAMEPAD_BUTTON_DPAD_UP:
            return 2;
        case SDL_GAMEPAD_BUTTON_DPAD_DOWN:
            return 3;
        case SDL_GAMEPAD_BUTTON_DPAD_LEFT:
            return 4;
        case SDL_GAMEPAD_BUTTON_DPAD_RIGHT:
            return 5;
        default:
            return 0;
    }
}

}  // namespace

std::mutex& vui_psx::lock() {
    static std::mutex m;
    return m;
}

ZorvRuntimeUi* vui_psx::model() { return g.menu; }

void vui_psx::input(int code) {
    if (g.menu == nullptr) return;
    if (code == 0) {
        if (zorv_runtime_ui_is_open(g.menu)) {
            zorv_runtime_ui_close(g.menu);
        } else {
            zorv_runtime_ui_open(g.menu);
        }
        return;
    }
    zorv_runtime_ui_handle_input(g.menu, code, 1, 0);
}

void vui_psx::set_window(SDL_Window* window) {
    g.window = window;
    float scale = 1.0f;
    if (window != nullptr) {
        int w = 0, h = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GL_GetDrawableSize(window, &pw, &ph);
        if (w > 0 && pw > 0) scale = float(pw) / float(w);
    }
    g_display_scale = scale > 0.0f ? scale : 1.0f;
}

int vui_psx::sdl_event(const SDL_Event* event) {
    if (event == nullptr) return 0;
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) set_window(g.window);
    std::lock_guard<std::mutex> guard(lock());
    if (g.menu == nullptr) return 0;
    const bool open = zorv_runtime_ui_is_open(g.menu) != 0;
    switch (event->type) {
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        case SDL_EVENT_GAMEPAD_BUTTON_UP: {
            const int button = sdl_event_gamepad_button(*event);
            const bool down = event->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN;
            const uint32_t chord = (1u << SDL_GAMEPAD_BUTTON_BACK) | (1u << SDL_GAMEPAD_BUTTON_LEFT_STICK);
            const bool chord_before = (g.held_buttons & chord) == chord;
            if (button >= 0 && button < 32) {
                if (down) {
                    g.held_buttons |= 1u << button;
                } else {
                    g.held_buttons &= ~(1u << button);
                }
            }
            if (down && !chord_before && (g.held_buttons & chord) == chord) {
                input(0);
                return 1;
            }
            if (!open) return 0;
            if (down) {
                if (const int code = button_code(button); code != 0) zorv_runtime_ui_handle_input(g.menu, code, 1, 0);
            }
            return 1;
        }
        case SDL_EVENT_KEY_DOWN: {
            const SDL_Keycode key = sdl_event_key(*event);
            const bool repeat = sdl_event_repeat(*event);
            const bool ctrl = (sdl_event_mod(*event) & KMOD_CTRL) != 0;
            if (!repeat && (key == SDLK_F10 || (key == SDLK_l && ctrl))) {
                input(0);
                return 1;
            }
            if (!open) return 0;
            if (const int code = key_code(key); code != 0) zorv_runtime_ui_handle_input(g.menu, code, 1, repeat ? 1 : 0);
            return 1;
        }
        case SDL_EVENT_KEY_UP:
        case SDL_TEXTINPUT:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_CONTROLLERAXISMOTION:
            return open ? 1 : 0;
        default:
            return 0;
    }
}

extern "C" void zorv_ui_psx_menu_input(int code) {
    std::lock_guard<std::mutex> guard(vui_psx::lock());
    vui_psx::input(code);
}

extern "C" const PsxMenuProvider* zorv_ui_psx_menu_provider(void) {
    static const PsxMenuProvider g_provider = {2, "zorv-ui", nullptr, p_attach, p_event, p_is_open,
                                               p_set_open, p_draw, p_detach};
    return &g_provider;
}

void vui_psx::draw(int width, int height) {
    std::lock_guard<std::mutex> guard(lock());
    if (g.menu == nullptr || !zorv_runtime_ui_is_open(g.menu) || width < 1 || height < 1) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    if (g_gui == nullptr) {
        g_gui = ImGui::CreateContext();
        ImGui::SetCurrentContext(g_gui);
        ImGui::GetIO().IniFilename = nullptr;
    }
    ImGui::SetCurrentContext(g_gui);
    if (!g_backend_ready) {
        if (!ImGui_ImplOpenGL3_Init(nullptr)) {
            ImGui::SetCurrentContext(previous);
            return;
        }
        g_backend_ready = true;
    }
    ImGuiIO& io = ImGui::GetIO();
    const float d = std::isfinite(g_display_scale) && g_display_scale > 0.0f ? g_display_scale : 1.0f;
    const float fit480 = std::min(width / 640.0f, height / 480.0f);
    const float fit720 = std::min(width / 1280.0f, height / 720.0f);
    const float s = std::max(0.1f, std::min(fit480, std::max(d, fit720)));
    io.DisplaySize = ImVec2(width / s, height / s);
    const float old_scale = io.DisplayFramebufferScale.x;
    io.DisplayFramebufferScale = ImVec2(s, s);
    if (io.Fonts->Fonts.empty() || std::fabs(old_scale - s) > 0.001f) {
        io.Fonts->Clear();
        ImFontConfig config;
        config.SizePixels = 18.0f;
        font_punctuation_reserve(io.Fonts, io.Fonts->AddFontDefault(&config), config.SizePixels);
        io.Fonts->Build();
        font_punctuation_paint(io.Fonts);
        ImGui_ImplOpenGL3_DestroyFontsTexture();
    }
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t freq = SDL_GetPerformanceFrequency();
    io.DeltaTime = g_last_counter != 0 && g_last_counter < now && freq != 0 ? float(double(now - g_last_counter) / double(freq))
                                                                          : 1.0f / 60.0f;
    g_last_counter = now;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    zorv_runtime_ui_render_imgui(g.menu);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    ImGui::SetCurrentContext(previous);
}

void vui_psx::release_gl() {
    std::lock_guard<std::mutex> guard(lock());
    if (g_gui == nullptr) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(g_gui);
    if (g_backend_ready) ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(g_gui);
    ImGui::SetCurrentContext(previous == g_gui ? nullptr : previous);
    g_gui = nullptr;
    g_last_counter = 0;
    g_backend_ready = false;
}
