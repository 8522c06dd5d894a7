// The mod snapshot blob: plugins register providers whose state travels with savestates as one
// "MSNP" section, guards that only delay snapshots or declare an optional record kind, and
// observers told after every load.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct DEZEvuSnapshotProvider {
    uint32_t layout_id;                               // record layout version; 0 is refused
    uint32_t (*size)(void);                           // payload bytes the provider writes now
    int (*write)(uint8_t* destination, uint32_t size);  // exactly `size` bytes; 0 on failure
    int (*validate)(const uint8_t* payload, uint32_t size);
    int (*read)(const uint8_t* payload, uint32_t size);
    int (*ready)(void);  // may be null; 0 = no snapshot now
};

typedef void (*PsxModSnapshotLoadedFn)(const uint8_t* savestate, size_t size);

int psx_mod_register_snapshot_provider(const char* name, const DEZEvuSnapshotProvider* provider);
int psx_mod_register_snapshot_guard(const char* name, int (*ready)(void), uint32_t layout_id,
                                    int (*validate)(const uint8_t* payload, uint32_t size));
int psx_mod_register_snapshot_loaded_observer(const char* name, PsxModSnapshotLoadedFn callback);

int psx_mod_snapshot_ready(void);
uint32_t psx_mod_snapshot_layout_cookie(void);
int psx_mod_snapshot_layout_cookie_matches(uint32_t stored);
// 1 with a malloc'd blob, or with none (null, 0) when no provider is active; 0 on failure.
int psx_mod_snapshot_capture(uint8_t** blob, size_t* size);
int psx_mod_snapshot_validate(const uint8_t* blob, size_t size);
int psx_mod_snapshot_read(const uint8_t* blob, size_t size);
void psx_mod_snapshot_notify_loaded(const uint8_t* savestate, size_t size);

// Tests only: no registrations, no observers.
void psx_mod_snapshot_reset_for_test(void);

}  // extern "C"
