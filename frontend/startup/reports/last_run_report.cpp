// The last-run report psx_last_run_report.json: built in static buffers and written with write(2),
// so the same code runs from a crash signal handler.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "devices/cdrom/cdrom_debug.h"
#include "frontend/frame_loop/telemetry/present_ring.h"
#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/reports/guest_peek.h"
#include "frontend/startup/reports/interp_miss_report.h"
#include "frontend/startup/reports/report_text.h"
#include "mods/package_store/selection/plan_fingerprint.h"
#include "runtime/coherence/autocompile.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/coherence/segment_misses.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/clock/host_frame.h"
#include "runtime/exceptions/syscall.h"
#include "runtime/exceptions/traps.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/diag/pc_table_preload.h"
#include "runtime/interpreter/diag/title_reentry.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/dirty_ram_xprobe.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/capture/capture_queue.h"
#include "runtime/overlay/hold/overlay_tier_hold.h"
#include "runtime/report_folder.h"
#include "state/netplay.h"
#include "state/start_refusal_record.h"

#ifndef PSXZORV_BUILD_TEXT
#error "PSXZORV_BUILD_TEXT must be defined by the build"
#endif

namespace {

char s_report[8 * 1024 * 1024];
char s_start_refusal[7072];
char s_launcher_status[3904];
char s_interp_detail[16384];
char s_capture_queue[512];
char s_reentry_sites[8192];  // three members of at most 32 history entries
char s_xprobe[65536];
char s_stack_profile[16384];  // 512 samples of at most 27 characters, and the head
PsxInterpReportInput s_interp_input;
char s_reason[384];
char s_autocompile_reason[640];
char s_unsupported_reason[384];
char s_kbless_reason[384];

int32_t s_settings_format = 0;
int32_t s_settings_current = 0;
int32_t s_settings_boot_keys_ignored = 0;

const char kSettingsNotice[] =
    "settings.toml has fast_boot or bios_hle lines but no settings_format = 2 line. The two lines are "
    "ignored and the game's own values are used. To choose a value yourself, save the settings once in "
    "the launcher and add the line again.";

void member(ReportText* t, const char* key) {
    report_put(t, "  \"");
    report_put(t, key);
    report_put(t, "\": ");
}

void end_member(ReportText* t) { report_put(t, ",\n"); }

void quoted(ReportText* t, const char* text) {
    report_put(t, "\"");
    report_put(t, text);
    report_put(t, "\"");
}

void inner_hex(ReportText* t, const char* key, uint32_t value, bool last = false) {
    report_put(t, "    \"");
    report_put(t, key);
    report_put(t, "\": \"");
    report_put_hex(t, value, 8);
    report_put(t, last ? "\"\n" : "\",\n");
}

void inner_u64(ReportText* t, const char* key, uint64_t value, bool last = false) {
    report_put(t, "    \"");
    report_put(t, key);
    report_put(t, "\": ");
    report_put_u64(t, value);
    report_put(t, last ? "\n" : ",\n");
}

void inner_i64(ReportText* t, const char* key, int64_t value, bool last = false) {
    report_put(t, "    \"");
    report_put(t, key);
    report_put(t, "\": ");
    report_put_i64(t, value);
    report_put(t, last ? "\n" : ",\n");
}

void inner_text(ReportText* t, const char* key, const char* value, bool last = false) {
    report_put(t, "    \"");
    report_put(t, key);
    report_put(t, "\": \"");
    report_put(t, value);
    report_put(t, last ? "\"\n" : "\",\n");
}

void append_interp_unsupported(ReportText* t) {
    member(t, "interp_unsupported");
    report_put(t, "{\n");
    inner_u64(t, "midblock_count", 0);
    inner_hex(t, "pc", interp_unsupported_pc());
    inner_hex(t, "insn", interp_unsupported_word());
    const char* reason = interp_unsupported_reason();
    report_escape(s_unsupported_reason, sizeof s_unsupported_reason,
                  reason != nullptr && reason[0] != 0 ? reason : "(none)", false, 1);
    inner_text(t, "reason", s_unsupported_reason);
    inner_hex(t, "block_entry", 0);
    inner_hex(t, "entry_ra", 0);
    inner_hex(t, "entry_sp", 0);
    inner_u64(t, "insns_into_block", 0, true);
    report_put(t, "  }");
    end_member(t);
}

void append_kbless(ReportText* t) {
    uint64_t stats[8];
    psx_kernel_bless_stats(stats);
    member(t, "kbless");
    report_put(t, "{\n");
    inner_u64(t, "table_entries", stats[0]);
    inner_u64(t, "capacity", PSX_KBLESS_MAX_ENTRIES);
    inner_u64(t, "disabled_by_overflow", stats[0] > PSX_KBLESS_MAX_ENTRIES ? 1 : 0);
    inner_i64(t, "state", psx_kernel_bless_state());
    report_escape(s_kbless_reason, sizeof s_kbless_reason, psx_kernel_bless_off_reason(), false, 1);
    inner_text(t, "off_reason", s_kbless_reason);
    inner_u64(t, "clean", stats[1]);
    inner_u64(t, "mismatch", stats[2]);
    inner_u64(t, "native_hits", stats[3]);
    inner_u64(t, "verifies", stats[4]);
    inner_u64(t, "invalidations", stats[5]);
    // The paranoid re-verification pass does not exist in this runtime; its counters stay 0.
    inner_u64(t, "paranoid", 0);
    inner_u64(t, "paranoid_checks", 0);
    inner_u64(t, "paranoid_bytes", 0);
    inner_u64(t, "paranoid_stale_clean", 0);
    inner_u64(t, "paranoid_stale_mismatch", 0, true);
    report_put(t, "  }");
    end_member(t);
}

void append_cpu(ReportText* t) {
    member(t, "cpu");
    if (debug_cpu_ptr == nullptr) {
        report_put(t, "null");
        end_member(t);
        return;
    }
    const uint32_t sr = debug_cpu_ptr->cop0[PSX_COP0_SR];
    report_put(t, "{\n");
    inner_hex(t, "pc", debug_cpu_ptr->pc);
    inner_hex(t, "hi", debug_cpu_ptr->hi);
    inner_hex(t, "lo", debug_cpu_ptr->lo);
    inner_hex(t, "sr", sr);
    inner_hex(t, "cause", debug_cpu_ptr->cop0[PSX_COP0_CAUSE]);
    inner_hex(t, "epc", debug_cpu_ptr->cop0[PSX_COP0_EPC]);
    inner_u64(t, "iec", sr & 1u);
    inner_u64(t, "im2", (sr >> 10) & 1u);
    report_put(t, "    \"gpr\": [");
    for (int i = 0; i < 32; ++i) {
        report_put(t, i == 0 ? "\"" : ",\"");
        report_put_hex(t, debug_cpu_ptr->r[i], 8);
        report_put(t, "\"");
    }
    report_put(t, "]\n  }");
    end_member(t);
}

void append_ram_peeks(ReportText* t) {
    member(t, "ram_peeks");
    report_put(t, "{");
    guest_peek_site_members(t, debug_cpu_ptr);
    report_put(t, ",");
    guest_peek_member(t, "scratchpad", 0x1F800000u, 1024);
    report_put(t, "}");
    end_member(t);
}

void append_low_ram(ReportText* t) {
    uint8_t low[16];
    member(t, "low_ram_at_entry");
    if (!memory_low_ram_at_entry(low)) {
        report_put(t, "null");
    } else {
        report_put(t, "\"");
        for (int group = 0; group < 4; ++group) {
            if (group != 0) report_put(t, " ");
            report_put_hex_bytes(t, low + 4 * group, 4);
        }
        report_put(t, "\"");
    }
    end_member(t);
}

void append_recent_fn(ReportText* t) {
    const uint32_t total = g_psx_recent_fn_i;
    const uint32_t count = total < 64 ? total : 64;
    member(t, "recent_fn");
    report_put(t, "{\n");
    inner_u64(t, "total", total);
    inner_u64(t, "count", count);
    report_put(t, "    \"addrs\": [");
    for (uint32_t i = 0; i < count; ++i) {
        report_put(t, i == 0 ? "\"" : ",\"");
        report_put_hex(t, g_psx_recent_fn[(total - count + i) % 64], 8);
        report_put(t, "\"");
    }
    report_put(t, "]\n  }");
    end_member(t);
}

// The drive's reads that delivered no sector: streams started, silent reads, the longest run.
void append_cdrom(ReportText* t) {
    uint64_t starts = 0, silent = 0, longest = 0;
    cdrom_silent_read_stats(&starts, &silent, &longest);
    member(t, "cdrom");
    report_put(t, "{\"read_starts\": ");
    report_put_u64(t, starts);
    report_put(t, ", \"silent_reads\": ");
    report_put_u64(t, silent);
    report_put(t, ", \"silent_run_max\": ");
    report_put_u64(t, longest);
    report_put(t, "}");
    end_member(t);
}

// The overlay loader's state and dispatch counts; the preload figure is the one taken at the
// game's load once that record is closed.
void append_overlay_loader(ReportText* t) {
    int active = 0, registered = 0, regions = 0, file_found = 0, loaded = 0;
    uint32_t last_crc = 0, loads = 0, invalidations = 0, unused = 0, revalidations = 0, candidates = 0;
    uint64_t native = 0, interp = 0, stale = 0, native_kernel = 0, interp_kernel = 0;
    overlay_loader_get_status(&active, &registered, &regions, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &last_crc,
                              &file_found);
    overlay_loader_get_counters(&loads, &invalidations, &unused, &native, &interp, &stale, nullptr, nullptr, nullptr,
                                &loaded, &revalidations);
    overlay_loader_get_reload_debug(nullptr, nullptr, &candidates, nullptr, nullptr, nullptr, nullptr, nullptr);
    overlay_loader_get_kernel_window_dispatch(&native_kernel, &interp_kernel);
    PsxInterpPreloadRecord preload{};
    dirty_ram_pc_table_preload(&preload);
    uint64_t interp_at_load = 0;
    for (const uint64_t count : preload.misses) interp_at_load += count;
    const int frozen = overlay_loader_load_frozen();
    const int resimulating = psx_netplay_is_resimulating();
    member(t, "overlay_loader");
    report_put(t, "{\n");
    inner_hex(t, "inprogress", overlay_loader_get_inprogress());
    inner_u64(t, "load_freeze", frozen != 0 ? 1 : 0);
    inner_u64(t, "resimulating", resimulating != 0 ? 1 : 0);
    inner_u64(t, "loads_allowed", frozen == 0 && resimulating == 0 ? 1 : 0);
    inner_i64(t, "active", active);
    inner_i64(t, "valid_count", registered);
    inner_i64(t, "registered", candidates);
    inner_i64(t, "regions_checked", regions);
    inner_hex(t, "last_crc", last_crc);
    inner_i64(t, "last_file_found", file_found);
    inner_u64(t, "loads", loads);
    inner_u64(t, "invalidations", invalidations);
    inner_u64(t, "revalidations", revalidations);
    inner_u64(t, "stale_blocked", stale);
    inner_u64(t, "disp_native", native);
    inner_u64(t, "disp_interp", interp);
    inner_u64(t, "disp_interp_preload", preload.closed != 0 ? interp_at_load : interp);
    inner_u64(t, "disp_interp_after_game_entry", psx_interp_after_entry(interp, interp_at_load, preload.closed));
    inner_u64(t, "disp_native_kernel", native_kernel);
    inner_u64(t, "disp_interp_kernel", interp_kernel);
    inner_u64(t, "disp_native_overlay", native - native_kernel);
    inner_u64(t, "disp_interp_overlay", interp - interp_kernel, true);
    report_put(t, "  }");
    end_member(t);
}

// The 50 most frequent segment misses.
void append_segment_misses(ReportText* t) {
    constexpr uint32_t kTop = 50;
    uint32_t pc[kTop], home[kTop], kind[kTop];
    uint64_t count[kTop];
    const uint32_t top = psx_segment_miss_summary(pc, home, count, kind, kTop);
    member(t, "segment_misses");
    report_put(t, "{\n");
    inner_u64(t, "total", psx_segment_miss_total());
    inner_u64(t, "unique", psx_segment_miss_unique());
    report_put(t, "    \"top\": [");
    for (uint32_t i = 0; i < top; ++i) {
        report_put(t, i == 0 ? "\n    {\"pc\":\"" : ",\n    {\"pc\":\"");
        report_put_hex(t, pc[i], 8);
        report_put(t, "\",\"home\":\"");
        report_put_hex(t, home[i], 8);
        report_put(t, "\",\"count\":");
        report_put_u64(t, count[i]);
        report_put(t, ",\"kind\":\"");
        report_put(t, psx_segment_miss_kind_name(kind[i]));
        report_put(t, "\"}");
    }
    report_put(t, "\n  ]\n  }");
    end_member(t);
}

void append_recursion_and_tails(ReportText* t) {
    member(t, "recursion_func");
    report_put(t, "\"");
    report_put_hex(t, g_psx_recursion_func, 8);
    report_put(t, "\"");
    end_member(t);
    append_recent_fn(t);
    // The re-entry sites carry their own member lines.
    const int sites = dirty_ram_re954_json(s_reentry_sites, sizeof s_reentry_sites);
    if (sites > 0 && t->length + size_t(sites) + 1 <= t->capacity) report_put(t, s_reentry_sites);
    // Left out when the profile writes nothing or does not fit its buffer.
    const int profile = stack_profile_json(s_stack_profile, sizeof s_stack_profile);
    if (profile > 0 && size_t(profile) < sizeof s_stack_profile && t->length + size_t(profile) + 1 <= t->capacity) {
        member(t, "stack_profile");
        report_put(t, s_stack_profile);
        end_member(t);
    }
    const int probe = dirty_ram_xprobe_json(s_xprobe, sizeof s_xprobe);
    if (probe > 0 && t->length + size_t(probe) + 1 <= t->capacity) {
        member(t, "xprobe");
        report_put(t, s_xprobe);
        end_member(t);
    }
    const char* const tails[] = {"dispatch_tail", "unknown_dispatch_tail"};
    const char* const lists[] = {"addrs", "entries"};
    for (int i = 0; i < 2; ++i) {
        member(t, tails[i]);
        report_put(t, "{\n");
        inner_u64(t, "total", 0);
        inner_u64(t, "count", 0);
        report_put(t, "    \"");
        report_put(t, lists[i]);
        report_put(t, "\": [\n  ]\n  }");
        end_member(t);
    }
    append_segment_misses(t);
    member(t, "dirty_block_tail");
    report_put(t, "{\n");
    inner_u64(t, "total", 0);
    inner_u64(t, "count", 0);
    report_put(t, "    \"entries\": [\n  ]\n  }\n");
}

void append_embedded(ReportText* t, const char* key, const char* fragment, const char* empty_form) {
    member(t, key);
    if (fragment[0] != 0 && t->length + std::strlen(fragment) + 1 <= t->capacity) {
        report_put(t, fragment);
    } else {
        report_put(t, empty_form);
    }
    end_member(t);
}

constexpr char kReportName[] = "psx_last_run_report.json";

// One line on standard error, written with write(2) and the system's fixed text, as this also runs
// inside signal handlers.
void say_report_not_written(int code) {
    const char* reason = strerrordesc_np(code);
    if (reason == nullptr) reason = "unknown error";
    const char* parts[] = {"psxzorv: the last-run report ", kReportName, " could not be written: ", reason, "\n"};
    for (const char* part : parts) {
        const ssize_t n = ::write(STDERR_FILENO, part, std::strlen(part));
        if (n < 0) return;
    }
}

}  // namespace

extern "C" void psx_crash_trace_note_settings(int32_t file_format, int32_t current_format, int32_t boot_keys_ignored) {
    s_settings_format = file_format;
    s_settings_current = current_format;
    s_settings_boot_keys_ignored = boot_keys_ignored != 0 ? 1 : 0;
}

CPUState* debug_cpu_ptr = nullptr;

extern "C" void psx_crash_trace_set_cpu(CPUState* cpu) { debug_cpu_ptr = cpu; }
extern "C" CPUState* psx_crash_trace_cpu(void) { return debug_cpu_ptr; }

extern "C" void psx_crash_trace_dump(const char* reason) {
    ReportText text{s_report, sizeof s_report, 0};
    ReportText* t = &text;
    char timestamp[32];
    report_utc_time(timestamp, static_cast<int64_t>(std::time(nullptr)));
    const char* degraded = autocompile_degraded_reason();
    report_escape(s_autocompile_reason, sizeof s_autocompile_reason, degraded != nullptr ? degraded : "", true, 1);
    report_escape(s_reason, sizeof s_reason, reason, false, 1);

    report_put(t, "{\n");
    member(t, "reason");
    quoted(t, s_reason[0] != 0 ? s_reason : "(unknown)");
    end_member(t);
    member(t, "exit_origin");
    quoted(t, psx_crash_trace_exit_origin());
    end_member(t);
    member(t, "autocompile_degraded");
    report_put(t, s_autocompile_reason[0] != 0 ? "1" : "0");
    end_member(t);
    member(t, "autocompile_degraded_reason");
    quoted(t, s_autocompile_reason);
    end_member(t);
    member(t, "build");
    quoted(t, PSXZORV_BUILD_TEXT " (" __DATE__ " " __TIME__ ")");
    end_member(t);
    member(t, "timestamp");
    quoted(t, timestamp);
    end_member(t);
    member(t, "mod_plan_fingerprint");
    quoted(t, PSXZorvV4::mod_runtime_fingerprint_at_exit());
    end_member(t);
    member(t, "frame");
    report_put_u64(t, psx_host_frame_count());
    end_member(t);
    member(t, "dispatch_depth");
    report_put_i64(t, g_psx_dispatch_depth);
    end_member(t);
    member(t, "last_func_addr");
    report_put(t, "\"");
    report_put_hex(t, g_debug_current_func_addr, 8);
    report_put(t, "\"");
    end_member(t);
    member(t, "last_store_pc");
    report_put(t, "\"");
    report_put_hex(t, g_debug_last_store_pc, 8);
    report_put(t, "\"");
    end_member(t);
    append_interp_unsupported(t);

    s_start_refusal[0] = s_launcher_status[0] = 0;
    psx_start_refusal_json(s_start_refusal, sizeof s_start_refusal);
    psx_start_launcher_status_json(s_launcher_status, sizeof s_launcher_status);
    append_embedded(t, "start_refused", s_start_refusal, "null");
    append_embedded(t, "launcher_status", s_launcher_status, "null");
    // No disc warning is recorded until the disc checks' warnings are built.
    append_embedded(t, "disc_warning", "", "null");

    // switches, same thread, not taken, first EPC, first target, first frame
    uint32_t handler_switch[6] = {};
    psx_changethread_in_handler_stats(handler_switch);
    member(t, "changethread_in_handler");
    report_put(t, "{\n");
    inner_u64(t, "switches", handler_switch[0]);
    inner_u64(t, "same_thread", handler_switch[1]);
    inner_u64(t, "not_taken", handler_switch[2]);
    inner_hex(t, "first_epc", handler_switch[3]);
    inner_u64(t, "first_frame", handler_switch[5]);
    inner_hex(t, "first_target", handler_switch[4], true);
    report_put(t, "  }");
    end_member(t);
    // The interpreter's counters, its per-address table and the preload record taken at the game's load.
    s_interp_input = PsxInterpReportInput{};
    s_interp_input.kernel_end = 0x10000;
    s_interp_input.text_low_bound = g_text_image_lo;
    s_interp_input.text_high_bound = g_overlay_region_floor;
    const uint64_t counters[PSX_INTERP_COUNTERS] = {g_dirty_ram_blocks_run, g_dirty_ram_insns_run, g_dirty_ram_aborts,
                                                    g_dirty_ram_guard_yields, g_dirty_ram_native_handoffs};
    for (int i = 0; i < PSX_INTERP_COUNTERS; ++i) s_interp_input.counters[i] = counters[i];
    s_interp_input.table = g_dirty_ram_pc_table;
    s_interp_input.table_size = DIRTY_PC_TABLE_SLOTS;
    overlay_loader_get_miss_reasons(s_interp_input.misses, s_interp_input.misses + OVERLAY_MISS_REASON_COUNT);
    dirty_ram_pc_table_preload(&s_interp_input.preload);
    if (psx_interp_report_json(s_interp_detail, sizeof s_interp_detail, &s_interp_input) < 0) s_interp_detail[0] = 0;
    append_embedded(t, "interp_detail", s_interp_detail, "{}");
    if (overlay_capture_queue_report_json(s_capture_queue, sizeof s_capture_queue) < 0) s_capture_queue[0] = 0;
    append_embedded(t, "overlay_capture_queue", s_capture_queue, "{}");

    member(t, "settings");
    report_put(t, "{\"file_format\": ");
    report_put_i64(t, s_settings_format);
    report_put(t, ", \"current_format\": ");
    report_put_i64(t, s_settings_current);
    report_put(t, ", \"boot_keys_ignored\": ");
    report_put_i64(t, s_settings_boot_keys_ignored);
    report_put(t, ", \"notice\": \"");
    report_put(t, s_settings_boot_keys_ignored ? kSettingsNotice : "");
    report_put(t, "\"}");
    end_member(t);
    append_kbless(t);

    PsxBreakGuestVectorStats breaks{};
    psx_break_guest_vector_stats(&breaks);
    member(t, "break_guest_vector");
    report_put(t, "{\n");
    inner_u64(t, "count", breaks.delivered);
    inner_hex(t, "first_pc", breaks.first_pc);
    report_put(t, "    \"first_code\": \"");
    report_put_hex(t, breaks.first_code, 5);
    report_put(t, "\"\n  }");
    end_member(t);
    append_cpu(t);
    append_ram_peeks(t);
    append_low_ram(t);
    append_cdrom(t);
    append_overlay_loader(t);
    append_recursion_and_tails(t);
    report_put(t, "}\n");

    // Never written through what is at the name: a FIFO there would hold the exit for ever.
    if (const int failure = report_folder_write(kReportName, s_report, text.length); failure != 0) {
        say_report_not_written(failure);
    }
}
