// Freeze dumps: the one fatal dump per process, written with write(2) from static buffers.
#include "frontend/startup/reports/freeze_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "debug/commands/traces/freeze_dumps.h"
#include "debug/server/debug_server.h"
#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/reports/guest_peek.h"
#include "frontend/startup/reports/report_text.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"
#include "runtime/report_folder.h"

namespace {

char s_backend[32] = "psx-runtime";
uint32_t s_counter = 0;
bool s_written = false;
std::atomic<bool> s_in_progress{false};
int s_paused = 0;
char s_header[8192];
char s_tail[6144];
uint8_t s_peek[1024];
// The debug server writes its trace sections into a stream. It is made when the heartbeat starts,
// on /dev/null with a buffer of its own, so that a dump made in a crash handler allocates nothing:
// the dump points the stream's descriptor at its file for the sections.
FILE* s_sections = nullptr;
char s_sections_buffer[65536];

void open_section_stream() {
    if (s_sections != nullptr) return;
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    s_sections = ::fdopen(fd, "w");
    if (s_sections == nullptr) {
        ::close(fd);
        return;
    }
    std::setvbuf(s_sections, s_sections_buffer, _IOFBF, sizeof s_sections_buffer);
}

struct TraceSection {
    const char* key;
    void (*write)(FILE*, uint32_t);
    uint32_t cap;
};
constexpr TraceSection kTraceSections[] = {
    {"wtrace_all", debug_server_freeze_dump_wtrace_all_json, 262144},
    {"wtrace", debug_server_freeze_dump_wtrace_json, 65536},
    {"frame_history", debug_server_freeze_dump_frame_history_json, 3600},
    {"sio_pc_trace", debug_server_freeze_dump_sio_pc_json, 65536},
    {"thread_trace", debug_server_freeze_dump_thread_trace_json, 65536},
    {"restore_trace", debug_server_freeze_dump_restore_trace_json, 65536},
    {"fn_entry", debug_server_freeze_dump_fn_entry_json, 65536},
    {"dirty_block", debug_server_freeze_dump_dirty_block_json, 262144},
};

void header_line(ReportText* t, const char* key) {
    report_put(t, "  \"");
    report_put(t, key);
    report_put(t, "\":");
}

void header_u64(ReportText* t, const char* key, uint64_t value) {
    header_line(t, key);
    report_put_u64(t, value);
    report_put(t, ",\n");
}

void header_hex(ReportText* t, const char* key, uint32_t value, int digits) {
    header_line(t, key);
    report_put(t, "\"");
    report_put_hex(t, value, digits);
    report_put(t, "\",\n");
}

void build_header(ReportText* t, long long now) {
    report_put(t, "{\n");
    header_line(t, "backend");
    report_put(t, "\"");
    report_put(t, s_backend);
    report_put(t, "\",\n");
    header_u64(t, "wall_clock_epoch", static_cast<uint64_t>(now));
    header_u64(t, "frame_count", psx_host_frame_count());
    header_u64(t, "psx_cycle_count", psx_get_cycle_count());
    header_hex(t, "current_func", g_debug_current_func_addr, 8);
    header_hex(t, "last_store_pc", g_debug_last_store_pc, 8);
    // Counters of providers not built yet (interrupt-check statistics, serial port,
    // memory cards, overlay bails, present watchdog) are written as 0.
    header_u64(t, "total_checks", 0);
    header_u64(t, "dispatch_count", 0);
    header_u64(t, "in_exception", psx_get_in_exception() != 0 ? 1 : 0);
    header_u64(t, "exception_entries", 0);
    header_u64(t, "exception_reentry_blocks", 0);
    header_hex(t, "sio_stat", 0, 4);
    header_hex(t, "sio_ctrl", 0, 4);
    header_u64(t, "sio_card_active", 0);
    header_hex(t, "i_stat", i_stat, 8);
    header_hex(t, "i_mask", i_mask, 8);
    header_u64(t, "mc_max_state", 0);
    header_u64(t, "tx_writes", 0);
    header_u64(t, "dirty_ram_blocks", 0);
    header_u64(t, "dirty_ram_insns", g_dirty_ram_insns_run);
    header_u64(t, "dirty_pump_max_gap_insns", 0);
    header_u64(t, "dirty_pump_count", 0);
    header_u64(t, "tcp_send_stall_ms", debug_server_get_tcp_stall_ms());
    header_u64(t, "tcp_clients_dropped", debug_server_get_tcp_drops());
    const char* const zero_keys[] = {"bail_first", "bail_resolved", "bail_flattened", "bail_anomaly",
                                     "present_slow_count", "present_vsync_disabled"};
    for (const char* key : zero_keys) header_u64(t, key, 0);
    header_u64(t, "wedge_kind", 4);
    header_line(t, "wedge_kind_name");
    report_put(t, "\"fatal\",\n");
    header_line(t, "caps");
    report_put(t, "{\"wtrace_all\":262144,\"wtrace\":65536,\"frames\":3600,\"sio_pc\":65536,\"thread\":65536,"
                  "\"restore\":65536,\"fn_entry\":65536,\"dirty_block\":262144},\n");
    report_put(t, "  \"heartbeat_ring\":[\n  ],\n");
}

void build_tail(ReportText* t) {
    const CPUState* cpu = psx_crash_trace_cpu();
    const uint32_t sr = cpu != nullptr ? cpu->cop0[PSX_COP0_SR] : 0;
    const uint32_t values[6] = {cpu ? cpu->pc : 0, cpu ? cpu->hi : 0, cpu ? cpu->lo : 0, sr,
                                cpu ? cpu->cop0[PSX_COP0_CAUSE] : 0, cpu ? cpu->cop0[PSX_COP0_EPC] : 0};
    const char* const names[6] = {"pc", "hi", "lo", "sr", "cause", "epc"};
    report_put(t, "\"cpu\":{");
    for (int i = 0; i < 6; ++i) {
        report_put(t, i == 0 ? "\"" : ",\"");
        report_put(t, names[i]);
        report_put(t, "\":\"");
        report_put_hex(t, values[i], 8);
        report_put(t, "\"");
    }
    report_put(t, ",\"iec\":");
    report_put_u64(t, sr & 1u);
    report_put(t, ",\"im2\":");
    report_put_u64(t, (sr >> 10) & 1u);
    report_put(t, ",\"gpr\":[");
    for (int i = 0; i < 32; ++i) {
        report_put(t, i == 0 ? "\"" : ",\"");
        report_put_hex(t, cpu != nullptr ? cpu->r[i] : 0, 8);
        report_put(t, "\"");
    }
    report_put(t, "]},\n\"scratchpad\":\"");
    const size_t n = guest_peek_bytes(0x1F800000u, s_peek, sizeof s_peek);
    report_put_hex_bytes(t, s_peek, n);
    report_put(t, "\",\n\"ram_peeks\":{");
    guest_peek_site_members(t, cpu);
    report_put(t, "}");
}

bool write_all(int fd, const char* data, size_t length) {
    size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd, data + written, length - written);
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

bool write_text(int fd, const char* text) { return write_all(fd, text, std::strlen(text)); }

// Each trace section as the debug server writes it, then "main_stack". Without a stream a section
// is written empty.
bool write_trace_sections(int fd) {
    const bool streamed = s_sections != nullptr && ::dup3(fd, ::fileno(s_sections), O_CLOEXEC) >= 0;
    bool ok = true;
    for (const TraceSection& section : kTraceSections) {
        ok = ok && write_text(fd, "  \"") && write_text(fd, section.key) && write_text(fd, "\":");
        if (streamed) {
            section.write(s_sections, section.cap);
            ok = ok && std::fflush(s_sections) == 0;
        } else {
            ok = ok && write_text(fd, "[]");
        }
        ok = ok && write_text(fd, ",\n");
    }
    if (streamed) {
        // The stream goes back to /dev/null, so the dump file's descriptor is closed once.
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd >= 0) {
            ::dup3(null_fd, ::fileno(s_sections), O_CLOEXEC);
            ::close(null_fd);
        }
    }
    return ok && write_text(fd, "  \"main_stack\":[]\n");
}

}  // namespace

extern "C" void freeze_heartbeat_start(const char* name) {
    open_section_stream();
    if (name == nullptr || name[0] == 0) return;
    size_t n = 0;
    for (; name[n] != 0 && n < sizeof s_backend - 1; ++n) s_backend[n] = name[n];
    s_backend[n] = 0;
}

extern "C" void freeze_heartbeat_set_paused(int paused) { s_paused = paused != 0; }

extern "C" int freeze_dump_format_path(char* buffer, size_t size, const char* backend, long long epoch_seconds,
                                       unsigned counter) {
    if (buffer == nullptr || size == 0 || backend == nullptr || std::strlen(backend) > 200) return 0;
    char whole[256];
    ReportText path{whole, sizeof whole, 0};
    report_put(&path, "psx_freeze_dump_");
    report_put(&path, backend);
    report_put(&path, "_");
    report_put_i64(&path, epoch_seconds);
    report_put(&path, "_");
    report_put_u64(&path, counter);
    report_put(&path, ".json");
    if (path.length + 1 > size) return 0;
    std::memcpy(buffer, whole, path.length + 1);
    return 1;
}

extern "C" void freeze_heartbeat_fatal_dump(const char*) {
    if (s_written) return;
    s_written = true;
    const long long now = static_cast<long long>(std::time(nullptr));
    if (s_in_progress.exchange(true)) return;
    char path[128];
    if (!freeze_dump_format_path(path, sizeof path, s_backend, now, s_counter++)) {
        s_in_progress.store(false, std::memory_order_release);
        return;
    }
    char temporary[PATH_MAX + 64];
    const int fd = report_folder_open(path, temporary, sizeof temporary);
    if (fd < 0) {
        s_in_progress.store(false, std::memory_order_release);
        return;
    }
    ReportText header{s_header, sizeof s_header, 0};
    build_header(&header, now);
    ReportText tail{s_tail, sizeof s_tail, 0};
    build_tail(&tail);
    const bool ok = write_all(fd, s_header, header.length) && write_trace_sections(fd) && write_all(fd, ",\n", 2) &&
                    write_all(fd, s_tail, tail.length) && write_all(fd, "\n}\n", 3);
    report_folder_commit(fd, temporary, path, ok);
    s_in_progress.store(false, std::memory_order_release);
}
