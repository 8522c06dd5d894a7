// Guest function overrides: the table of host handlers by physical entry address, the call hook
// that runs them when their guard words match RAM, and calls back into guest code.
#include "runtime/interpreter/func_override.h"

#include <cstdio>
#include <cstring>

#include "runtime/bios/bios_registry.h"
#include "runtime/clock/cycle_charge.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"

namespace {

struct FuncOverride {
    char name[64];
    uint32_t address;
    PsxFuncOverrideHandler handler;
    PsxFuncOverrideWrapper wrapper;
    void* context;
    uint64_t calls;
    uint64_t guard_misses;
    uint32_t guard[4];
    uint32_t guarded;
    uint32_t package_armed;
    int32_t credit;
};

constexpr int kMaxEntries = 128;
FuncOverride s_entries[kMaxEntries];
int s_count = 0;
uint32_t s_active = 0;
uint32_t s_call_through = 0;

int hook(CPUState* cpu, uint32_t target) {
    FuncOverride* entry = nullptr;
    for (int i = 0; i < s_count && entry == nullptr; ++i) {
        if (s_entries[i].address == target) entry = &s_entries[i];
    }
    if (entry == nullptr) return 0;
    if (target == s_call_through) {
        s_call_through = 0;
        return 0;
    }
    for (uint32_t j = 0; j < entry->guarded; ++j) {
        if (psx_peek_word_untraced((target | 0x80000000u) + 4 * j) != entry->guard[j]) {
            ++entry->guard_misses;
            return 0;
        }
    }
    ++entry->calls;
    const uint32_t previous = s_active;
    s_active = target;
    const int result = entry->wrapper != nullptr ? entry->wrapper(cpu, entry->handler, entry->context)
                                                 : entry->handler(cpu);
    s_active = previous;
    if (result == 0) return 0;
    if (entry->credit > 0) psx_cpu_charge(uint32_t(entry->credit));
    return 1;
}

int add(const char* name, uint32_t address, PsxFuncOverrideHandler handler, const uint32_t* guard,
        uint32_t guard_count, int32_t credit, bool package_armed, PsxFuncOverrideWrapper wrapper, void* context) {
    if (s_count >= kMaxEntries) return 1;
    const uint32_t physical = address & 0x1FFFFFFFu;
    if (physical == 0) return 2;
    for (int i = 0; i < s_count; ++i) {
        if (s_entries[i].address == physical) return 3;
    }
    FuncOverride& entry = s_entries[s_count];
    entry = FuncOverride{};
    std::snprintf(entry.name, sizeof entry.name, "%s", name != nullptr ? name : "");
    entry.address = physical;
    entry.handler = handler;
    entry.wrapper = wrapper;
    entry.context = context;
    for (uint32_t j = 0; j < guard_count; ++j) entry.guard[j] = guard[j];
    entry.guarded = guard_count;
    entry.package_armed = package_armed ? 1 : 0;
    entry.credit = credit;
    ++s_count;
    psx_transfer_mark(physical);
    return 0;
}

bool package_arguments_ok(PsxFuncOverrideHandler handler, const uint32_t* guard, uint32_t guard_count,
                          int32_t credit) {
    return handler != nullptr && guard_count < 5 && credit >= -1 && (guard_count == 0 || guard != nullptr);
}

}  // namespace

extern "C" {

PsxFuncOverrideHook g_psx_func_override_hook = nullptr;

int func_override_add(const char* name, uint32_t address, PsxFuncOverrideHandler handler, int32_t credit) {
    if (handler == nullptr || credit < -1) return 2;
    return add(name, address, handler, nullptr, 0, credit, false, nullptr, nullptr);
}

int func_override_add_guarded(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                              const uint32_t* guard, uint32_t guard_count, int32_t credit) {
    if (guard_count < 1 || guard_count > 4 || handler == nullptr || guard == nullptr || credit < -1) return 2;
    return add(name, address, handler, guard, guard_count, credit, false, nullptr, nullptr);
}

int func_override_add_package(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                              const uint32_t* guard, uint32_t guard_count, int32_t credit) {
    if (!package_arguments_ok(handler, guard, guard_count, credit)) return 2;
    return add(name, address, handler, guard, guard_count, credit, true, nullptr, nullptr);
}

int func_override_add_package_scoped(const char* name, uint32_t address, PsxFuncOverrideHandler handler,
                                     const uint32_t* guard, uint32_t guard_count, int32_t credit,
                                     PsxFuncOverrideWrapper wrapper, void* context) {
    if (wrapper == nullptr || context == nullptr || !package_arguments_ok(handler, guard, guard_count, credit))
        return 2;
    return add(name, address, handler, guard, guard_count, credit, true, wrapper, context);
}

void func_override_install(void) { g_psx_func_override_hook = s_count > 0 ? hook : nullptr; }

int func_override_reset_package_armed(void) {
    if (s_count == 0) return 0;
    int kept = 0;
    for (int i = 0; i < s_count; ++i) {
        if (!s_entries[i].package_armed) s_entries[kept++] = s_entries[i];
    }
    const int removed = s_count - kept;
    s_count = kept;
    if (removed > 0) {
        s_active = 0;
        s_call_through = 0;
        func_override_install();
    }
    return removed;
}

int func_override_active(void) { return s_active != 0 ? 1 : 0; }

uint32_t func_override_guest_call(CPUState* cpu, uint32_t target, uint32_t return_address) {
    const uint32_t saved_ra = cpu->r[31];
    cpu->r[31] = return_address;
    psx_dispatch_call(cpu, target, return_address);
    cpu->r[31] = saved_ra;
    return cpu->r[2];
}

void func_override_call_original(CPUState* cpu) {
    if (s_active == 0) return;
    const uint32_t saved_marker = s_call_through;
    const uint32_t saved_ra = cpu->r[31];
    s_call_through = s_active;
    psx_dispatch_call(cpu, s_active | 0x80000000u, saved_ra);
    cpu->r[31] = saved_ra;
    s_call_through = saved_marker;
}

int func_override_count(void) { return s_count; }

int func_override_get(int index, char* name, uint32_t size, uint32_t* address, uint64_t* calls) {
    return func_override_get_ex(index, name, size, address, calls, nullptr, nullptr, nullptr);
}

int func_override_get_ex(int index, char* name, uint32_t size, uint32_t* address, uint64_t* calls,
                         uint64_t* guard_misses, uint32_t* guarded, int32_t* credit) {
    if (index < 0 || index >= s_count) return 0;
    const FuncOverride& entry = s_entries[index];
    if (name != nullptr && size != 0) std::snprintf(name, size, "%s", entry.name);
    if (address) *address = entry.address;
    if (calls) *calls = entry.calls;
    if (guard_misses) *guard_misses = entry.guard_misses;
    if (guarded) *guarded = entry.guarded;
    if (credit) *credit = entry.credit;
    return 1;
}

}  // extern "C"
