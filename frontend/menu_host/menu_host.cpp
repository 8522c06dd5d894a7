// The in-game menu's host table: every slot only reads the mirror or records a request, so a
// provider may call it from any thread; the service applies the requests on the emulation thread.
#include "frontend/menu_host/menu_host.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/input/pads/player_devices.h"
#include "frontend/disc_tray/disc_tray.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/window_fullscreen.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/menu_host/menu_game_info.h"
#include "gpu/opengl/gl_settings.h"
#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/host_enhancements.h"
#include "mods/runtime/netplay_profiles.h"
#include "state/netplay.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slots.h"

namespace {

constexpr int kSlots = 12;
constexpr int kLookCount = 15;

struct ModChange {
    char text[4][128];
};

// The mirror and the posted records, under s_mutex.
std::mutex s_mutex;
PsxHostVideoSettings s_current{};
PsxHostVideoSettings s_start{};
bool s_netplay = false;
bool s_video_posted = false;
PsxHostVideoSettings s_video_posted_value{};
std::vector<ModChange> s_mod_changes;
bool s_launcher_posted = false;
MenuLauncherRequest s_launcher_posted_value{};
// Player 1's input and the host volume as the launcher settings show them.
struct PlayerMirror {
    int device = 0;
    int pad_type = 0;
    int deadzone = 0;  // 0..32767
    char identity[40] = {};
    int instance = -1;
    int volume = 0;
};
PlayerMirror s_player;

// Request words: a new request replaces an untaken one.
std::atomic<int> s_pause_wanted{0};
std::atomic<int> s_reload{0};
std::atomic<int> s_exit{0};
std::atomic<int> s_disc_insert{0};
std::atomic<int> s_savestate{0};
std::atomic<int> s_window_scale{0};
std::atomic<int> s_reinsert{0};
std::atomic<int> s_clean_start{0};
std::atomic<int> s_volume{-1};
std::atomic<int> s_port_swap{-1};
std::atomic<int> s_antialiasing{-1};
std::atomic<int> s_dithering{-1};
std::atomic<int> s_resolution{0};
std::atomic<bool> s_resolution_posted{false};
std::atomic<int> s_look[kLookCount];
std::atomic<bool> s_look_ready{false};
std::atomic<int> s_window_width{0};  // remembered once the menu sized the window

bool netplay() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_netplay;
}

void look_ready() {
    if (!s_look_ready.load()) ovl_look_posted_reset();
}

// The look rows served through mod options: package, feature, option (null for a feature row), choices.
struct LookRow {
    int code;
    const char* package;
    const char* feature;
    const char* option;
    const char* const* choices;
    int count;
};
const char* const kResolutionChoices[] = {"1x", "2x", "3x", "4x", "5x", "6x", "8x"};
const char* const kOffOn[] = {"off", "on"};
const char* const kSmoothing[] = {"default", "smooth", "sharp"};
const char* const kTextureFiltering[] = {"default", "nearest", "bilinear", "xbr"};
const LookRow kLookRows[] = {
    {MENU_SESSION_INTERNAL_RESOLUTION, "psx.enhancement.internal-resolution", "internal-resolution", "resolution",
     kResolutionChoices, 7},
    {MENU_SESSION_PGXP, "psx.enhancement.pgxp", "pgxp", nullptr, nullptr, 2},
    {MENU_SESSION_CRT, "psx.enhancement.crt-filter", "crt-filter", nullptr, nullptr, 2},
    {MENU_SESSION_SCANLINES, "psx.enhancement.crt-filter", "crt-filter", "scanlines", kOffOn, 2},
    {MENU_SESSION_SMOOTHING, "psx.enhancement.image-filtering", "image-filtering", "smoothing", kSmoothing, 3},
    {MENU_SESSION_TEXTURE_FILTERING, "psx.enhancement.image-filtering", "image-filtering", "texture_filtering",
     kTextureFiltering, 4},
};

const LookRow* look_row(int code) {
    for (const LookRow& r : kLookRows) {
        if (r.code == code) return &r;
    }
    return nullptr;
}

// Bits of a settings pair: 1 renderer, 2 render scale, 4 render or present thread; the
// start-relative form also sets 2 for the internal resolution or supersampling.
int change_bits(const PsxHostVideoSettings& x, const PsxHostVideoSettings& s, bool start_relative) {
    int bits = 0;
    if (x.renderer != s.renderer) bits |= 1;
    if (x.render_scale != s.render_scale) bits |= 2;
    if (x.render_thread != s.render_thread || x.present_thread != s.present_thread) bits |= 4;
    if (start_relative && (x.internal_resolution != s.internal_resolution || x.supersampling != s.supersampling)) {
        bits |= 2;
    }
    return bits;
}

int restart_bits(const PsxHostVideoSettings& s) {
    std::lock_guard<std::mutex> lock(s_mutex);
    const PsxHostVideoSettings c = s_current;
    PsxHostVideoSettings b = s_start;
    psx_video_resolution_applied(&b.internal_resolution, &b.supersampling, nullptr, nullptr);
    const int start_bits = change_bits(b, s, true);
    int result = start_bits & change_bits(c, s, false);
    if (c.internal_resolution != s.internal_resolution || c.supersampling != s.supersampling) result |= start_bits & 2;
    if (s_netplay && (c.frame_generation != s.frame_generation || c.internal_resolution != s.internal_resolution ||
                      c.supersampling != s.supersampling || c.vsync != s.vsync)) {
        result |= int(0x80000000u);
    }
    return result;
}

int host_set_paused(int paused) {
    if (paused != 0 && netplay()) return 0;
    s_pause_wanted.store(paused != 0 ? 1 : 0);
    return 1;
}

int host_netplay_active(void) { return netplay() ? 1 : 0; }

void host_video_get(PsxHostVideoSettings* out) {
    if (out == nullptr) return;
    std::lock_guard<std::mutex> lock(s_mutex);
    *out = s_current;
}

int host_video_apply(const PsxHostVideoSettings* s) {
    if (s == nullptr) return 0;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_video_posted_value = *s;
        s_video_posted = true;
    }
    return restart_bits(*s);
}

// The video settings a launcher settings record asks for over the current ones: fullscreen keeps
// the current mode unless windowed is asked; internal resolution, render scale and supersampling stay.
PsxHostVideoSettings launcher_video(const ZorvLauncherCSettings& s, const PsxHostVideoSettings& current) {
    PsxHostVideoSettings v = current;
    v.fullscreen = s.fullscreen == 0 ? 0 : current.fullscreen == 2 ? 2 : 1;
    v.frame_generation = s.smooth_motion != 0 ? 1 : 0;
    v.render_thread = s.render_thread != 0 ? 1 : 0;
    v.present_thread = s.present_thread != 0 ? 1 : 0;
    v.renderer = s.renderer_index;
    v.vsync = s.vsync == 2 ? 0 : s.vsync == 3 ? -1 : s.vsync == 4 ? 2 : 1;
    return v;
}

void host_launcher_settings_get(ZorvLauncherCSettings* s) {
    if (s == nullptr) return;
    std::lock_guard<std::mutex> lock(s_mutex);
    const PsxHostVideoSettings& c = s_current;
    s->fullscreen = c.fullscreen;
    s->volume = s_player.volume;
    s->smooth_motion = c.frame_generation;
    s->renderer_index = c.renderer;
    s->vsync = c.vsync == -1 ? 3 : c.vsync == 0 ? 2 : c.vsync == 2 ? 4 : 1;
    s->render_thread = c.render_thread;
    s->present_thread = c.present_thread;
    s->source[0] = s_player.device;
    s->pad_mode[0] = s_player.pad_type;
    s->deadzone[0] = (s_player.deadzone * 100 + 16383) / 32767;
    std::snprintf(s->gamepad_guid[0], sizeof s->gamepad_guid[0], "%s", s_player.identity);
    s->gamepad_slot[0] = s_player.instance;
}

int host_launcher_settings_apply(const ZorvLauncherCSettings* s) {
    if (s == nullptr) return 0;
    MenuLauncherRequest r{};
    r.device = s->source[0];
    std::memcpy(r.identity, s->gamepad_guid[0], sizeof r.identity - 1);  // a record's text may lack its end
    r.instance = s->gamepad_slot[0];
    r.pad_type = s->pad_mode[0];
    r.deadzone_percent = s->deadzone[0];
    r.volume = s->volume;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        r.video = launcher_video(*s, s_current);
        s_launcher_posted_value = r;
        s_launcher_posted = true;
    }
    return restart_bits(r.video);
}

void post_mod_change(const char* package, const char* feature, const char* option, const char* value) {
    ModChange c{};
    std::snprintf(c.text[0], sizeof c.text[0], "%s", package);
    std::snprintf(c.text[1], sizeof c.text[1], "%s", feature);
    std::snprintf(c.text[2], sizeof c.text[2], "%s", option != nullptr ? option : "");
    std::snprintf(c.text[3], sizeof c.text[3], "%s", value);
    std::lock_guard<std::mutex> lock(s_mutex);
    s_mod_changes.push_back(c);
}

int host_mod_set(const char* package, const char* feature, const char* option, const char* value) {
    if (package == nullptr || feature == nullptr || value == nullptr) return 0;
    if (netplay() && (option == nullptr || !psx_mod_option_live_host_only(package, feature))) return 0;
    post_mod_change(package, feature, option, value);
    return option != nullptr ? psx_mod_option_live_capable(package, feature) : 0;
}

void host_reload_bindings(void) { s_reload.store(1); }

void host_request_exit(int kind) { s_exit.store(kind >= 0 && kind <= 2 ? kind + 1 : 1); }

int host_disc_count(void) { return psx_disc_tray_disc_count(); }
int host_disc_mounted(void) { return psx_disc_tray_mounted_disc(); }
const char* host_disc_path(int n) { return psx_disc_tray_disc_path(n); }

int host_disc_insert(int n) {
    if (n < 1 || n > psx_disc_tray_disc_count()) return -1;
    if (netplay()) return 3;
    s_disc_insert.store(n);
    return 0;
}

int host_state_slot_count(void) { return kSlots; }

int host_state_available(void) {
    return !netplay() && !savestate_title_blocked() && psx_mod_netplay_savestates_supported() ? 1 : 0;
}

int host_state_info(int slot, int64_t* modified) {
    if (slot < 0 || slot >= kSlots || !savestate_slot_exists(slot)) return 0;
    if (modified != nullptr) {
        int64_t seconds = 0;
        *modified = savestate_slot_mtime(slot, &seconds) ? seconds : 0;
    }
    return 1;
}

int host_state_thumb(int slot, uint32_t* pixels, int width, int height) {
    if (slot < 0 || slot >= kSlots || pixels == nullptr || width <= 0 || height <= 0) return 0;
    return savestate_read_thumb(slot, pixels, width, height);
}

int host_state_save(int slot) {
    if (slot < 0 || slot >= kSlots || !host_state_available()) return 0;
    s_savestate.store(slot + 257);
    return 1;
}

int host_state_load(int slot) {
    if (slot < 0 || slot >= kSlots || !host_state_available() || !savestate_slot_exists(slot)) return 0;
    s_savestate.store(slot + 1);
    return 1;
}

bool windowed(SDL_Window* window) {
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0 &&
           psx_window_fullscreen_record()->mode == 0;
}

int host_session_enabled(int code) {
    switch (code) {
        case MENU_SESSION_WINDOW_SCALE:
            return windowed(frame_window_get()) ? 1 : 0;
        case MENU_SESSION_VOLUME:
        case MENU_SESSION_INTERNAL_RESOLUTION:
        case MENU_SESSION_ANTIALIASING:
        case MENU_SESSION_SCANLINES:
        case MENU_SESSION_SMOOTHING:
        case MENU_SESSION_TEXTURE_FILTERING:
        case MENU_SESSION_DITHERING:
            return 1;
        case MENU_SESSION_PORT_SWAP: {
            const FrameLoopServices* s = frame_services();
            return !netplay() && !(s->port_swap_refused != nullptr && s->port_swap_refused()) ? 1 : 0;
        }
        case MENU_SESSION_REINSERT:
            return !netplay() && cdrom_has_disc() ? 1 : 0;
        case MENU_SESSION_CLEAN_START:
        case MENU_SESSION_PGXP:
        case MENU_SESSION_CRT:
            return !netplay() ? 1 : 0;
        default:
            return 0;
    }
}

int session_range_max(int code) {
    switch (code) {
        case MENU_SESSION_WINDOW_SCALE:
            return 4;
        case MENU_SESSION_VOLUME:
            return 100;
        case MENU_SESSION_INTERNAL_RESOLUTION:
            return 6;
        case MENU_SESSION_ANTIALIASING:
        case MENU_SESSION_SMOOTHING:
        case MENU_SESSION_DITHERING:
            return 2;
        case MENU_SESSION_TEXTURE_FILTERING:
            return 3;
        default:
            return 1;
    }
}

int look_value(const LookRow& r) {
    if (!psx_mod_feature_selected(r.package, r.feature)) return 0;
    if (r.option == nullptr) return 1;
    char value[64] = {};
    if (!psx_mod_option_value(r.package, r.feature, r.option, value, sizeof value)) return 0;
    for (int i = 0; i < r.count; ++i) {
        if (std::strcmp(value, r.choices[i]) == 0) return i;
    }
    return 0;
}

int host_session_get(int code, int* out) {
    if (out == nullptr || !(code >= 1 && code <= 14) || code == 13 || code == MENU_SESSION_REINSERT ||
        code == MENU_SESSION_CLEAN_START) {
        return 0;
    }
    look_ready();
    switch (code) {
        case MENU_SESSION_WINDOW_SCALE: {
            const int posted = s_window_scale.load();
            *out = posted != 0 ? posted : menu_host_window_scale(frame_window_get());
            return 1;
        }
        case MENU_SESSION_VOLUME: {
            const int posted = s_volume.load();
            *out = posted >= 0 ? posted : host_volume_get();
            return 1;
        }
        case MENU_SESSION_PORT_SWAP: {
            const int posted = s_port_swap.load();
            *out = posted >= 0 ? posted : controller_ports_swapped();
            return 1;
        }
        default:
            break;
    }
    const int look = s_look[code].load();
    if (look >= 0) {
        *out = look;
    } else if (code == MENU_SESSION_ANTIALIASING) {
        *out = gl_renderer_post_aa();
    } else if (code == MENU_SESSION_DITHERING) {
        *out = gl_renderer_dithering();
    } else {
        *out = look_value(*look_row(code));
    }
    return 1;
}

int set_look_row(const LookRow& r, int value) {
    if (r.option == nullptr) {
        const bool on = value != 0;
        if (host_mod_set(r.package, r.feature, nullptr, on ? "true" : "false") == 0 && netplay()) return 0;
        s_look[r.code].store(value);
        return (psx_mod_feature_active(r.package, r.feature) != 0) == on ? 1 : 2;
    }
    const bool selected = psx_mod_feature_selected(r.package, r.feature) != 0;
    if (!selected && value == 0) {
        s_look[r.code].store(0);
        return 1;
    }
    if (!selected) {
        if (netplay()) return 0;
        host_mod_set(r.package, r.feature, nullptr, "true");
    }
    const int live = host_mod_set(r.package, r.feature, r.option, r.choices[value]);
    int result;
    int scale_live = 0;
    psx_video_resolution_applied(nullptr, nullptr, &scale_live, nullptr);
    if (r.code == MENU_SESSION_INTERNAL_RESOLUTION && !psx_mod_feature_active(r.package, r.feature) && scale_live &&
        !netplay()) {
        // The package switched on here joins the game at its next start; until then the renderer
        // takes the scale straight away, as the package's own request would have it.
        s_resolution.store(psx_host_enh_parse_internal_resolution(r.choices[value]));
        s_resolution_posted.store(true);
        result = 1;
    } else if (live) {
        result = psx_mod_feature_active(r.package, r.feature) ? 1 : 2;
    } else {
        result = netplay() ? 0 : 2;
    }
    if (result != 0) s_look[r.code].store(value);
    return result;
}

int host_session_set(int code, int value) {
    if (!host_session_enabled(code)) return 0;
    // Window scale starts at 1; reinsert and clean start take only 1.
    const bool from_one =
        code == MENU_SESSION_WINDOW_SCALE || code == MENU_SESSION_REINSERT || code == MENU_SESSION_CLEAN_START;
    if (value < (from_one ? 1 : 0) || value > session_range_max(code)) return 0;
    look_ready();
    switch (code) {
        case MENU_SESSION_WINDOW_SCALE:
            s_window_scale.store(value);
            return 1;
        case MENU_SESSION_VOLUME:
            s_volume.store(value);
            return 1;
        case MENU_SESSION_PORT_SWAP:
            s_port_swap.store(value);
            return 1;
        case MENU_SESSION_REINSERT:
            s_reinsert.store(1);
            return 1;
        case MENU_SESSION_CLEAN_START:
            s_clean_start.store(1);
            return 1;
        case MENU_SESSION_ANTIALIASING:
            s_antialiasing.store(value);
            s_look[code].store(value);
            return 1;
        case MENU_SESSION_DITHERING:
            s_dithering.store(value);
            s_look[code].store(value);
            return 1;
        default:
            return set_look_row(*look_row(code), value);
    }
}

const PsxMenuHost kHost = {
    2,
    host_set_paused,
    host_netplay_active,
    host_video_get,
    host_video_apply,
    host_mod_set,
    host_reload_bindings,
    host_request_exit,
    host_disc_count,
    host_disc_mounted,
    host_disc_path,
    host_disc_insert,
    menu_host_launcher_game_info,
    host_launcher_settings_get,
    host_launcher_settings_apply,
    nullptr,
    0,
    host_state_slot_count,
    host_state_available,
    host_state_info,
    host_state_thumb,
    host_state_save,
    host_state_load,
    host_session_get,
    host_session_set,
    host_session_enabled,
};

}  // namespace

extern "C" {

const PsxMenuHost* menu_host_table(void) { return &kHost; }

void ovl_look_posted_reset(void) {
    for (std::atomic<int>& v : s_look) v.store(-1);
    s_look_ready.store(true);
}

int menu_host_window_scale(SDL_Window* window) {
    int width = s_window_width.load();
    if (width <= 0 && window != nullptr) SDL_GetWindowSize(window, &width, nullptr);
    if (width >= 1120) return 4;
    const int scale = (width + 160) / 320;
    return scale < 1 ? 1 : scale;
}

int menu_host_size_window(SDL_Window* window, int scale) {
    if (!windowed(window)) return 0;
    const PresentationState& p = presentation_state();
    const int aspect_w = p.aspect_w < 1 ? 1 : p.aspect_w;
    const int width = scale * 320;
    SDL_SetWindowSize(window, width, width * p.aspect_h / aspect_w);
    s_window_width.store(width);
    return 1;
}

void menu_host_refresh_mirror(void) {
    PsxHostVideoSettings current{};
    psx_video_current(&current);
    const bool np = psx_netplay_active() != 0;
    const PlayerInput& p = input_players()[0];
    PlayerMirror player;
    // A gamepad player without an open gamepad plays on the keyboard.
    player.device = p.device == PLAYER_DEVICE_GAMEPAD && p.gamepad == nullptr ? PLAYER_DEVICE_KEYBOARD : p.device;
    player.pad_type = p.pad_mode;
    player.deadzone = player_deadzone(p);
    std::snprintf(player.identity, sizeof player.identity, "%s", p.guid);
    player.instance = p.last_instance;
    player.volume = host_volume_get();
    std::lock_guard<std::mutex> lock(s_mutex);
    s_player = player;
    s_current = current;
    s_start = current;
    // The start baseline keeps what the run started with; only the applied internal resolution
    // and supersampling move (read when the restart bits are computed).
    psx_video_start_settings(&s_start);
    s_netplay = np;
}

void menu_host_take_requests(MenuHostRequests* out) {
    out->pause_wanted = s_pause_wanted.load();
    out->reload_bindings = s_reload.exchange(0);
    out->exit = s_exit.exchange(0);
    out->disc_insert = s_disc_insert.exchange(0);
    out->savestate = s_savestate.exchange(0);
    out->window_scale = s_window_scale.exchange(0);
    out->reinsert = s_reinsert.exchange(0);
    out->volume = s_volume.exchange(-1);
    out->port_swap = s_port_swap.exchange(-1);
    out->antialiasing = s_antialiasing.exchange(-1);
    out->dithering = s_dithering.exchange(-1);
    out->has_resolution = s_resolution_posted.exchange(false) ? 1 : 0;
    out->resolution = s_resolution.load();
    std::lock_guard<std::mutex> lock(s_mutex);
    out->has_video = s_video_posted ? 1 : 0;
    out->video = s_video_posted_value;
    s_video_posted = false;
    out->has_launcher = s_launcher_posted ? 1 : 0;
    out->launcher = s_launcher_posted_value;
    s_launcher_posted = false;
}

int menu_host_take_mod_changes(char (*out)[4][128], int capacity) {
    std::lock_guard<std::mutex> lock(s_mutex);
    const int n = int(s_mod_changes.size()) < capacity ? int(s_mod_changes.size()) : capacity;
    for (int i = 0; i < n; ++i) std::memcpy(out[i], s_mod_changes[size_t(i)].text, sizeof out[i]);
    s_mod_changes.erase(s_mod_changes.begin(), s_mod_changes.begin() + n);
    return n;
}

void menu_host_clear_pause(void) { s_pause_wanted.store(0); }

int menu_host_take_clean_start(void) { return s_clean_start.exchange(0); }

void menu_host_reset(void) {
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_current = s_start = s_video_posted_value = PsxHostVideoSettings{};
        s_netplay = s_video_posted = s_launcher_posted = false;
        s_launcher_posted_value = MenuLauncherRequest{};
        s_player = PlayerMirror{};
        s_mod_changes.clear();
    }
    for (std::atomic<int>* w : {&s_pause_wanted, &s_reload, &s_exit, &s_disc_insert, &s_savestate, &s_window_scale,
                                &s_reinsert, &s_clean_start, &s_window_width}) {
        w->store(0);
    }
    for (std::atomic<int>* w : {&s_volume, &s_port_swap, &s_antialiasing, &s_dithering}) w->store(-1);
    s_resolution_posted.store(false);
    s_look_ready.store(false);
}

}  // extern "C"
