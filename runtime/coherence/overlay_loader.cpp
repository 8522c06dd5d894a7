// Overlay loader: the flush hook and the code-write generation (no native unit is loaded yet).
#include "runtime/coherence/overlay_loader.h"

#include <string>
#include <vector>

extern "C" {
PsxOverlayFlushFn g_overlay_flush_pending_cycles = nullptr;
}

static uint32_t s_code_write_gen = 1;

// The one place that names the platform this program is built for.
extern "C" const char* overlay_loader_arch_abi(void) { return "linux-x86_64"; }

extern "C" void overlay_loader_note_code_write(void) {
    // The generation restarts at 1 instead of wrapping to 0, which means "never seen".
    s_code_write_gen = (s_code_write_gen == 0xFFFFFFFFu) ? 1 : s_code_write_gen + 1;
}

// No native unit can be on the call stack yet, so there is nothing to blacklist.
extern "C" void overlay_loader_active_write_check(uint32_t, uint32_t) {}

// No native unit is loaded yet, so no validation is armed.
extern "C" void overlay_loader_resync_validation_after_restore(void) {}

namespace {
std::string s_cache_folder;
std::string s_title_id;
uint32_t s_config_hash = 0;
std::vector<uint32_t> s_native_block;
int s_irq_suppress = 0;
int s_irq_rate_limit = 1;
int s_diff_mode = 0;
int s_native_exec = 1;
}  // namespace

extern "C" void overlay_loader_init(const char* cache_folder, const char* title_id, uint32_t config_hash) {
    s_cache_folder = std::string(cache_folder ? cache_folder : "").substr(0, 511);
    s_title_id = std::string(title_id ? title_id : "").substr(0, 63);
    s_config_hash = config_hash;
    s_native_block.clear();
}

extern "C" void overlay_loader_native_block_add(uint32_t address) { s_native_block.push_back(address); }
extern "C" void overlay_loader_native_block_clear(void) { s_native_block.clear(); }

// No native unit runs, so the list never refuses a dispatch.
extern "C" int overlay_loader_native_block_list(uint32_t* addresses, int max, uint64_t* hits) {
    const int count = int(s_native_block.size());
    for (int i = 0; i < count && i < max; ++i) addresses[i] = s_native_block[size_t(i)];
    *hits = 0;
    return count;
}

// Nothing is held back while no native unit runs; the switches are kept for when one does.
extern "C" void overlay_loader_set_irq_suppress(int on, int rate_limit) {
    s_irq_suppress = on != 0;
    s_irq_rate_limit = rate_limit < 2 ? 1 : rate_limit;
}
extern "C" void overlay_loader_get_irq_suppress(int* on, int* rate_limit, uint64_t* suppressed) {
    *on = s_irq_suppress;
    *rate_limit = s_irq_rate_limit;
    *suppressed = 0;
}
extern "C" void overlay_loader_set_diff_mode(int on) { s_diff_mode = on != 0; }
extern "C" void overlay_loader_set_native_exec(int on) { s_native_exec = on != 0; }
// No unit files are registered, so a rescan finds nothing new.
extern "C" void overlay_loader_rescan(void) {}

// No generated overlay code is linked in (there is no code-generation SDK), so no unit can carry a
// matching hash.
extern "C" uint32_t overlay_loader_codegen_hash(void) { return 0; }
