// The host's keys and gamepad buttons as SDL's event queue carries them.
#include "devices/input/host_input_state.h"

#include <atomic>

#include "devices/sio/sio_pad_poll.h"

namespace {

constexpr int kPads = 8;
// The frames a game's change of a key's shown state waits at most for the game to read a pad: a
// game that reads its pad every second or third frame still sees each tap, and one that reads none
// (a loading screen) gets no key held longer than this.
constexpr uint32_t kReadWaitFrames = 8;

// Written by the watch on whichever thread queues an event, read on the emulation thread.
std::atomic<uint8_t> s_keys[SDL_NUM_SCANCODES];
std::atomic<uint32_t> s_presses[SDL_NUM_SCANCODES];  // presses queued, a repeat not counted
// The turns' view, kept by host_keyboard_next_turn: the presses shown so far, and the keys shown
// held this turn for a press that may already be released.
uint32_t s_presses_shown[SDL_NUM_SCANCODES];
std::atomic<uint8_t> s_tap_held[SDL_NUM_SCANCODES];
// Keys whose shown state changed at a game's frame and that no pad read has seen yet, with the
// pads' read count and the frames since that change.
bool s_unread[SDL_NUM_SCANCODES];
uint32_t s_reads_at_change[SDL_NUM_SCANCODES];
uint32_t s_frames_unread[SDL_NUM_SCANCODES];
// Every key's presses together and the count the last turn saw: a turn with no press since then
// and nothing pending (a key shown held for a tap, presses left to show) has nothing to change.
std::atomic<uint32_t> s_all_presses{0};
uint32_t s_all_presses_shown = 0;
bool s_turn_pending = false;
struct PadButtons {
    std::atomic<int32_t> instance{-1};
    std::atomic<uint32_t> held{0};
};
PadButtons s_pads[kPads];
uint8_t s_merged[SDL_NUM_SCANCODES];

void clear() {
    for (auto& key : s_keys) key.store(0, std::memory_order_relaxed);
    for (auto& presses : s_presses) presses.store(0, std::memory_order_relaxed);
    for (uint32_t& shown : s_presses_shown) shown = 0;
    for (auto& held : s_tap_held) held.store(0, std::memory_order_relaxed);
    for (bool& unread : s_unread) unread = false;
    for (uint32_t& reads : s_reads_at_change) reads = 0;
    for (uint32_t& frames : s_frames_unread) frames = 0;
    s_all_presses.store(0, std::memory_order_relaxed);
    s_all_presses_shown = 0;
    s_turn_pending = false;
    for (PadButtons& pad : s_pads) {
        pad.instance.store(-1, std::memory_order_relaxed);
        pad.held.store(0, std::memory_order_relaxed);
    }
}

PadButtons* pad_of(int32_t instance, bool add) {
    for (PadButtons& pad : s_pads) {
        if (pad.instance.load(std::memory_order_relaxed) == instance) return &pad;
    }
    if (!add) return nullptr;
    for (PadButtons& pad : s_pads) {
        int32_t none = -1;
        if (pad.instance.compare_exchange_strong(none, instance)) return &pad;
    }
    return nullptr;
}

void note_button(int32_t instance, int button, bool down) {
    if (button < 0 || button >= 32) return;
    PadButtons* pad = pad_of(instance, down);
    if (pad == nullptr) return;
    if (down) {
        pad->held.fetch_or(1u << button, std::memory_order_relaxed);
    } else {
        pad->held.fetch_and(~(1u << button), std::memory_order_relaxed);
    }
}

// SDL calls this for every event as it is queued; the event is never dropped here.
int watch(void*, SDL_Event* e) {
    switch (e->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int code = e->key.keysym.scancode;
            if (code <= 0 || code >= SDL_NUM_SCANCODES) break;
            if (e->type == SDL_KEYUP) {
                s_keys[code].store(0, std::memory_order_relaxed);
            } else if (s_keys[code].exchange(1, std::memory_order_relaxed) == 0) {
                s_presses[code].fetch_add(1, std::memory_order_relaxed);
                s_all_presses.fetch_add(1, std::memory_order_release);
            }
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            note_button(e->cbutton.which, e->cbutton.button, e->type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (PadButtons* pad = pad_of(e->cdevice.which, false)) {
                pad->held.store(0, std::memory_order_relaxed);
                pad->instance.store(-1, std::memory_order_relaxed);
            }
            break;
        default:
            break;
    }
    return 1;
}

}  // namespace

void host_input_state_start(void) {
    SDL_DelEventWatch(watch, nullptr);
    clear();
    SDL_AddEventWatch(watch, nullptr);
}

void host_input_state_reset(void) {
    SDL_DelEventWatch(watch, nullptr);
    clear();
}

const uint8_t* host_keyboard_state(void) {
    int count = 0;
    const Uint8* sdl = SDL_GetKeyboardState(&count);
    for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
        const bool own = sdl != nullptr && i < count && sdl[i] != 0;
        const bool queued = s_keys[i].load(std::memory_order_relaxed) != 0;
        s_merged[i] = own || queued || s_tap_held[i].load(std::memory_order_relaxed) != 0 ? 1 : 0;
    }
    return s_merged;
}

namespace {

// One turn of the keys' view; `game_frame` makes each change of a shown state wait for a pad read.
void next_turn(bool game_frame) {
    const uint32_t all = s_all_presses.load(std::memory_order_acquire);
    if (all == s_all_presses_shown && !s_turn_pending) return;
    s_all_presses_shown = all;
    const uint32_t reads = game_frame ? sio_pad_read_count() : 0;
    bool pending = false;
    for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
        if (s_unread[i]) {
            s_unread[i] = game_frame && reads == s_reads_at_change[i] && ++s_frames_unread[i] < kReadWaitFrames;
            if (s_unread[i]) {
                pending = true;
                continue;
            }
        }
        const uint32_t presses = s_presses[i].load(std::memory_order_relaxed);
        bool changed = false;
        if (s_tap_held[i].load(std::memory_order_relaxed) != 0) {
            // The turn after a shown press reads the key's own state, so that a second press
            // queued meanwhile comes as a new press.
            s_tap_held[i].store(0, std::memory_order_relaxed);
            changed = true;
            pending = pending || presses != s_presses_shown[i];
        } else if (presses != s_presses_shown[i]) {
            ++s_presses_shown[i];
            s_tap_held[i].store(1, std::memory_order_relaxed);
            changed = true;
            pending = true;
        }
        if (changed && game_frame) {
            s_unread[i] = true;
            s_reads_at_change[i] = reads;
            s_frames_unread[i] = 0;
            pending = true;
        }
    }
    s_turn_pending = pending;
}

}  // namespace

void host_keyboard_next_turn(void) { next_turn(false); }

void host_keyboard_next_frame(void) { next_turn(true); }

bool host_gamepad_button(SDL_Gamepad* gamepad, SDL_GamepadButton button) {
    if (gamepad == nullptr) return false;
    if (SDL_GetGamepadButton(gamepad, button)) return true;
    const PadButtons* pad = pad_of(SDL_GetGamepadID(gamepad), false);
    const int bit = int(button);
    return pad != nullptr && bit >= 0 && bit < 32 && (pad->held.load(std::memory_order_relaxed) >> bit & 1u) != 0;
}
