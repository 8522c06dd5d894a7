// Observer rows beside the checkpoints: video and CPU state, serial-port bytes and watched RAM
// halfwords per boundary, and at the terminal frame the watched writes, the CD-ROM histories and
// the device event ring.
#include "state/input_routes/input_route_observer_rows.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom_debug.h"
#include "devices/sio/sio_diag.h"
#include "gpu/gpu_registers.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/event_ring.h"
#include "state/input_routes/input_route_observer.h"

namespace route_observer {
namespace {

constexpr uint32_t kMaxWatch = 32;
constexpr uint32_t kRegisterKindDma = 68;   // 'D'
constexpr uint32_t kRegisterKindRead = 82;  // 'R'

struct Rows {
    bool cpu = false, video = false, trace = false;
    std::vector<uint32_t> watch;
    FILE* cpu_file = nullptr;
    FILE* video_file = nullptr;
    FILE* sio_file = nullptr;
    FILE* ram_file = nullptr;
    uint32_t sio_seen = 0;  // SIO trace total at the last boundary
};

Rows s_rows;
InputRouteObserverHooks s_hooks{};

const CPUState* cpu_now() { return s_hooks.cpu != nullptr ? s_hooks.cpu() : nullptr; }

// One comma-separated item: strtoul with base 0, starting with a digit, nothing left over.
bool parse_watch(const char* text, uint32_t ram_bytes, std::vector<uint32_t>* out) {
    std::string list(text);
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty() || item[0] < '0' || item[0] > '9') return false;
        char* end = nullptr;
        const unsigned long v = std::strtoul(item.c_str(), &end, 0);
        if (*end != '\0' || (v & 1) != 0 || ram_bytes < 2 || v > ram_bytes - 2) return false;
        for (uint32_t seen : *out) {
            if (seen == v) return false;
        }
        if (out->size() == kMaxWatch) return false;
        out->push_back(uint32_t(v));
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

void put_line(FILE* f, const std::string& line, const char* write_error) {
    if (std::fputs(line.c_str(), f) < 0 || std::fflush(f) != 0) fail(write_error);
}

void close_file(FILE** f, const char* error) {
    if (*f == nullptr) return;
    const bool ok = std::fclose(*f) == 0;
    *f = nullptr;
    if (!ok) fail(error);
}

std::string head(uint32_t f, uint64_t r) {
    char b[128];
    std::snprintf(b, sizeof b, "{\"frame\":%u,\"runtime_frame\":%" PRIu64 ",\"boundary\":\"before_next_input\"", f, r);
    return b;
}

void video_row(uint32_t f, uint64_t r) {
    uint32_t video[5] = {};
    uint32_t field[3] = {};
    gpu_observer_video_state(video);
    interrupts_observer_field_state(field);
    char b[512];
    std::snprintf(b, sizeof b,
                  ",\"cycle\":%" PRIu64 ",\"display_mode\":%u,\"vertical_start\":%u,\"vertical_end\":%u,\"gpu_field\":%u,"
                  "\"lcf\":%u,\"cycles_since_vblank\":%u,\"next_period\":%u,\"profile_field\":%d}\n",
                  psx_get_cycle_count(), video[0], video[1], video[2], video[3], video[4], field[0], field[1],
                  int32_t(field[2]));
    put_line(s_rows.video_file, head(f, r) + b, "video state write");
}

void cpu_row(uint32_t f, uint64_t r) {
    const CPUState* cpu = cpu_now();
    if (cpu == nullptr) fail("CPU state unavailable");
    uint16_t counts[3], targets[3];
    uint32_t modes[3], toggles[3], remainders[3];
    timers_get_snapshot(counts, modes, targets, toggles, remainders);
    char b[512];
    std::snprintf(b, sizeof b, ",\"pc\":%u,\"ra\":%u,\"sr\":%u,\"cause\":%u,\"epc\":%u,\"i_stat\":%u,\"i_mask\":%u,\"timers\":[",
                  cpu->pc, cpu->r[31], cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_CAUSE], cpu->cop0[PSX_COP0_EPC], i_stat,
                  i_mask);
    std::string line = head(f, r) + b;
    for (int i = 0; i < 3; ++i) {
        std::snprintf(b, sizeof b,
                      "%s{\"channel\":%d,\"counter\":%u,\"mode\":%u,\"target\":%u,\"irq_line\":%d,\"fraction\":%u}",
                      i ? "," : "", i, counts[i], modes[i] & 0x1FFFu, targets[i], 4 + i, remainders[i]);
        line += b;
    }
    put_line(s_rows.cpu_file, line + "]}\n", "CPU state write");
}

// Every SIO trace entry since the last boundary, checked against its sequence number.
void sio_rows(uint32_t f) {
    const SioTraceRecord* ring = nullptr;
    uint32_t write_index = 0;
    const uint32_t total = sio_get_trace(&ring, &write_index);
    const uint32_t fresh = total - s_rows.sio_seen;
    if (fresh > SIO_TRACE_CAPACITY) fail("SIO trace overwritten");
    char b[192];
    for (uint32_t k = fresh; k > 0; --k) {
        const uint32_t seq = total - k;  // the entry's place in the trace
        const SioTraceRecord& e = ring[(write_index + SIO_TRACE_CAPACITY - k) % SIO_TRACE_CAPACITY];
        if (e.seq != seq) fail("SIO trace sequence mismatch");
        std::snprintf(b, sizeof b, "{\"boundary\":%u,\"seq\":%u,\"tx\":%u,\"rx\":%u,\"ctrl\":%u,\"dev_pre\":%u,\"dev_post\":%u}\n",
                      f, e.seq, e.tx, e.rx, e.ctrl, e.device_before, e.device_after);
        if (std::fputs(b, s_rows.sio_file) < 0) fail("SIO trace write");
    }
    s_rows.sio_seen = total;
    if (std::fflush(s_rows.sio_file) != 0) fail("SIO trace flush");
}

void ram_row(uint32_t f, uint64_t r) {
    const CPUState* cpu = cpu_now();
    char b[64];
    std::snprintf(b, sizeof b, ",\"cpu_pc\":%u,\"cpu_ra\":%u,\"ram_u16\":{", cpu ? cpu->pc : 0u, cpu ? cpu->r[31] : 0u);
    std::string line = head(f, r) + b;
    for (size_t i = 0; i < s_rows.watch.size(); ++i) {
        const uint32_t at = s_rows.watch[i];
        const uint32_t v = g_psx_ram != nullptr && at + 1 < g_psx_ram_size ? g_psx_ram[at] | g_psx_ram[at + 1] << 8 : 0;
        std::snprintf(b, sizeof b, "%s\"%06X\":%u", i ? "," : "", at, v);
        line += b;
    }
    put_line(s_rows.ram_file, line + "}}\n", "RAM watch write");
}

// The first sequence number of the last `depth` entries of a ring holding `total`.
uint64_t oldest(uint64_t total, uint64_t depth) { return total > depth ? total - depth : 0; }

void finish_export(FILE* f, const char* error) {
    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) fail(error);
}

// The Play scheduling of a Play command's record, as ,"source_cdda_play":{...}.
void write_play(FILE* f, const CdromPlayDiagnostics& p) {
    std::fprintf(f,
                 ",\"source_cdda_play\":{\"issue_cycle\":%" PRIu64 ",\"due_cycle\":%" PRIu64 ",\"head_step_cycle\":%" PRIu64
                 ",\"seek_from_lba\":%d,\"start_lba\":%d,\"head_lba\":%d,\"head_target\":%d,\"seek_cycles\":%u,"
                 "\"jitter\":%u,\"total_delay\":%u,\"tape_before\":%u,\"tape_after\":%u,\"words_before\":%u,"
                 "\"words_after\":%u,\"started\":%u,\"track\":%u,\"motor_on\":%u,\"paused\":%u,\"mode\":%u,"
                 "\"was_playing\":%u,\"first_sector\":%u,\"setloc_pending\":%u,\"head_moving\":%u}",
                 p.issue_cycle, p.due_cycle, p.head_step_cycle, p.seek_from_lba, p.start_lba, p.head_lba, p.head_target,
                 p.seek_cycles, p.jitter, p.total_delay, p.tape_before, p.tape_after, p.words_before, p.words_after,
                 p.started, p.track, p.motor_on, p.paused, p.mode, p.was_playing, p.first_sector, p.setloc_pending,
                 p.head_moving);
}

void export_commands() {
    const CdromCommandRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_command_history(&ring);
    FILE* f = must_create("cd-commands.jsonl");
    for (uint64_t seq = oldest(total, CDROM_COMMAND_HISTORY_CAPACITY); seq < total; ++seq) {
        const CdromCommandRecord& e = ring[seq % CDROM_COMMAND_HISTORY_CAPACITY];
        if (e.sequence != seq) fail("CD command history sequence mismatch");
        std::fprintf(f,
                     "{\"seq\":%" PRIu64 ",\"frame\":%u,\"cycle\":%" PRIu64 ",\"kind\":%u,\"cmd\":%u,\"mode\":%u,\"pc\":%u,"
                     "\"func\":%u,\"stat\":%u,\"reading\":%u,\"read_msf\":[%u,%u,%u],\"params\":[",
                     e.sequence, e.frame, e.cycle, e.kind, e.cmd, e.mode, e.store_pc, e.function, e.status, e.reading,
                     e.head[0], e.head[1], e.head[2]);
        for (uint32_t i = 0; i < e.param_count && i < sizeof e.params; ++i) std::fprintf(f, "%s%u", i ? "," : "", e.params[i]);
        std::fputc(']', f);
        if (e.clock_active) {
            std::fprintf(f, ",\"source_clock\":true,\"random_cursor\":%d,\"random_calls\":%d", e.tape_position,
                         e.tape_consumed);
        }
        if (e.play.valid != 0) write_play(f, e.play);
        std::fputs("}\n", f);
    }
    finish_export(f, "CD command metadata write");
}

void export_sectors() {
    const CdromSectorRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_sector_history(&ring);
    FILE* f = must_create("cd-sectors.jsonl");
    for (uint64_t seq = oldest(total, CDROM_SECTOR_HISTORY_CAPACITY); seq < total; ++seq) {
        const CdromSectorRecord& e = ring[seq % CDROM_SECTOR_HISTORY_CAPACITY];
        if (e.sequence != seq) fail("CD sector history sequence mismatch");
        std::fprintf(f, "{\"seq\":%" PRIu64 ",\"frame\":%d,\"lba\":%d,\"size\":%d,\"mode\":%u,\"data_delivered\":%u}\n",
                     e.sequence, e.frame, e.lba, e.length, e.mode, e.decoded);
    }
    finish_export(f, "CD sector metadata write");
}

void export_bursts() {
    CdromBurstRecord bursts[CDROM_BURST_CAPACITY];
    const int n = cdrom_get_bursts(bursts, CDROM_BURST_CAPACITY);
    FILE* f = must_create("cd-bursts.jsonl");
    for (int i = n - 1; i >= 0; --i) {  // the reader gives the newest first
        const CdromBurstRecord& b = bursts[i];
        std::fprintf(f, "{\"start_frame\":%d,\"end_frame\":%d,\"sectors\":%d,\"divisor\":%d}\n", b.first_frame,
                     b.last_frame, b.sectors, b.rate);
    }
    finish_export(f, "CD burst metadata write");
}

void export_dma() {
    const DmaCdromHistoryRecord* ring = nullptr;
    const uint64_t total = dma_debug_get_cdrom_history(&ring);
    FILE* f = must_create("cd-dma.jsonl");
    for (uint64_t seq = oldest(total, DMA_CDROM_HISTORY_CAPACITY); seq < total; ++seq) {
        const DmaCdromHistoryRecord& e = ring[seq % DMA_CDROM_HISTORY_CAPACITY];
        if (e.seq != seq) fail("CD DMA history sequence mismatch");
        std::fprintf(f,
                     "{\"seq\":%" PRIu64 ",\"frame_start\":%u,\"frame_end\":%u,\"address\":%u,\"requested_words\":%u,"
                     "\"moved_words\":%u,\"lba\":%u,\"sector_offset\":%u,\"completed\":%u,\"pc\":%u}\n",
                     e.seq, e.frame_start, e.frame_end, e.address_start, e.words, e.data_words, e.drive_start[3],
                     e.drive_start[0], e.outcome, e.store_pc);
    }
    finish_export(f, "CD DMA metadata write");
}

void export_timing() {
    const uint64_t total = cdrom_timing_total();
    FILE* f = must_create("cd-timing.jsonl");
    for (uint64_t seq = oldest(total, CDROM_TIMING_CAPACITY); seq < total; ++seq) {
        CdromTimingRecord e{};
        if (!cdrom_timing_record(seq, &e) || e.sequence != seq) fail("CD timing history sequence mismatch");
        std::fprintf(f,
                     "{\"seq\":%" PRIu64 ",\"frame\":%d,\"lba\":%d,\"due_cycle\":%" PRIu64 ",\"buffer_cycle\":%" PRIu64
                     ",\"irq_arm_cycle\":%" PRIu64 ",\"intc_cycle\":%" PRIu64 ",\"flags\":%u}\n",
                     e.sequence, e.frame, e.lba, e.due, e.actual, e.armed, e.presented, e.flags);
    }
    finish_export(f, "CD timing metadata write");
}

void export_events() {
    FILE* f = must_create("device-events.json");
    if (event_ring_dump_stream(f) < 0) fail("device event metadata write");
    finish_export(f, "device event metadata write");
}

void export_registers() {
    const CdromTraceRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_trace(&ring);
    FILE* f = must_create("cd-registers.jsonl");
    for (uint64_t seq = oldest(total, CDROM_TRACE_CAPACITY); seq < total; ++seq) {
        const CdromTraceRecord& e = ring[seq % CDROM_TRACE_CAPACITY];
        if (e.sequence != seq) fail("CD register history sequence mismatch");
        if (e.kind == kRegisterKindDma || (e.kind == kRegisterKindRead && (e.a & 3) == 2)) continue;
        std::fprintf(f,
                     "{\"seq\":%" PRIu64 ",\"cycle\":%" PRIu64 ",\"frame\":%u,\"kind\":%u,\"addr\":%d,\"val\":%d,\"pc\":%u,"
                     "\"guest_ra\":%u,\"index\":%u,\"istat\":%u,\"irq_enable\":%u,\"irq_flag\":%u,\"response_read\":%u,"
                     "\"response_count\":%u,\"sector_available\":%u,\"sector_pos\":%d}\n",
                     e.sequence, e.cycle, e.frame, e.kind, e.a, e.value, e.store_pc, e.guest_ra, e.index, e.istat,
                     e.irq_enable, e.irq_flags, e.resp_pos, e.resp_len, e.fifo_not_empty, e.fifo_position);
    }
    finish_export(f, "CD register metadata write");
}

}  // namespace

bool rows_configure(void) {
    Rows& rows = s_rows;
    rows.watch.clear();
    if (env_switch_set("PSX_INPUT_ROUTE_WATCH_U16")) {
        const char* list = env_switch_value("PSX_INPUT_ROUTE_WATCH_U16");
        if (list == nullptr || !parse_watch(list, g_psx_ram != nullptr ? g_psx_ram_size : 0, &rows.watch)) {
            rows.watch.clear();
            return false;
        }
    }
    rows.cpu = env_switch_is("PSX_INPUT_ROUTE_CPU_STATE", "1");
    rows.video = env_switch_is("PSX_INPUT_ROUTE_VIDEO_STATE", "1");
    rows.trace = env_switch_is("PSX_INPUT_ROUTE_TRACE", "1");
    return true;
}

bool rows_open(void) {
    Rows& rows = s_rows;
    if (rows.cpu && (rows.cpu_file = create("cpu-state.jsonl")) == nullptr) return false;
    if (rows.video && (rows.video_file = create("video-state.jsonl")) == nullptr) return false;
    if (!rows.watch.empty() && (rows.ram_file = create("ram-u16.jsonl")) == nullptr) return false;
    if (rows.trace && (rows.sio_file = create("sio-bytes.jsonl")) == nullptr) return false;
    rows.sio_seen = sio_get_trace(nullptr, nullptr);
    return true;
}

void rows_boundary(uint32_t f, uint64_t r) {
    if (s_rows.video_file != nullptr) video_row(f, r);
    if (s_rows.cpu_file != nullptr) cpu_row(f, r);
    if (s_rows.sio_file != nullptr) sio_rows(f);
    if (s_rows.ram_file != nullptr) ram_row(f, r);
}

void rows_finish(void) {
    Rows& rows = s_rows;
    if (!rows.watch.empty()) {
        FILE* f = must_create("ram-writes.jsonl");
        if (s_hooks.dump_watched_writes != nullptr) {
            s_hooks.dump_watched_writes(f, rows.watch.data(), uint32_t(rows.watch.size()));
        }
        finish_export(f, "RAM write metadata export");
    }
    close_file(&rows.ram_file, "RAM watch close");
    close_file(&rows.cpu_file, "CPU state close");
    close_file(&rows.video_file, "video state close");
    if (rows.sio_file == nullptr) return;
    export_commands();
    export_sectors();
    export_bursts();
    export_dma();
    export_timing();
    export_events();
    export_registers();
    close_file(&rows.sio_file, "SIO trace close");
}

void rows_reset(void) {
    for (FILE** f : {&s_rows.cpu_file, &s_rows.video_file, &s_rows.sio_file, &s_rows.ram_file}) {
        if (*f != nullptr) std::fclose(*f);
    }
    s_rows = Rows{};
}

}  // namespace route_observer

extern "C" void input_route_observer_set_hooks(const InputRouteObserverHooks* hooks) {
    route_observer::s_hooks = hooks != nullptr ? *hooks : InputRouteObserverHooks{};
}
