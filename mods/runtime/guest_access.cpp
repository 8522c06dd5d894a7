// What plugins may do to the machine: read and write guest memory, call guest functions, copy
// blocks into RAM and VRAM and replace guest functions. Inside a host-output callback of a
// netplay view, reads peek and everything that changes the machine refuses.
#include "mods/runtime/guest_access.h"

#include <cstring>

#include "gpu/gpu_registers.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/dma/dma.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mod_memory.h"
#include "runtime/mod_guest_hooks.h"

using PSXZorvV4::runtime_mods;

int32_t g_mod_host_output_depth = 0;

namespace {

struct Replacement {
    uint32_t address;
    PsxModReplacementFn fn;
    const PSXZorvV4::ModResolution::Plugin* plugin;  // the plugin whose activation set it, if any
};
constexpr uint32_t kReplacementSlots = 64;
Replacement s_replacements[kReplacementSlots];
uint32_t s_replacement_count = 0;
int32_t s_replacement_depth = 0;

// The registers a guest call saves and restores.
struct SavedRegisters {
    uint32_t r[32];
    uint32_t pc, hi, lo;
};

void save_registers(const CPUState* cpu, SavedRegisters& saved) {
    std::memcpy(saved.r, cpu->r, sizeof saved.r);
    saved.pc = cpu->pc;
    saved.hi = cpu->hi;
    saved.lo = cpu->lo;
}

void restore_registers(CPUState* cpu, const SavedRegisters& saved) {
    std::memcpy(cpu->r, saved.r, sizeof saved.r);
    cpu->pc = saved.pc;
    cpu->hi = saved.hi;
    cpu->lo = saved.lo;
}

// The timing state an uncharged call puts back when its region closes cleanly.
struct SavedTiming {
    uint64_t muldiv_ready_cycle, gte_ready_cycle;
    uint8_t read_absorb[33];
    uint8_t ld_which;
    uint32_t ld_absorb;
};

uint32_t call_guest_now(CPUState* cpu, uint32_t target, uint32_t return_address, uint32_t a0, uint32_t a1,
                        uint32_t a2, uint32_t a3) {
    SavedRegisters saved;
    save_registers(cpu, saved);
    cpu->r[4] = a0;
    cpu->r[5] = a1;
    cpu->r[6] = a2;
    cpu->r[7] = a3;
    cpu->r[31] = return_address;
    psx_snapshot_host_call_begin();
    psx_dispatch_call(cpu, target, return_address);
    const uint32_t v0 = cpu->r[2];
    restore_registers(cpu, saved);
    psx_snapshot_host_call_end();
    return v0;
}

}  // namespace

extern "C" int psx_mod_host_output_scope(void) {
    return g_mod_host_output_depth > 0 && runtime_mods().netplay_view ? 1 : 0;
}

extern "C" int mod_host_output_write_blocked(void) {
    const PSXZorvV4::RuntimeMods& mods = runtime_mods();
    if (!mods.netplay_view) return 0;
    const bool plugin_host_output = mods.current_plugin != nullptr && mods.current_plugin->netplay_host_output;
    return g_mod_host_output_depth > 0 || plugin_host_output ? 1 : 0;
}

extern "C" uint32_t ho_peek_word(uint32_t address) {
    uint32_t word = 0;
    if (address >= 0xC0000000u || !psx_peek_word(address & ~3u, &word)) return 0;
    return word;
}
extern "C" uint32_t ho_peek_half(uint32_t address) { return (ho_peek_word(address) >> ((address & 2u) * 8)) & 0xFFFFu; }
extern "C" uint32_t ho_peek_byte(uint32_t address) { return (ho_peek_word(address) >> ((address & 3u) * 8)) & 0xFFu; }
extern "C" void ho_drop_byte(uint32_t, uint32_t) {}
extern "C" void ho_drop_half(uint32_t, uint32_t) {}
extern "C" void ho_drop_word(uint32_t, uint32_t) {}

extern "C" uint32_t psx_mod_read_byte(uint32_t address) {
    return psx_mod_host_output_scope() ? ho_peek_byte(address) : psx_read_byte(address);
}
extern "C" uint32_t psx_mod_read_half(uint32_t address) {
    return psx_mod_host_output_scope() ? ho_peek_half(address) : psx_read_half(address);
}
extern "C" uint32_t psx_mod_read_word(uint32_t address) {
    return psx_mod_host_output_scope() ? ho_peek_word(address) : psx_read_word(address);
}

extern "C" void psx_mod_write_byte(uint32_t address, uint32_t value) {
    if (!mod_host_output_write_blocked()) psx_host_write_byte(address, value);
}
extern "C" void psx_mod_write_half(uint32_t address, uint32_t value) {
    if (!mod_host_output_write_blocked()) psx_host_write_half(address, value);
}
extern "C" void psx_mod_write_word(uint32_t address, uint32_t value) {
    if (!mod_host_output_write_blocked()) psx_host_write_word(address, value);
}

extern "C" void psx_mod_write_code_word(uint32_t address, uint32_t word) {
    if (mod_host_output_write_blocked()) return;
    psx_host_write_word(address, word);
    dirty_ram_mark_executable_range(address & 0x1FFFFFFFu, 4);
}

extern "C" uint32_t psx_mod_alloc_guest_memory(uint32_t length, uint32_t alignment) {
    return psx_mod_host_output_scope() ? 0 : psx_mod_memory_alloc(length, alignment);
}
extern "C" uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t length, uint32_t alignment) {
    return psx_mod_host_output_scope() ? 0 : psx_mod_gpu_dma_memory_alloc(length, alignment);
}

extern "C" uint32_t psx_mod_call_guest(CPUState* cpu, uint32_t target, uint32_t return_address, uint32_t a0,
                                       uint32_t a1, uint32_t a2, uint32_t a3) {
    if (psx_mod_host_output_scope() || cpu == nullptr) return 0;
    return call_guest_now(cpu, target, return_address, a0, a1, a2, a3);
}

extern "C" uint32_t psx_mod_call_guest_uncharged_counted(CPUState* cpu, uint32_t target, uint32_t return_address,
                                                         uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                                                         uint32_t budget, int* escaped, uint64_t* cycles) {
    if (escaped) *escaped = 0;
    if (cycles) *cycles = 0;
    if (psx_mod_host_output_scope() || cpu == nullptr) return 0;
    SavedTiming timing;
    timing.muldiv_ready_cycle = cpu->muldiv_ready_cycle;
    timing.gte_ready_cycle = cpu->gte_ready_cycle;
    std::memcpy(timing.read_absorb, cpu->read_absorb, sizeof timing.read_absorb);
    timing.ld_which = cpu->ld_which;
    timing.ld_absorb = cpu->ld_absorb;
    PsxCycleFreezeRecord region{};
    const bool opened = psx_cycle_uncharged_begin(&region, budget) != 0;
    const uint32_t v0 =
        psx_mod_host_output_scope() ? 0 : call_guest_now(cpu, target, return_address, a0, a1, a2, a3);
    if (!opened) return v0;
    const uint64_t used = psx_cycle_uncharged_counted();
    const bool clean = psx_cycle_uncharged_end(&region) != 0;
    if (clean) {
        cpu->muldiv_ready_cycle = timing.muldiv_ready_cycle;
        cpu->gte_ready_cycle = timing.gte_ready_cycle;
        std::memcpy(cpu->read_absorb, timing.read_absorb, sizeof timing.read_absorb);
        cpu->ld_which = timing.ld_which;
        cpu->ld_absorb = timing.ld_absorb;
    }
    if (escaped) *escaped = clean ? 0 : 1;
    if (cycles) *cycles = used;
    return v0;
}

extern "C" uint32_t psx_mod_call_guest_uncharged(CPUState* cpu, uint32_t target, uint32_t return_address,
                                                 uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t budget,
                                                 int* escaped) {
    return psx_mod_call_guest_uncharged_counted(cpu, target, return_address, a0, a1, a2, a3, budget, escaped,
                                                nullptr);
}

extern "C" int psx_mod_dma_write_ram(uint32_t address, const void* source, uint32_t length, int32_t tag) {
    if (psx_mod_host_output_scope()) return 0;
    return dma_host_cdrom_write(address, source, length, tag);
}

extern "C" int psx_mod_host_write_ram(uint32_t address, const void* source, uint32_t length) {
    if (psx_mod_host_output_scope() || (source == nullptr && length != 0) || address >= 0xC0000000u) return 0;
    const uint32_t physical = address & 0x1FFFFFFFu;
    if (physical >= g_psx_ram_size || g_psx_ram_size - physical < length) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    uint32_t i = 0;
    for (; i < length && ((address + i) & 3u) != 0; ++i) psx_host_write_byte(address + i, bytes[i]);
    for (; length - i >= 4; i += 4) {
        const uint32_t word = uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                              uint32_t(bytes[i + 3]) << 24;
        psx_host_write_word(address + i, word);
    }
    for (; i < length; ++i) psx_host_write_byte(address + i, bytes[i]);
    return 1;
}

extern "C" int psx_mod_write_gpu_draw_memory(uint32_t address, const void* source, uint32_t length) {
    return psx_mod_host_output_scope() ? 0 : mod_gpu_dma_host_write(address, source, length);
}

extern "C" int psx_mod_psyq_load_image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t address) {
    if (psx_mod_host_output_scope() || (address & 3u) != 0 || address >= 0xC0000000u) return 0;
    if (x >= 1024 || width < 1 || width > 1024 || y >= 512 || height < 1 || height > 512) return 0;
    const uint32_t words = (width * height + 1) / 2;
    const uint32_t physical = address & 0x1FFFFFFCu;
    if (physical >= g_psx_ram_size || (g_psx_ram_size - physical) / 4 < words) return 0;
    gpu_set_gp0_source(address);
    gpu_write_gp1(0x04000000u);
    gpu_write_gp0(0x01000000u);
    gpu_write_gp0(0xA0000000u);
    gpu_write_gp0(x | (y << 16));
    gpu_write_gp0(width + (height << 16));
    for (uint32_t i = 0; i < words; ++i) {
        gpu_set_gp0_source(address + i * 4);
        gpu_write_gp0(psx_mod_read_word(address + i * 4));
    }
    if (width * height > 30) gpu_write_gp1(0x04000002u);
    return 1;
}

extern "C" int psx_mod_set_function_replacement(uint32_t address, PsxModReplacementFn fn) {
    if (address == 0 || (address & 3u) != 0) return 0;
    const uint32_t key = address & 0x1FFFFFFCu;
    for (uint32_t i = 0; i < s_replacement_count; ++i) {
        if (s_replacements[i].address != key) continue;
        if (fn != nullptr) {
            s_replacements[i].fn = fn;
        } else {
            s_replacements[i] = s_replacements[--s_replacement_count];
            s_replacements[s_replacement_count] = Replacement{};
            g_psx_mod_function_replacements = s_replacement_count;
        }
        return 1;
    }
    if (fn == nullptr) return 1;
    if (s_replacement_count == kReplacementSlots) return 0;
    s_replacements[s_replacement_count++] = Replacement{key, fn, runtime_mods().current_plugin};
    psx_transfer_mark(key);
    g_psx_mod_function_replacements = s_replacement_count;
    return 1;
}

extern "C" void psx_mod_clear_function_replacements(void) {
    for (Replacement& r : s_replacements) r = Replacement{};
    s_replacement_count = 0;
    g_psx_mod_function_replacements = 0;
}

extern "C" int psx_mod_try_function_replacement(CPUState* cpu, uint32_t address) {
    if (cpu == nullptr || s_replacement_count == 0) return 0;
    const uint32_t key = address & 0x1FFFFFFFu;
    for (uint32_t i = 0; i < s_replacement_count; ++i) {
        if (s_replacements[i].address != key) continue;
        const Replacement replacement = s_replacements[i];
        if (PSXZorvV4::plugin_disabled(replacement.plugin)) return 0;
        const uint32_t ra = cpu->r[31];
        const int32_t depth = s_replacement_depth;
        ++s_replacement_depth;
        int32_t handled = 0;
        // A replacement that throws leaves the CPU as it was and the original function runs.
        const bool ran =
            PSXZorvV4::run_in_plugin_context(replacement.plugin, cpu, [&] { handled = replacement.fn(cpu, address); });
        s_replacement_depth = depth;
        if (!ran || handled == 0) return 0;
        cpu->pc = ra;
        return 1;
    }
    return 0;
}

extern "C" int32_t psx_mod_function_replacement_depth(void) { return s_replacement_depth; }
extern "C" void psx_mod_function_replacement_restore_depth(int32_t depth) { s_replacement_depth = depth; }
