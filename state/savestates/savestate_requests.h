// Savestate requests: save, load, blob, anchor and checkpoint requests, completed by the poll at
// the interrupt check once the resume point is safe; loads keep a rollback copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

extern int g_psx_savestate_pending;

struct SavestateStatus {
    uint32_t generation;
    int32_t pending;
    int32_t last_result;
    int32_t last_operation;  // 0 save, 1 load
    int32_t last_slot;
};

// Notices to the front end; each may be null.
struct SavestateFrontendHooks {
    void (*notify)(int is_load, int slot, int ok);
    void (*refused)(int is_load, int slot, const char* text);
    void (*loaded)(void);
    // 1 when the disc was mounted; reason (size bytes) explains a refusal.
    int (*mount_disc)(int disc, char* reason, size_t size);
    void (*mount_result)(int disc, int ok);
};
void savestate_set_frontend_hooks(const SavestateFrontendHooks* hooks);

typedef void (*SavestateCheckpointFn)(const CPUState* cpu, uint32_t integrity, uint32_t entry);

int savestate_request_save(int slot);
int savestate_request_load(int slot);
int savestate_request_save_protocol(int slot);
int savestate_request_load_protocol(int slot);
int savestate_request_load_blob_protocol(const uint8_t* bytes, size_t size);
int savestate_request_load_blob_quiet(const uint8_t* bytes, size_t size);
int savestate_request_anchor(void);
// 0 not yet, 1 with the buffer (the caller frees it), -1 failed; cleared by the call.
int savestate_take_anchor(uint8_t** bytes, size_t* size);
int savestate_request_checkpoint(SavestateCheckpointFn callback);
int savestate_pending(void);
int savestate_take_load_completed(void);
int savestate_take_load_failed(void);
int savestate_take_save_failed(void);
uint32_t savestate_last_save_pc(void);
// Why the last slot write failed, as the system words it ("" when it did not or nobody knows).
const char* savestate_last_save_failure(void);
void savestate_get_status(SavestateStatus* status);
int savestate_status_json(char* buffer, size_t size);
int savestate_title_blocked(void);
void savestate_set_title_blocked(int blocked);
// Returns every request to idle with the failure flags set (blocking, content-scope changes).
void savestate_cancel_requests(void);

void savestate_poll(CPUState* cpu, uint32_t hint);
uint32_t savestate_resolve_resume_pc(const CPUState* cpu, uint32_t hint);
int savestate_resume_pc_ok(uint32_t pc);

// Tests only: idle, unblocked, default hooks; `resume` replaces the restart after a load (null:
// psx_scheduler_resume_at, which does not return).
void savestate_requests_reset_for_test(void);
void savestate_set_resume_for_test(void (*resume)(uint32_t pc));

}  // extern "C"
