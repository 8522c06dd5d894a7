// Overlay loader: start-up, switches and the status readers over the registry of native units.
#include "runtime/coherence/overlay_loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/coherence/data_shard.h"
#include "runtime/env_switch.h"
#include "runtime/exec_state.h"
#include "runtime/fresh_file.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/overlay/hold/overlay_tier_hold.h"
#include "runtime/overlay/irq/overlay_irq.h"
#include "runtime/overlay/diag/overlay_native_ring.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_manifest.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/overlay_registry.h"
#include "runtime/overlay/shadow/overlay_shadow.h"
#include "runtime/overlay/startup/overlay_switches.h"
#include "runtime/text_append.h"

extern "C" {
PsxOverlayFlushFn g_overlay_flush_pending_cycles = nullptr;
}

// The one place that names the platform this program is built for.
extern "C" const char* overlay_loader_arch_abi(void) { return "linux-x86_64"; }

extern "C" void overlay_loader_note_code_write(void) { overlay_registry_note_code_write(); }

extern "C" void overlay_loader_active_write_check(uint32_t address, uint32_t width) {
    overlay_registry_active_write_check(address, width);
}

extern "C" void overlay_loader_resync_validation_after_restore(void) { overlay_registry_revalidate_all(); }

namespace {
bool s_initialised = false;
std::string s_cache_folder;
std::string s_title_id;
uint32_t s_config_hash = 0;
}  // namespace

extern "C" void overlay_loader_init(const char* cache_folder, const char* title_id, uint32_t config_hash) {
    s_cache_folder = std::string(cache_folder ? cache_folder : "").substr(0, 511);
    s_title_id = std::string(title_id ? title_id : "").substr(0, 63);
    s_config_hash = config_hash;
    overlay_registry_block_clear();
    overlay_msg_reset();
    overlay_tier_reset();
    overlay_cache_configure(s_cache_folder.c_str(), s_title_id.c_str(), config_hash);
    ds_init(s_cache_folder.c_str(), s_title_id.c_str());
    overlay_native_perf_diag_set(env_switch_on("PSX_RUNTIME_PERF_DIAG"));
    overlay_irq_reset();
    overlay_shadow_reset();
    overlay_registry_set_native_exec(1);
    overlay_registry_start();
    overlay_switches_apply();
    s_initialised = true;
}

extern "C" void overlay_loader_hold_until_run(void) { overlay_registry_hold_resident(); }
extern "C" void overlay_loader_begin_run(void) { overlay_registry_release_resident(); }
extern "C" const char* overlay_loader_title(void) { return s_title_id.c_str(); }
extern "C" uint32_t overlay_loader_config_hash(void) { return s_config_hash; }

extern "C" void overlay_loader_native_block_add(uint32_t address) { overlay_registry_block_add(address); }
extern "C" void overlay_loader_native_block_clear(void) { overlay_registry_block_clear(); }

extern "C" int overlay_loader_native_block_list(uint32_t* addresses, int max, uint64_t* hits) {
    return overlay_registry_block_list(addresses, max, hits);
}

extern "C" void overlay_loader_clear_lazy_miss(void) { overlay_registry_clear_lazy_miss(); }

extern "C" int overlay_loader_registered_count(void) { return overlay_registry_stats()->registered; }

// New unit files are indexed; known ones are kept.
extern "C" void overlay_loader_rescan(void) {
    if (s_initialised) overlay_registry_rescan();
}

extern "C" void overlay_loader_check_cache(uint32_t, uint32_t, const uint8_t*) {}

extern "C" uint32_t overlay_loader_lazy_miss_generation_for_test(void) { return overlay_registry_lazy_gen(); }

extern "C" uint32_t overlay_loader_codegen_hash(void) { return OVERLAY_CODEGEN_HASH; }

// Warm images are never preloaded: both counts stay 0.
extern "C" {
long g_overlay_image_warm_loaded = 0;
long g_overlay_image_warm_pending = 0;
}

namespace {

template <typename T>
void put(T* out, T value) {
    if (out != nullptr) *out = value;
}

// At most size - 1 characters and a terminator.
void copy_text(const std::string& text, char* out, int size) {
    if (out == nullptr || size <= 0) return;
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

extern "C" void overlay_loader_get_status(int* active, int* registered, int* regions_checked, char* cache_dir, int cache_dir_size,
                                          char* game_id, int game_id_size, uint32_t* checked, int capacity, int* checked_count,
                                          uint32_t* last_crc, int* file_found) {
    const OverlayRegistryStats* st = overlay_registry_stats();
    const int recent = overlay_registry_recent_regions(nullptr, 0);
    put(active, s_initialised ? 1 : 0);
    put(registered, st->registered);
    put(regions_checked, recent);
    copy_text(s_cache_folder, cache_dir, cache_dir_size);
    copy_text(s_title_id, game_id, game_id_size);
    if (checked != nullptr && checked_count != nullptr) *checked_count = std::min(overlay_registry_recent_regions(checked, capacity), capacity);
    put(last_crc, psx_overlay_resident_crc_at(0, nullptr));
    put(file_found, st->lazy_loads > 0 ? 1 : 0);
}


extern "C" void overlay_loader_get_counters(uint32_t* loads, uint32_t* invalidations, uint32_t* unregistered_funcs,
                                            uint64_t* dispatch_native, uint64_t* dispatch_interp_fallback, uint64_t* stale_blocked,
                                            uint32_t* last_write_pc, uint32_t* last_write_addr, uint32_t* last_write_size,
                                            int* regions, uint32_t* revalidations) {
    const OverlayRegistryStats* st = overlay_registry_stats();
    uint64_t misses = 0;
    for (const auto& table : st->misses) {
        for (const uint64_t n : table) misses += n;
    }
    put(loads, uint32_t(st->loaded_units));
    put(invalidations, uint32_t(st->taken_out));
    put(unregistered_funcs, 0u);
    put(dispatch_native, st->native_calls);
    put(dispatch_interp_fallback, misses);
    put(stale_blocked, st->stale_checks);
    put(last_write_pc, st->blacklist_store_pc);
    put(last_write_addr, st->blacklist_address);
    put(last_write_size, st->blacklist_length);
    put(regions, st->loaded_units);
    put(revalidations, uint32_t(st->revalidated));
}

extern "C" void overlay_loader_get_reload_debug(int* r0_valid, uint32_t* r0_writes_since_invalid, uint32_t* r0_fn_lo,
                                                uint32_t* r0_fn_hi, uint32_t* r0_crc_live, uint32_t* reval_attempts,
                                                uint32_t* reval_crc_miss, uint32_t* last_reval_crc) {
    const OverlayRegistryStats* st = overlay_registry_stats();
    const uint32_t crc = psx_overlay_resident_crc_at(0, nullptr);
    put(r0_valid, st->registered);
    put(r0_writes_since_invalid, uint32_t(st->blacklisted));
    put(r0_fn_lo, uint32_t(st->candidates));
    put(r0_fn_hi, uint32_t(st->loaded_units));
    put(r0_crc_live, crc);
    put(reval_attempts, st->rehash_attempts);
    put(reval_crc_miss, st->rehash_mismatches);
    put(last_reval_crc, crc);
}

extern "C" uint64_t overlay_loader_gen_fastpath(void) { return overlay_registry_stats()->fast_path; }

extern "C" void overlay_loader_get_rehash_counts(uint32_t* attempts, uint32_t* mismatches) {
    put(attempts, overlay_registry_stats()->rehash_attempts);
    put(mismatches, overlay_registry_stats()->rehash_mismatches);
}

// Loads are not timed.
extern "C" void overlay_loader_get_load_timing(uint64_t* first, uint64_t* second, uint64_t* third) {
    put(first, uint64_t(0));
    put(second, uint64_t(0));
    put(third, uint64_t(0));
}
extern "C" int overlay_loader_range_link_count(void) { return overlay_registry_range_links(); }
extern "C" int overlay_loader_range_index_overflow(void) { return overlay_registry_range_overflow(); }
extern "C" int overlay_loader_lazy_manifest_count(void) { return overlay_registry_stats()->lazy_records; }
extern "C" int overlay_loader_lazy_manifest_overflow(void) { return overlay_registry_stats()->lazy_overflow; }
extern "C" uint64_t overlay_loader_candidate_overflow(void) { return overlay_registry_stats()->candidate_overflow; }
extern "C" uint64_t overlay_loader_pair_aliases(void) { return overlay_registry_stats()->pair_aliases; }
extern "C" uint64_t overlay_loader_segment_alias_interp(void) { return overlay_registry_stats()->segment_alias_interp; }
extern "C" uint64_t overlay_loader_segment_native(void) { return overlay_registry_stats()->segment_native; }

extern "C" int overlay_loader_call_unit_depth(void) { return g_call_unit_depth; }


extern "C" int overlay_loader_dump_native_ring(char* buffer, int size) {
    const OverlayRegistryStats* st = overlay_registry_stats();
    char head[160];
    const int n = text_append(head, sizeof head, 0, "{\"native_exec\":%d,\"calls_total\":%llu,\"would_run\":%llu,\"in_progress\":\"0x%08X\",\"recent\":[",
                        overlay_loader_get_native_exec(), (unsigned long long)st->native_calls,
                        (unsigned long long)st->would_run, unsigned(overlay_registry_in_progress()));
    // The ring stops 140 characters short of the caller's size, so one more record and the
    // closing always fit the work text.
    std::vector<char> text(size_t(std::max(size, 0)) + sizeof head + 256);
    std::memcpy(text.data(), head, size_t(n));
    int used = overlay_native_ring_append(text.data(), size, n);
    used = text_append(text.data(), text.size(), used, "]}");
    copy_text(std::string(text.data(), size_t(used)), buffer, size);
    return used;
}

extern "C" void overlay_loader_get_miss_reasons(uint64_t* main_table, uint64_t* kernel_window) {
    const OverlayRegistryStats* st = overlay_registry_stats();
    for (int i = 0; i < OVERLAY_MISS_REASONS; ++i) {
        if (main_table != nullptr) main_table[i] = st->misses[1][i];
        if (kernel_window != nullptr) kernel_window[i] = st->misses[0][i];
    }
}

extern "C" void overlay_loader_get_kernel_window_dispatch(uint64_t* native, uint64_t* misses) {
    const OverlayRegistryStats* st = overlay_registry_stats();
    uint64_t sum = 0;
    for (const uint64_t n : st->misses[0]) sum += n;
    put(native, st->kernel_native_calls);
    put(misses, sum);
}
