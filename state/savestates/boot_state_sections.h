// The container's section table: for every section id its presence rule, size, writer, shape
// check, content check and apply step. The one place where a device section is wired in.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

// Payloads of one state being loaded, by id (null when absent); all inflated.
struct BootStateLoadView {
    const uint8_t* data[32];
    uint32_t size[32];
};

// What the apply steps hand on to the steps that run after them.
struct BootStateApplyContext {
    CPUState* cpu;
    uint32_t cycles_since_vblank;
    int game_started;
};

struct BootStateSection {
    uint32_t id;
    int (*present)(void);  // null: always written and always required
    uint32_t (*bytes)(void);
    // Fills exactly size bytes; raw_in_place is set when out is the final buffer of a raw capture.
    int (*write)(uint8_t* out, uint32_t size, const CPUState* cpu, int raw_in_place);
    int (*shape_ok)(uint32_t size);
    // Null: the shape is the only check. Never changes anything.
    int (*validate)(const uint8_t* data, uint32_t size, const BootStateLoadView* view);
    // Null: nothing to prepare. Runs after every check passed and before anything is applied; may
    // reserve memory but changes no machine state. 0 refuses the state.
    int (*prepare)(const uint8_t* data, uint32_t size);
    void (*apply)(const uint8_t* data, uint32_t size, BootStateApplyContext* context);
};

// Sections in their write order.
const BootStateSection* boot_state_sections(uint32_t* count);
const BootStateSection* boot_state_section_by_id(uint32_t id);
// Ids in the order their sections are applied.
const uint32_t* boot_state_apply_order(uint32_t* count);
// The mod snapshot blob captured for the save in progress (null between saves); its size to `size`.
const uint8_t* boot_state_staged_mod_snapshot(size_t* size);
