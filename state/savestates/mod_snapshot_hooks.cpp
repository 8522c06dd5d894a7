#include "state/savestates/mod_snapshot_hooks.h"

namespace {

StateModSnapshotHooks s_hooks = {};
bool s_set = false;

}  // namespace

void state_set_mod_snapshot_hooks(const StateModSnapshotHooks* hooks) {
    s_set = hooks != nullptr;
    s_hooks = hooks != nullptr ? *hooks : StateModSnapshotHooks{};
}

int state_mod_snapshot_ready(void) { return s_set ? s_hooks.ready() : 1; }

uint32_t state_mod_snapshot_layout_cookie(void) { return s_set ? s_hooks.layout_cookie() : 0; }

int state_mod_snapshot_layout_cookie_matches(uint32_t stored) {
    return s_set ? s_hooks.layout_cookie_matches(stored) : stored == 0 ? 1 : 0;
}

int state_mod_snapshot_capture(uint8_t** blob, size_t* size) {
    *blob = nullptr;
    *size = 0;
    return s_set ? s_hooks.capture(blob, size) : 1;
}

int state_mod_snapshot_validate(const uint8_t* blob, size_t size) { return s_set ? s_hooks.validate(blob, size) : 0; }

int state_mod_snapshot_read(const uint8_t* blob, size_t size) { return s_set ? s_hooks.read(blob, size) : 0; }

void state_mod_snapshot_notify_loaded(const uint8_t* savestate, size_t size) {
    if (s_set) s_hooks.notify_loaded(savestate, size);
}
