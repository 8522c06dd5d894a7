// The interpreter checkpoint and its savestate payload: nine little-endian words.
#include "runtime/interpreter/interp_checkpoint.h"

#include "runtime/coherence/precise_slice.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"
#include "runtime/pst_writer.h"

namespace {

struct Checkpoint {
    uint32_t active, resume_pc, in_delay_slot, branch_target, branch_taken;
};

Checkpoint s_checkpoint = {};
int s_resume_pending = 0;

}  // namespace

extern "C" void dirty_ram_checkpoint_enter(uint32_t resume_pc, uint32_t in_delay_slot, uint32_t branch_target,
                                           uint32_t branch_taken) {
    s_checkpoint = {1, resume_pc, in_delay_slot != 0, branch_target, branch_taken != 0};
}

extern "C" void dirty_ram_checkpoint_leave(void) { s_checkpoint = {}; }

extern "C" uint32_t dirty_ram_checkpoint_pc(uint32_t pc) { return s_checkpoint.active ? s_checkpoint.resume_pc : pc; }

extern "C" void dirty_ram_checkpoint_write(uint8_t* out, uint32_t size) {
    if (!out) return;
    uint32_t words[9] = {s_checkpoint.active, s_checkpoint.resume_pc, s_checkpoint.in_delay_slot,
                         s_checkpoint.branch_target, s_checkpoint.branch_taken};
    if (!memory_reference_mode_active()) dirty_ram_ld_delay_save(words + 5);
    for (uint32_t i = 0; i < 9 && 4 * (i + 1) <= size; ++i) pst_store_u32(out + 4 * i, words[i]);
}

extern "C" int dirty_ram_checkpoint_validate(const uint8_t* data, uint32_t size) {
    if (!data || size != kDirtyRamCheckpointBytes) return 0;
    uint32_t w[9];
    for (int i = 0; i < 9; ++i) w[i] = pst_load_u32(data + 4 * i);
    if (w[0] > 1 || w[2] > 1 || w[4] > 1 || (w[1] & 3) || (w[3] & 3)) return 0;
    if (!w[0] && (w[1] | w[2] | w[3] | w[4])) return 0;
    if (w[5] > 31 || w[7] > 1 || w[8] > 1 || (w[7] && !w[8])) return 0;
    if (memory_reference_mode_active() && (w[5] | w[6] | w[7] | w[8])) return 0;
    return 1;
}

extern "C" int dirty_ram_checkpoint_read(const uint8_t* data, uint32_t size) {
    if (!dirty_ram_checkpoint_validate(data, size)) return 0;
    uint32_t w[9];
    for (int i = 0; i < 9; ++i) w[i] = pst_load_u32(data + 4 * i);
    if (!memory_reference_mode_active()) dirty_ram_ld_delay_restore(w + 5);
    s_checkpoint = {w[0], w[1], w[2], w[3], w[4]};
    s_resume_pending = int(w[0]);
    return 1;
}

extern "C" int dirty_ram_checkpoint_resume_pending(void) { return s_resume_pending; }

extern "C" int dirty_ram_checkpoint_resume(CPUState* cpu) {
    if (!s_resume_pending) return 0;
    if (s_checkpoint.resume_pc != cpu->pc) {
        dirty_ram_checkpoint_reset();
        return 0;
    }
    psx_run_precise(cpu);
    return 1;
}

extern "C" void dirty_ram_checkpoint_reset(void) {
    s_checkpoint = {};
    s_resume_pending = 0;
}

int dirty_ram_checkpoint_take(uint32_t* resume_pc, uint32_t* in_delay_slot, uint32_t* branch_target,
                              uint32_t* branch_taken) {
    if (!s_resume_pending) return 0;
    *resume_pc = s_checkpoint.resume_pc;
    *in_delay_slot = s_checkpoint.in_delay_slot;
    *branch_target = s_checkpoint.branch_target;
    *branch_taken = s_checkpoint.branch_taken;
    dirty_ram_checkpoint_reset();
    return 1;
}
