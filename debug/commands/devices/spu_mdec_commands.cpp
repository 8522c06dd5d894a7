// SPU, MDEC and movie commands: the SPU's registers and voices, sound RAM, the SPU event ring, the
// MDEC's registers and its event trace, which nothing records until the MDEC tracer is built, and
// the state movie detection looks at.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/machine_hooks.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu_debug.h"
#include "runtime/exceptions/exception.h"

namespace {

constexpr uint32_t kSoundRamBytes = 0x80000;

int64_t clamped(int64_t value, int64_t lo, int64_t hi) { return value < lo ? lo : value > hi ? hi : value; }

// Failures of the SPU commands use "err".
void send_spu_error(int32_t id, const char* text) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"%s\"}", id, text);
}

const char* event_kind(uint8_t kind) {
    static const char* const kKinds[] = {"?", "KEYON", "KEYOFF", "END_STOP", "END_LOOP", "IRQ"};
    return kind <= 5 ? kKinds[kind] : "?";
}

}  // namespace

void handle_spu_status(int32_t id, const char*) {
    SpuDebugInfo d{};
    SpuGlobalState g{};
    spu_debug_info(&d);
    spu_get_global_state(&g);
    std::string text = debug_reply_head(id) + ",";
    debug_text_append(&text,
           "\"ctrl\":\"0x%04X\",\"active_mask\":\"0x%06X\",\"main_l\":%d,\"main_r\":%d,\"cd_l\":%d,\"cd_r\":%d,"
           "\"key_on_count\":%u,\"render_frames\":%llu,\"nonzero_frames\":%llu,\"last_peak\":%d,\"peak\":%d,\"cd_frames\":%u,"
           "\"cd_push_frames\":%llu,\"cd_overflow_frames\":%llu,\"cd_underflow_frames\":%llu,",
           d.ctrl & 0xFFFFu, d.active_mask & 0xFFFFFFu, d.main_l, d.main_r, d.cd_l, d.cd_r, d.key_on_count,
           (unsigned long long)d.render_frames, (unsigned long long)d.nonzero_frames, d.last_peak, d.peak, d.cd_frames,
           (unsigned long long)d.cd_push_frames, (unsigned long long)d.cd_overflow_frames,
           (unsigned long long)d.cd_underflow_frames);
    debug_text_append(&text,
           "\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\",\"irq_flag\":%u,\"irq_addr\":\"0x%05X\","
           "\"reverb_on\":%u,\"reverb_mbase\":\"0x%05X\",\"reverb_cur\":\"0x%05X\",\"capture_pos\":\"0x%03X\",\"noise_lfsr\":\"0x%04X\","
           "\"sweep_l_mask\":\"0x%06X\",\"sweep_r_mask\":\"0x%06X\",\"sweep_main\":%u}",
           g.pmon & 0xFFFFFFu, g.non & 0xFFFFFFu, g.eon & 0xFFFFFFu, g.endx & 0xFFFFFFu, g.irq_flag, g.irq_addr & 0xFFFFFu,
           g.reverb_on, g.reverb_mbase & 0xFFFFFu, g.reverb_cur & 0xFFFFFu, g.capture_pos & 0xFFFu, g.noise_lfsr,
           g.sweep_l_mask & 0xFFFFFFu, g.sweep_r_mask & 0xFFFFFFu, g.sweep_main);
    debug_server_send_line(text.c_str());
}

void handle_spu_voices(int32_t id, const char*) {
    SpuGlobalState g{};
    spu_get_global_state(&g);
    std::string text = debug_reply_head(id) + ",";
    debug_text_append(&text,
           "\"ctrl\":\"0x%04X\",\"main_l\":\"0x%04X\",\"main_r\":\"0x%04X\",\"kon\":\"0x%06X\",\"koff\":\"0x%06X\","
           "\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"noise_lfsr\":\"0x%04X\",\"endx\":\"0x%06X\","
           "\"active_mask\":\"0x%06X\",\"voices\":[",
           g.ctrl, g.main_l, g.main_r, g.kon & 0xFFFFFFu, g.koff & 0xFFFFFFu, g.pmon & 0xFFFFFFu, g.non & 0xFFFFFFu,
           g.eon & 0xFFFFFFu, g.noise_lfsr, g.endx & 0xFFFFFFu, g.active_mask & 0xFFFFFFu);
    for (uint32_t v = 0; v < 24; ++v) {
        SpuVoiceState s{};
        spu_get_voice_state(v, &s);
        debug_text_append(&text,
               "%s{\"v\":%u,\"active\":%u,\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\",\"pitch\":\"0x%04X\",\"start\":\"0x%05X\","
               "\"loop\":\"0x%05X\",\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\",\"cur_addr\":\"0x%05X\",\"repeat_addr\":\"0x%05X\","
               "\"flags\":\"0x%02X\",\"sample_idx\":%u,\"phase\":\"0x%04X\",\"env\":\"0x%04X\",\"env_phase\":%u,\"vol_cur_l\":%d,"
               "\"vol_cur_r\":%d}",
               v ? "," : "", v, s.active, s.vol_l, s.vol_r, s.pitch, uint32_t(s.start) * 8, uint32_t(s.loop) * 8,
               s.adsr_lo, s.adsr_hi, s.cur_addr, s.repeat_addr, s.flags, s.sample_idx, s.phase, s.env, s.env_phase,
               s.vol_cur_l, s.vol_cur_r);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_spu_ram(int32_t id, const char* line) {
    const int64_t address = json_get_int(line, "addr", 0);
    const uint32_t len = uint32_t(clamped(json_get_int(line, "len", 16), 1, 4096));
    uint8_t bytes[4096];
    const uint32_t copied =
        address >= 0 && address < int64_t(kSoundRamBytes) ? spu_ram_peek(uint32_t(address), bytes, len) : 0;
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%05X\",\"len\":%u,\"hex\":\"", id, uint32_t(address), copied);
    for (uint32_t i = 0; i < copied; ++i) debug_text_append(&text, "%02X", bytes[i]);
    text += "\"}";
    debug_server_send_line(text.c_str());
}

void handle_spu_events(int32_t id, const char* line) {
    const uint32_t count = uint32_t(clamped(json_get_int(line, "count", 256), 1, 4096));
    std::unique_ptr<SpuEvent[]> events(new (std::nothrow) SpuEvent[count]);
    if (!events) return send_spu_error(id, "alloc");
    const uint32_t n = spu_event_get(events.get(), count);
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[", id,
           (unsigned long long)spu_event_total(), n);
    for (uint32_t i = 0; i < n; ++i) {
        const SpuEvent& e = events[i];
        debug_text_append(&text,
               "%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"v\":%u,\"pitch\":\"0x%04X\",\"addr\":\"0x%05X\",\"adsr_lo\":\"0x%04X\","
               "\"adsr_hi\":\"0x%04X\",\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\"}",
               i ? "," : "", (unsigned long long)e.seq, e.frame, event_kind(e.kind), e.v, e.pitch, e.addr, e.adsr_lo,
               e.adsr_hi, e.vol_l, e.vol_r);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_spu_events_reset(int32_t id, const char*) {
    spu_event_reset();
    send_ok(id);
}

void handle_mdec_state(int32_t id, const char*) {
    MdecDebugState s{};
    mdec_debug_get_state(&s);
    const MdecProgress& p = s.progress;
    std::string text;
    debug_text_append(&text,
           "{\"id\":%d,\"ok\":true,\"command\":\"0x%08X\",\"expected_halfwords\":%u,\"input_count\":%u,\"output_size\":%u,"
           "\"output_pos\":%u,\"output_depth\":%u,\"output_signed\":%u,\"output_bit15\":%u,\"busy\":%u,\"input_full\":%u,",
           id, s.command, s.expected_halfwords, s.input_count, s.output_size, s.output_pos, s.output_depth,
           s.output_signed, s.output_bit15, s.busy, s.input_full);
    debug_text_append(&text,
           "\"enable_dma_in\":%u,\"enable_dma_out\":%u,\"last_status\":\"0x%08X\",\"decode_macroblocks\":%u,"
           "\"decode_blocks\":%u,\"decode_stop_reason\":%u,\"decode_input_pos\":%u,\"decode_input_end\":%u,",
           s.enable_dma_in, s.enable_dma_out, p.last_status, p.decode_macroblocks, p.decode_blocks, p.decode_stop_reason,
           p.decode_input_pos, p.decode_input_end);
    debug_text_append(&text, "\"dma_in_words\":%u,\"dma_out_words\":%u,\"dma_read_underflows\":%u,\"trace_total\":%llu}",
           p.dma_in_words, p.dma_out_words, p.dma_read_underflows, (unsigned long long)mdec_debug_get_event_total());
    debug_server_send_line(text.c_str());
}

// The MDEC records no events: the window is reported and the list stays empty.
void handle_mdec_trace(int32_t id, const char* line) {
    const uint64_t total = mdec_debug_get_event_total();
    const uint64_t oldest = total > 4096 ? total - 4096 : 0;
    char text[32];
    uint64_t seq_lo = total > 256 ? total - 256 : 0;
    uint64_t seq_hi = total;
    if (json_get_str(line, "seq_lo", text, sizeof text) != nullptr) seq_lo = std::strtoull(text, nullptr, 0);
    if (json_get_str(line, "seq_hi", text, sizeof text) != nullptr) seq_hi = std::strtoull(text, nullptr, 0);
    if (seq_lo < oldest) seq_lo = oldest;
    if (seq_hi > total) seq_hi = total;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[],\"emitted\":0}", id,
        (unsigned long long)total, (unsigned long long)oldest, (unsigned long long)seq_lo, (unsigned long long)seq_hi);
}

void handle_mdec_trace_clear(int32_t id, const char*) {
    mdec_debug_clear();
    send_ok(id);
}

void handle_fmv_state(int32_t id, const char*) {
    const DebugMachineHooks& hooks = debug_machine_hooks();
    if (hooks.fmv_config == nullptr) return send_error(id, "not available");
    int32_t auto_skip = 0;
    uint32_t no_xa_hold = 0;
    uint32_t total_table = 0;
    uint32_t movie_id = 0;
    const char* config_path = "(null)";
    hooks.fmv_config(&auto_skip, &no_xa_hold, &total_table, &movie_id, &config_path);
    MdecDebugState mdec{};
    mdec_debug_get_state(&mdec);
    std::string text = debug_reply_head(id) + ",";
    text += "\"config_path\":\"" + debug_json_escaped(config_path != nullptr ? config_path : "(null)", 1023) + "\"";
    debug_text_append(&text,
           ",\"auto_skip_fmv\":%d,\"fmv_skip_no_xa_hold\":%u,\"fmv_skip_total_table\":\"0x%08X\",\"fmv_skip_movie_id\":\"0x%08X\","
           "\"mdec_decode_count\":%u,\"mdec_decode_macroblocks\":%u,\"mdec_dma_out_words\":%u,\"xa_stream_active\":%d,"
           "\"cd_dataready_fires\":%llu,\"cd_irq_delivered\":%llu,\"pad1\":\"0x%04X\"}",
           auto_skip, no_xa_hold, total_table, movie_id, mdec_get_decode_count(), mdec.progress.decode_macroblocks,
           mdec.progress.dma_out_words, cdrom_xa_stream_active(), (unsigned long long)cdrom_get_dataready_fires(),
           (unsigned long long)g_cdrom_deliver_count, sio_get_pad_buttons());
    debug_server_send_line(text.c_str());
}
