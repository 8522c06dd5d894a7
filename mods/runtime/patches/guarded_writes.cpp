// Guarded main-executable writes: applied once at the entry's first dispatch when every expected
// byte matches, and again after a savestate load. A plan rejected at boot stays rejected.
#include "mods/runtime/patches/guarded_writes.h"

#include <cstdio>
#include <map>

#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"

namespace PSXZorvV4 {

namespace {

bool main_exe(const ModResolution::Write& write) { return write.target == ModPatchTarget::main_exe; }

void apply_main_write(const ModResolution::Write& write) {
    const uint32_t address = static_cast<uint32_t>(write.address);
    if (write.fields.empty()) {
        for (size_t i = 0; i < write.bytes.size(); ++i) psx_host_write_byte(address + uint32_t(i), write.bytes[i]);
        dirty_ram_mark_executable_range(address & 0x1FFFFFFFu, static_cast<uint32_t>(write.bytes.size()));
        return;
    }
    for (const ModResolution::Write::Field& field : write.fields) {
        const uint32_t start = address + static_cast<uint32_t>(field.offset);
        for (size_t i = 0; i < field.bytes.size(); ++i) psx_host_write_byte(start + uint32_t(i), field.bytes[i]);
        dirty_ram_mark_executable_range(start & 0x1FFFFFFFu, static_cast<uint32_t>(field.bytes.size()));
    }
}

// The bytes the plan writes, by guest address; later writes replace earlier ones.
std::map<uint32_t, uint8_t> reapply_map(const ModResolution& plan) {
    std::map<uint32_t, uint8_t> bytes;
    for (const ModResolution::Write& write : plan.writes) {
        if (!main_exe(write)) continue;
        const uint32_t address = static_cast<uint32_t>(write.address);
        if (write.fields.empty()) {
            for (size_t i = 0; i < write.bytes.size(); ++i) bytes[address + uint32_t(i)] = write.bytes[i];
        }
        for (const ModResolution::Write::Field& field : write.fields) {
            const uint32_t start = address + static_cast<uint32_t>(field.offset);
            for (size_t i = 0; i < field.bytes.size(); ++i) bytes[start + uint32_t(i)] = field.bytes[i];
        }
    }
    return bytes;
}

// The address of the first guarded byte that differs, or none.
bool first_guard_mismatch(const ModResolution& plan, const std::map<uint32_t, uint8_t>* patched,
                          uint32_t& mismatch) {
    for (const ModResolution::Write& write : plan.writes) {
        if (!main_exe(write)) continue;
        for (size_t i = 0; i < write.expected.size(); ++i) {
            const uint32_t address = static_cast<uint32_t>(write.address) + uint32_t(i);
            const uint8_t byte = static_cast<uint8_t>(psx_read_byte(address));
            if (byte == write.expected[i]) continue;
            if (patched != nullptr) {
                const auto found = patched->find(address);
                if (found != patched->end() && found->second == byte) continue;
            }
            mismatch = address;
            return true;
        }
    }
    return false;
}

size_t apply_main_writes(const ModResolution& plan) {
    size_t applied = 0;
    for (const ModResolution::Write& write : plan.writes) {
        if (!main_exe(write)) continue;
        apply_main_write(write);
        ++applied;
    }
    return applied;
}

}  // namespace

void arm_main_writes(bool armed) { g_psx_mod_guest_hooks.on_dispatch = armed ? mod_runtime_on_dispatch : nullptr; }

void note_main_writes_waiting() {
    const RuntimeMods& mods = runtime_mods();
    if (mods.main_entry != 0) return;
    size_t count = 0;
    for (const ModResolution::Write& write : mods.plan.writes) count += main_exe(write) ? 1 : 0;
    if (count == 0) return;
    std::fprintf(stderr,
                 "psxzorv: mod plan %s: %zu RAM write(s) wait: the game's entry address is unknown (no entry_pc in "
                 "game.toml and no readable boot executable on the disc), so they apply only after a savestate load\n",
                 mods.plan.fingerprint.c_str(), count);
}

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

extern "C" void mod_runtime_on_dispatch(uint32_t address) {
    RuntimeMods& mods = runtime_mods();
    if ((address & 0x1FFFFFFFu) != mods.main_entry || !mods.initialized || mods.main_writes_decided) return;
    mods.main_writes_decided = true;
    arm_main_writes(false);
    if (mods.plan.writes.empty()) return;
    uint32_t mismatch = 0;
    if (first_guard_mismatch(mods.plan, nullptr, mismatch)) {
        std::fprintf(stderr, "psxzorv: mod plan %s rejected at 0x%08X (expected-byte guard failed; booting unmodified)\n",
                     mods.plan.fingerprint.c_str(), mismatch);
        mods.main_writes_rejected = true;
        return;
    }
    apply_main_writes(mods.plan);
    std::printf("psxzorv: applied mod plan %s\n", mods.plan.fingerprint.c_str());
}

extern "C" void mod_runtime_on_savestate_loaded(void) {
    RuntimeMods& mods = runtime_mods();
    if (!plan_active() || mods.netplay_view) return;
    size_t applied = 0;
    if (!mods.main_writes_decided) {
        const std::map<uint32_t, uint8_t> patched = reapply_map(mods.plan);
        uint32_t mismatch = 0;
        if (first_guard_mismatch(mods.plan, &patched, mismatch)) {
            std::fprintf(stderr,
                         "psxzorv: mod plan %s rejected after savestate restore at 0x%08X (expected-byte guard failed)\n",
                         mods.plan.fingerprint.c_str(), mismatch);
            return;
        }
        applied = apply_main_writes(mods.plan);
        mods.main_writes_decided = true;
        arm_main_writes(false);
    } else if (!mods.main_writes_rejected) {
        applied = apply_main_writes(mods.plan);
    }
    for (const ModResolution::Plugin& plugin : mods.plan.plugins) {
        run_in_plugin_context(&plugin, nullptr, [&] { mod_invoke_savestate_plugin(plugin.id); });
    }
    if (applied > 0) std::printf("psxzorv: reapplied mod plan %s after savestate restore\n", mods.plan.fingerprint.c_str());
}
