// The mod runtime's snapshot services as the savestate container, savestate requests and rewind see
// them. Without a registered record there are no providers: snapshots are always ready, the cookie
// is 0, a capture holds nothing and a stored mod section is invalid.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct StateModSnapshotHooks {
    int (*ready)(void);
    uint32_t (*layout_cookie)(void);
    int (*layout_cookie_matches)(uint32_t stored);
    int (*capture)(uint8_t** blob, size_t* size);
    int (*validate)(const uint8_t* blob, size_t size);
    int (*read)(const uint8_t* blob, size_t size);
    void (*notify_loaded)(const uint8_t* savestate, size_t size);
};

// Copies the record; null removes it.
void state_set_mod_snapshot_hooks(const StateModSnapshotHooks* hooks);

int state_mod_snapshot_ready(void);
uint32_t state_mod_snapshot_layout_cookie(void);
int state_mod_snapshot_layout_cookie_matches(uint32_t stored);
int state_mod_snapshot_capture(uint8_t** blob, size_t* size);
int state_mod_snapshot_validate(const uint8_t* blob, size_t size);
int state_mod_snapshot_read(const uint8_t* blob, size_t size);
void state_mod_snapshot_notify_loaded(const uint8_t* savestate, size_t size);

}  // extern "C"
