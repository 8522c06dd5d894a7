// The save-state menu's host loop: key presses and releases, text entry while a replay is renamed,
// the pad's list switch, delete, load, save and close buttons, and a direction that steps once and
// then every 160 ms with wrap-around.
#include "frontend/frame_loop/host_menus/savestate_menu_loop.h"

#include <cstdio>
#include <cstring>

#include "devices/input/host_input_state.h"
#include "devices/input/local_mouse_policy.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/host_loop_common.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/input/hotkey_pads.h"
#include "frontend/frame_loop/host_menus/rewind_loop.h"
#include "frontend/frame_loop/host_menus/savestate_menu_overlay.h"
#include "state/replays/replay_slots.h"

namespace {

constexpr int kSlots = 12;
constexpr int kNameMax = 96;
constexpr uint32_t kRepeatMs = 160;

struct LoopState {
    int pending_delete = -1;
    bool renaming = false;
    char name[kNameMax + 1] = {};
    bool shortcut_latch = false;
    int pending_step = 0;
    int repeat_dir = 0;
    uint32_t last_step_ms = 0;
    bool prev_shoulder = false, prev_triangle = false, prev_cross = false, prev_square = false;
    bool prev_close = false;
};

LoopState s_loop;

int slot() { return savestate_menu_slot(); }
bool replays() { return savestate_menu_replays() != 0; }

void select(int n) {
    savestate_menu_select(n, replays() ? 1 : 0);
    savestate_menu_sync_overlay();
}

void end_renaming() {
    s_loop.renaming = false;
    SDL_StopTextInput();
}

void switch_list() {
    savestate_menu_select(slot(), replays() ? 0 : 1);
    s_loop.pending_delete = -1;
    end_renaming();
    psx_savestate_menu_set_notice(nullptr);
    savestate_menu_sync_overlay();
}

// Delete or Triangle on an existing replay: the first press arms, the second deletes.
void delete_press() {
    if (!replays() || !replay_session_slot_exists(slot())) return;
    if (s_loop.pending_delete == slot()) {
        const bool deleted = replay_session_delete_slot(slot()) != 0;
        s_loop.pending_delete = -1;
        psx_savestate_menu_note_slots_changed();
        psx_savestate_menu_set_notice(deleted ? "Replay deleted" : "Could not delete replay");
    } else {
        s_loop.pending_delete = slot();
        psx_savestate_menu_set_notice("Press Delete / Triangle again to delete this replay");
    }
}

void export_replay() {
    char path[1024];
    const bool exported = replay_session_export_slot(slot(), path, sizeof path) != 0;
    psx_savestate_menu_set_notice(exported ? "Replay exported to the saves/replays folder" : "Could not export replay");
}

// Removes the last UTF-8 character: its continuation bytes and their lead byte.
void erase_last_character(char* name) {
    size_t n = std::strlen(name);
    while (n > 0 && (static_cast<unsigned char>(name[n - 1]) & 0xC0) == 0x80) --n;
    if (n > 0) --n;
    name[n] = '\0';
}

void renaming_key(int32_t key) {
    if (key == SDLK_BACKSPACE) {
        erase_last_character(s_loop.name);
        psx_savestate_menu_set_notice(s_loop.name);
    } else if (key == SDLK_RETURN) {
        const bool renamed = replay_session_rename_slot(slot(), s_loop.name) != 0;
        end_renaming();
        psx_savestate_menu_note_slots_changed();
        psx_savestate_menu_set_notice(renamed ? "Replay renamed" : "Could not rename replay");
    } else if (key == SDLK_ESCAPE) {
        end_renaming();
        psx_savestate_menu_set_notice(nullptr);
    }
}

int digit_slot(int32_t key) {
    if (key >= SDLK_1 && key <= SDLK_9) return int(key - SDLK_1);
    if (key == SDLK_0) return 9;
    if (key == SDLK_MINUS) return 10;
    if (key == SDLK_EQUALS) return 11;
    return -1;
}

void menu_key(const SDL_Event& e) {
    const int32_t key = sdl_event_key(e);
    if (key == SDLK_TAB) {
        switch_list();
        return;
    }
    if (key == SDLK_DELETE && replays() && replay_session_slot_exists(slot())) {
        delete_press();
        return;
    }
    if (key == SDLK_e && replays()) {
        export_replay();
        return;
    }
    if (key == SDLK_F2 && replays() && replay_session_slot_exists(slot())) {
        s_loop.name[0] = '\0';
        replay_session_slot_info(slot(), s_loop.name, sizeof s_loop.name, nullptr);
        s_loop.renaming = true;
        SDL_StartTextInput();
        psx_savestate_menu_set_notice(s_loop.name);
        return;
    }
    s_loop.pending_delete = -1;
    const int opening = savestate_menu_opening_key();
    if (opening != 0 && key == opening) return;  // still held from opening the menu
    const uint32_t mods = sdl_event_mod(e);
    if (const int n = digit_slot(key); n >= 0) {
        select(n);
    } else if (host_keymap_match_event(HOST_KEY_SAVE_STATE_MENU, key, sdl_event_scancode(e), mods) ||
               key == SDLK_ESCAPE || key == SDLK_BACKSPACE) {
        end_renaming();
        savestate_menu_close(1);
    } else if (key == SDLK_LEFT || key == SDLK_UP) {
        s_loop.pending_step = -1;
    } else if (key == SDLK_RIGHT || key == SDLK_DOWN) {
        s_loop.pending_step = 1;
    } else if (key == SDLK_RETURN || key == SDLK_SPACE) {
        savestate_menu_submit((mods & KMOD_SHIFT) != 0 ? 1 : 0);
    } else if (key == SDLK_l) {
        savestate_menu_submit(0);
    } else if (key == SDLK_s) {
        savestate_menu_submit(1);
    }
}

// The menu's events in order; ends the keys' turn.
void events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        psx_local_mouse_event(&e);
        if (host_loop_device_event(&e)) continue;
        if (e.type == SDL_TEXTINPUT) {
            if (s_loop.renaming && std::strlen(s_loop.name) + std::strlen(e.text.text) <= size_t(kNameMax)) {
                std::strcat(s_loop.name, e.text.text);
                psx_savestate_menu_set_notice(s_loop.name);
            }
        } else if (e.type == SDL_EVENT_KEY_UP) {
            if (sdl_event_key(e) == savestate_menu_opening_key()) savestate_menu_forget_opening_key();
        } else if (e.type == SDL_EVENT_KEY_DOWN && !sdl_event_repeat(e)) {
            if (s_loop.renaming) {
                renaming_key(sdl_event_key(e));
            } else {
                menu_key(e);
            }
        }
    }
    host_keyboard_next_turn();
}

// The pad's list switch and delete; 0 while renaming (the rest of the turn is skipped).
bool pad_list_buttons(uint16_t pad) {
    const bool shoulder = (pad & (HOST_PAD_L1 | HOST_PAD_R1)) != (HOST_PAD_L1 | HOST_PAD_R1);
    const bool triangle = !(pad & HOST_PAD_TRIANGLE);
    if (!s_loop.renaming) {
        if (shoulder && !s_loop.prev_shoulder) switch_list();
        if (triangle && !s_loop.prev_triangle) delete_press();
    }
    s_loop.prev_shoulder = shoulder;
    s_loop.prev_triangle = triangle;
    return !s_loop.renaming;
}

int direction(uint16_t pad) {
    const int stick = host_loop_stick_x();
    const bool next = s_loop.pending_step == 1 || host_loop_key_held(SDL_SCANCODE_RIGHT) || host_loop_key_held(SDL_SCANCODE_DOWN) ||
                      !(pad & HOST_PAD_RIGHT) || !(pad & HOST_PAD_DOWN) || stick > kHostLoopStickEdge;
    const bool previous = s_loop.pending_step == -1 || host_loop_key_held(SDL_SCANCODE_LEFT) || host_loop_key_held(SDL_SCANCODE_UP) ||
                          !(pad & HOST_PAD_LEFT) || !(pad & HOST_PAD_UP) || stick < -kHostLoopStickEdge;
    s_loop.pending_step = 0;
    return next ? 1 : (previous ? -1 : 0);
}

void pad_buttons(uint16_t pad) {
    const bool cross = !(pad & HOST_PAD_CROSS), square = !(pad & HOST_PAD_SQUARE), circle = !(pad & HOST_PAD_CIRCLE);
    const bool shortcut = frame_hotkey_pad_down(HOTKEY_PAD_SAVE_STATE_MENU) != 0;
    if (cross && !s_loop.prev_cross) savestate_menu_submit(0);
    if (square && !s_loop.prev_square) {
        if (replays()) {
            export_replay();
        } else if (savestate_submit_slot(slot(), 1) != 0 && savestate_menu_is_open()) {
            savestate_menu_close(0);
        }
    }
    // The shortcut that opened the menu counts only once it was released.
    if (s_loop.shortcut_latch && !shortcut) s_loop.shortcut_latch = false;
    const bool close = circle || (shortcut && !s_loop.shortcut_latch);
    if (close && !s_loop.prev_close && savestate_menu_is_open()) {
        end_renaming();
        s_loop.pending_delete = -1;
        s_loop.pending_step = 0;
        savestate_menu_close(1);
    }
    s_loop.prev_cross = cross;
    s_loop.prev_square = square;
    s_loop.prev_close = close;
}

void step(int dir, uint32_t now) {
    if (dir == 0) {
        s_loop.repeat_dir = 0;
        return;
    }
    if (dir == s_loop.repeat_dir && now - s_loop.last_step_ms < kRepeatMs) return;
    select((slot() + dir + kSlots) % kSlots);
    s_loop.repeat_dir = dir;
    s_loop.last_step_ms = now;
}

}  // namespace

void savestate_menu_host_pause_loop(void) {
    if (savestate_menu_is_open()) {
        host_loop_enter(0);
        s_loop.shortcut_latch = true;
    }
    while (savestate_menu_is_open()) {
        events();
        const uint16_t pad = host_loop_pad_word();
        if (savestate_menu_is_open() && pad_list_buttons(pad)) {
            const int dir = direction(pad);
            pad_buttons(pad);
            if (savestate_menu_is_open()) step(dir, host_loop_tick());
        }
        rewind_pause_present();
        host_loop_sleep();
    }
    host_loop_leave(0);
}

void savestate_menu_loop_reset(void) { s_loop = LoopState{}; }
