// A product build for the overlay tests: the plugin "test.entry-hook" adds one to the guest word at
// PSXZORV_TEST_ENTRY_COUNT at every entry of the function at PSXZORV_TEST_ENTRY_HOOK (both in hex).
#include <cstdlib>

#include "mods/runtime/plugin_registry.h"

namespace {

uint32_t g_count_address = 0;

void on_entry(CPUState* cpu, uint32_t) { cpu->write_word(g_count_address, cpu->read_word(g_count_address) + 1); }

void activate() {
    const char* entry = std::getenv("PSXZORV_TEST_ENTRY_HOOK");
    const char* count = std::getenv("PSXZORV_TEST_ENTRY_COUNT");
    if (entry == nullptr || count == nullptr) return;
    g_count_address = uint32_t(std::strtoul(count, nullptr, 16));
    psx_mod_register_function_entry_plugin("test.entry-hook", uint32_t(std::strtoul(entry, nullptr, 16)), on_entry);
}

const int g_registered = psx_mod_register_activation_plugin("test.entry-hook", activate);

}  // namespace
