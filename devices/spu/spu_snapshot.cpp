// SPU savestate sections: the register, voice and mixing section with its part digests, sound
// RAM and the CD-audio ring.
#include "devices/spu/spu_snapshot.h"

#include <cstdlib>
#include <cstring>

#include "devices/spu/spu.h"
#include "devices/spu/spu_cd_audio.h"
#include "devices/spu/spu_output_ring.h"
#include "devices/spu/spu_state.h"
#include "runtime/clock/clock.h"
#include "runtime/crc32.h"

int g_spu_cd_restored = 0;

namespace {

constexpr uint32_t kVoicesOffset = 512;
constexpr uint32_t kMixOffset = kVoicesOffset + uint32_t(SPU_HW_VOICES) * SPU_SNAPSHOT_VOICE_BYTES;
constexpr uint32_t kPrivateRecordBytes = 16 + 1 + SPU_SNAPSHOT_VOICE_BYTES;
constexpr uint32_t kCycleLimit = SPU_CYCLES_PER_FRAME - 1;
static_assert(kMixOffset == 3248, "voice records end where the mixing state starts");
static_assert(SPU_SNAPSHOT_BYTES == kMixOffset + 64 + 20, "registers, voices, mixing state and clock");
static_assert(SPU_SNAPSHOT_PRIVATE_BYTES == SPU_SNAPSHOT_BYTES + uint32_t(SPU_HW_VOICES) * kPrivateRecordBytes,
              "the private block adds 24 records");

// Everything a section carries, parsed and checked before any of it reaches the SPU.
struct SpuSnapshotImage {
    uint16_t regs[256];
    SpuVoice voices[SPU_VOICES];
    SpuSweep voice_sweep[SPU_VOICES][2];
    uint32_t xfer_addr;
    int32_t key_on_count;
    uint32_t endx, kon, koff;
    uint8_t irq_flag;
    uint16_t noise_lfsr;
    uint32_t noise_timer, reverb_cur;
    uint8_t reverb_phase;
    int32_t reverb_in[2], reverb_out[2];
    uint32_t capture_pos;
    SpuSweep main_sweep[2];
    bool has_private;
    uint16_t private_regs[SPU_HW_VOICES][8];
    uint8_t private_flags[SPU_HW_VOICES];
    uint32_t pending_kon, pending_koff;
    uint8_t keyon_delay[SPU_HW_VOICES];
    SpuSourceDecode source_decode[SPU_HW_VOICES];
    int16_t rvb_in_ring[2][64];
    int16_t rvb_out_ring[2][32];
    uint8_t rvb_res_pos;
    uint64_t last_cycle, cycle_carry;
    uint32_t since_last;
};

constexpr uint8_t kReferenceTag[4] = {0x53, 0x50, 0x4B, 0x33};  // "SPK3"
static_assert(SPU_SNAPSHOT_REFERENCE_BYTES == 12 + 24 + 24 * 70 + 2 * 128 + 2 * 64 + 1, "reference-model tail");

SpuSnapshotImage s_image;
uint8_t* s_digest_scratch = nullptr;
uint32_t s_digest_capacity = 0;

int w16(PstWriter* w, uint16_t v) { return pst_w_i16(w, static_cast<int16_t>(v)); }
int w32(PstWriter* w, uint32_t v) { return pst_w_i32(w, static_cast<int32_t>(v)); }
int r16(PstReader* r, uint16_t* v) { return pst_r_i16(r, reinterpret_cast<int16_t*>(v)); }
int r32(PstReader* r, uint32_t* v) { return pst_r_i32(r, reinterpret_cast<int32_t*>(v)); }

int w_sweep(PstWriter* w, const SpuSweep& s) { return pst_w_i16(w, s.level) && w32(w, s.counter); }
int r_sweep(PstReader* r, SpuSweep* s) { return pst_r_i16(r, &s->level) && r32(r, &s->counter); }

int emit_reference(PstWriter* w) {
    int ok = 1;
    for (int i = 0; ok && i < 4; ++i) ok = pst_w_u8(w, kReferenceTag[i]);
    ok = ok && w32(w, g_spu.pending_kon[0] | uint32_t(g_spu.pending_kon[1]) << 16) &&
         w32(w, g_spu.pending_koff[0] | uint32_t(g_spu.pending_koff[1]) << 16);
    for (int v = 0; ok && v < SPU_HW_VOICES; ++v) ok = pst_w_u8(w, g_spu.keyon_delay[v]);
    for (int v = 0; ok && v < SPU_HW_VOICES; ++v) {
        const SpuSourceDecode& d = g_spu.source_decode[v];
        for (int i = 0; ok && i < 32; ++i) ok = pst_w_i16(w, d.ring[i]);
        ok = ok && pst_w_u8(w, d.read_pos) && pst_w_u8(w, d.write_pos) && pst_w_u8(w, d.fill) &&
             pst_w_u8(w, d.shift) && pst_w_u8(w, d.filter) && pst_w_u8(w, d.repeat_written);
    }
    for (int c = 0; ok && c < 2; ++c) {
        for (int i = 0; ok && i < 64; ++i) ok = pst_w_i16(w, g_spu.rvb_in_ring[c][i]);
    }
    for (int c = 0; ok && c < 2; ++c) {
        for (int i = 0; ok && i < 32; ++i) ok = pst_w_i16(w, g_spu.rvb_out_ring[c][i]);
    }
    return ok && pst_w_u8(w, g_spu.rvb_res_pos);
}

// The reference-model tail, with the bounds of every ring position and latch.
bool parse_reference(PstReader* r, SpuSnapshotImage* m) {
    bool ok = true;
    for (int i = 0; ok && i < 4; ++i) {
        uint8_t byte = 0;
        ok = pst_r_u8(r, &byte) && byte == kReferenceTag[i];
    }
    ok = ok && r32(r, &m->pending_kon) && r32(r, &m->pending_koff) && m->pending_kon < (1u << 24) &&
         m->pending_koff < (1u << 24);
    for (int v = 0; ok && v < SPU_HW_VOICES; ++v) ok = pst_r_u8(r, &m->keyon_delay[v]) && m->keyon_delay[v] <= 4;
    for (int v = 0; ok && v < SPU_HW_VOICES; ++v) {
        SpuSourceDecode& d = m->source_decode[v];
        for (int i = 0; ok && i < 32; ++i) ok = pst_r_i16(r, &d.ring[i]);
        ok = ok && pst_r_u8(r, &d.read_pos) && pst_r_u8(r, &d.write_pos) && pst_r_u8(r, &d.fill) &&
             pst_r_u8(r, &d.shift) && pst_r_u8(r, &d.filter) && pst_r_u8(r, &d.repeat_written) && d.read_pos <= 31 &&
             d.write_pos <= 31 && d.fill <= 14 && d.shift <= 15 && d.filter <= 15 && d.repeat_written <= 1;
    }
    for (int c = 0; ok && c < 2; ++c) {
        for (int i = 0; ok && i < 64; ++i) ok = pst_r_i16(r, &m->rvb_in_ring[c][i]);
    }
    for (int c = 0; ok && c < 2; ++c) {
        for (int i = 0; ok && i < 32; ++i) ok = pst_r_i16(r, &m->rvb_out_ring[c][i]);
    }
    return ok && pst_r_u8(r, &m->rvb_res_pos) && m->rvb_res_pos <= 63;
}

int emit(PstWriter* w) {
    int ok = 1;
    for (int i = 0; ok && i < 256; ++i) ok = w16(w, g_spu.regs[i]);
    for (int v = 0; ok && v < SPU_HW_VOICES; ++v) ok = spu_w_voice(w, v);
    ok = ok && w32(w, g_spu.xfer_addr) && pst_w_i32(w, g_spu.key_on_count) && w32(w, g_spu.endx) &&
         w32(w, g_spu.kon[0] | uint32_t(g_spu.kon[1]) << 16) && w32(w, g_spu.koff[0] | uint32_t(g_spu.koff[1]) << 16) &&
         pst_w_u8(w, g_spu.irq_flag) && w16(w, g_spu.noise_lfsr) && w32(w, g_spu.noise_timer) &&
         w32(w, g_spu.reverb_cur) && pst_w_u8(w, g_spu.reverb_phase) && pst_w_i32(w, g_spu.reverb_in[0]) &&
         pst_w_i32(w, g_spu.reverb_in[1]) && pst_w_i32(w, g_spu.reverb_out[0]) && pst_w_i32(w, g_spu.reverb_out[1]) &&
         w32(w, g_spu.capture_pos) && w_sweep(w, g_spu.main_sweep[0]) && w_sweep(w, g_spu.main_sweep[1]);
    if (g_spu.private_in_use) {
        for (int i = 0; ok && i < SPU_HW_VOICES; ++i) {
            for (int k = 0; ok && k < 8; ++k) ok = w16(w, g_spu.private_regs[i][k]);
            ok = ok && pst_w_u8(w, g_spu.private_flags[i]) && spu_w_voice(w, SPU_HW_VOICES + i);
        }
    }
    if (g_spu.reference_model) ok = ok && emit_reference(w);
    const uint64_t since = psx_get_cycle_count() - g_spu.last_cycle;
    return ok && pst_w_u64(w, spu_sample_last_cycle) && pst_w_u64(w, spu_sample_cycle_carry) &&
           w32(w, static_cast<uint32_t>(since));
}

// Parses a whole section into s_image; false when its size or any field is refused.
bool parse(const uint8_t* section, uint32_t size) {
    if (section == nullptr || !spu_snapshot_len_ok(size)) return false;
    SpuSnapshotImage& m = s_image;
    PstReader r{section, section + size};
    bool ok = true;
    for (int i = 0; ok && i < 256; ++i) ok = r16(&r, &m.regs[i]);
    for (int v = 0; ok && v < SPU_HW_VOICES; ++v) ok = spu_r_voice_into(&r, &m.voices[v], m.voice_sweep[v]);
    ok = ok && r32(&r, &m.xfer_addr) && pst_r_i32(&r, &m.key_on_count) && r32(&r, &m.endx) && r32(&r, &m.kon) &&
         r32(&r, &m.koff) && pst_r_u8(&r, &m.irq_flag) && r16(&r, &m.noise_lfsr) && r32(&r, &m.noise_timer) &&
         r32(&r, &m.reverb_cur) && pst_r_u8(&r, &m.reverb_phase) && pst_r_i32(&r, &m.reverb_in[0]) &&
         pst_r_i32(&r, &m.reverb_in[1]) && pst_r_i32(&r, &m.reverb_out[0]) && pst_r_i32(&r, &m.reverb_out[1]) &&
         r32(&r, &m.capture_pos) && r_sweep(&r, &m.main_sweep[0]) && r_sweep(&r, &m.main_sweep[1]);
    // Cursors and phases index the SPU's own buffers: nothing outside them is taken.
    ok = ok && m.xfer_addr < SPU_RAM_BYTES && m.noise_timer < (1u << 17) && m.reverb_cur < SPU_RAM_BYTES &&
         m.reverb_phase <= 1 && m.capture_pos <= 0x3FF;
    m.has_private = size == SPU_SNAPSHOT_PRIVATE_BYTES + (g_spu.reference_model ? SPU_SNAPSHOT_REFERENCE_BYTES : 0);
    for (int i = 0; ok && m.has_private && i < SPU_HW_VOICES; ++i) {
        for (int k = 0; ok && k < 8; ++k) ok = r16(&r, &m.private_regs[i][k]);
        const int v = SPU_HW_VOICES + i;
        ok = ok && pst_r_u8(&r, &m.private_flags[i]) && m.private_flags[i] <= 3 &&
             spu_r_voice_into(&r, &m.voices[v], m.voice_sweep[v]);
    }
    if (g_spu.reference_model) ok = ok && parse_reference(&r, &m);
    return ok && pst_r_u64(&r, &m.last_cycle) && pst_r_u64(&r, &m.cycle_carry) && r32(&r, &m.since_last) &&
           m.cycle_carry <= kCycleLimit && m.since_last <= kCycleLimit && r.cur == r.end;
}

void apply(void) {
    const SpuSnapshotImage& m = s_image;
    g_spu.private_in_use = m.has_private ? 1 : 0;
    const int voices = m.has_private ? SPU_VOICES : SPU_HW_VOICES;
    if (!m.has_private) {
        std::memset(&g_spu.voices[SPU_HW_VOICES], 0, sizeof(SpuVoice) * SPU_HW_VOICES);
        std::memset(&g_spu.voice_sweep[SPU_HW_VOICES], 0, sizeof(g_spu.voice_sweep[0]) * SPU_HW_VOICES);
        std::memset(g_spu.private_regs, 0, sizeof g_spu.private_regs);
        std::memset(g_spu.private_flags, 0, sizeof g_spu.private_flags);
    } else {
        std::memcpy(g_spu.private_regs, m.private_regs, sizeof g_spu.private_regs);
        std::memcpy(g_spu.private_flags, m.private_flags, sizeof g_spu.private_flags);
    }
    std::memcpy(g_spu.regs, m.regs, sizeof g_spu.regs);
    std::memcpy(g_spu.voices, m.voices, sizeof(SpuVoice) * size_t(voices));
    std::memcpy(g_spu.voice_sweep, m.voice_sweep, sizeof(g_spu.voice_sweep[0]) * size_t(voices));
    g_spu.xfer_addr = m.xfer_addr;
    g_spu.key_on_count = m.key_on_count;
    g_spu.endx = m.endx;
    g_spu.kon[0] = static_cast<uint16_t>(m.kon);
    g_spu.kon[1] = static_cast<uint16_t>(m.kon >> 16);
    g_spu.koff[0] = static_cast<uint16_t>(m.koff);
    g_spu.koff[1] = static_cast<uint16_t>(m.koff >> 16);
    g_spu.irq_flag = m.irq_flag;
    g_spu.noise_lfsr = m.noise_lfsr;
    g_spu.noise_timer = m.noise_timer;
    g_spu.reverb_cur = m.reverb_cur;
    g_spu.reverb_phase = m.reverb_phase;
    std::memcpy(g_spu.reverb_in, m.reverb_in, sizeof g_spu.reverb_in);
    std::memcpy(g_spu.reverb_out, m.reverb_out, sizeof g_spu.reverb_out);
    g_spu.capture_pos = m.capture_pos;
    std::memcpy(g_spu.main_sweep, m.main_sweep, sizeof g_spu.main_sweep);

    if (g_spu.reference_model) {
        g_spu.pending_kon[0] = static_cast<uint16_t>(m.pending_kon);
        g_spu.pending_kon[1] = static_cast<uint16_t>(m.pending_kon >> 16);
        g_spu.pending_koff[0] = static_cast<uint16_t>(m.pending_koff);
        g_spu.pending_koff[1] = static_cast<uint16_t>(m.pending_koff >> 16);
        std::memcpy(g_spu.keyon_delay, m.keyon_delay, sizeof g_spu.keyon_delay);
        std::memcpy(g_spu.source_decode, m.source_decode, sizeof g_spu.source_decode);
        std::memcpy(g_spu.rvb_in_ring, m.rvb_in_ring, sizeof g_spu.rvb_in_ring);
        std::memcpy(g_spu.rvb_out_ring, m.rvb_out_ring, sizeof g_spu.rvb_out_ring);
        g_spu.rvb_res_pos = m.rvb_res_pos;
    }
    spu_sample_last_cycle = m.last_cycle;
    spu_sample_cycle_carry = m.cycle_carry;
    const uint64_t d = m.since_last % SPU_CYCLES_PER_FRAME;
    const uint64_t c = psx_get_cycle_count();
    g_spu.last_cycle = d > c ? c : c - d;
    g_spu.clock_started = 1;
    spu_output_flush();
}

}  // namespace

extern "C" int spu_w_voice(PstWriter* w, int v) {
    if (v < 0 || v >= SPU_VOICES) return 0;
    const SpuVoice& s = g_spu.voices[v];
    int ok = pst_w_i32(w, s.active) && w32(w, s.cur_addr) && w32(w, s.repeat_addr) && w32(w, s.bank) &&
             w32(w, s.next_bank);
    for (int i = 0; ok && i < 28; ++i) ok = pst_w_i16(w, s.decoded[i]);
    for (int i = 0; ok && i < 3; ++i) ok = pst_w_i16(w, s.history[i]);
    return ok && pst_w_i32(w, s.sample_idx) && w32(w, s.pitch_counter) && pst_w_i16(w, s.prev1) &&
           pst_w_i16(w, s.prev2) && pst_w_u8(w, s.flags) && pst_w_i16(w, s.env) && w32(w, s.env_counter) &&
           pst_w_u8(w, s.env_phase) && w_sweep(w, g_spu.voice_sweep[v][0]) && w_sweep(w, g_spu.voice_sweep[v][1]);
}

extern "C" int spu_r_voice_into(PstReader* r, SpuVoice* voice, SpuSweep* sweeps) {
    if (voice == nullptr || sweeps == nullptr) return 0;
    SpuVoice& s = *voice;
    int ok = pst_r_i32(r, &s.active) && r32(r, &s.cur_addr) && r32(r, &s.repeat_addr) && r32(r, &s.bank) &&
             r32(r, &s.next_bank);
    for (int i = 0; ok && i < 28; ++i) ok = pst_r_i16(r, &s.decoded[i]);
    for (int i = 0; ok && i < 3; ++i) ok = pst_r_i16(r, &s.history[i]);
    ok = ok && pst_r_i32(r, &s.sample_idx) && r32(r, &s.pitch_counter) && pst_r_i16(r, &s.prev1) &&
         pst_r_i16(r, &s.prev2) && pst_r_u8(r, &s.flags) && pst_r_i16(r, &s.env) && r32(r, &s.env_counter) &&
         pst_r_u8(r, &s.env_phase) && r_sweep(r, &sweeps[0]) && r_sweep(r, &sweeps[1]);
    // A running voice reads decoded[sample_idx - 3 .. sample_idx] after at most one block fetch,
    // and its pitch counter keeps only the fraction.
    return ok && s.bank < SPU_BANK_SLOTS && s.next_bank < SPU_BANK_SLOTS && s.cur_addr < SPU_RAM_BYTES &&
           s.repeat_addr < SPU_RAM_BYTES && s.sample_idx >= 0 && s.sample_idx <= 31 && s.pitch_counter <= 0xFFF &&
           s.env_phase <= SPU_PHASE_RELEASE;
}

extern "C" uint32_t spu_snapshot_bytes(void) {
    const uint32_t tail = g_spu.reference_model ? SPU_SNAPSHOT_REFERENCE_BYTES : 0;
    return (g_spu.private_in_use ? SPU_SNAPSHOT_PRIVATE_BYTES : SPU_SNAPSHOT_BYTES) + tail;
}

// A section written under the other model has the other model's sizes and is refused.
extern "C" int spu_snapshot_len_ok(uint32_t length) {
    const uint32_t tail = g_spu.reference_model ? SPU_SNAPSHOT_REFERENCE_BYTES : 0;
    return length == SPU_SNAPSHOT_BYTES + tail || length == SPU_SNAPSHOT_PRIVATE_BYTES + tail ? 1 : 0;
}

extern "C" void spu_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr) return;
    spu_catch_up();
    PstWriter w{buffer, buffer + spu_snapshot_bytes(), 0};
    emit(&w);
}

extern "C" int spu_snapshot_validate(const uint8_t* section, uint32_t size) { return parse(section, size) ? 1 : 0; }

extern "C" int spu_snapshot_read(const uint8_t* section, uint32_t size) {
    if (!parse(section, size)) return 0;
    apply();
    return 1;
}

extern "C" uint8_t* spu_get_ram_ptr(void) { return g_spu.spu_ram; }
extern "C" uint32_t spu_get_ram_bytes(void) { return SPU_RAM_BYTES; }

extern "C" uint32_t spu_cd_snapshot_bytes(void) { return 4 + 4 * spu_cd_audio_available(); }

extern "C" void spu_cd_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr) return;
    const uint32_t n = spu_cd_audio_available();
    pst_store_u32(buffer, n);
    uint8_t* out = buffer + 4;
    int16_t chunk[2 * 1024];
    for (uint32_t done = 0; done < n;) {
        const uint32_t got = spu_cd_audio_peek(done, chunk, 1024);
        for (uint32_t i = 0; i < 2 * got; ++i, out += 2) pst_store_u16(out, static_cast<uint16_t>(chunk[i]));
        done += got;
    }
}

extern "C" int spu_cd_snapshot_validate(const uint8_t* section, uint32_t size) {
    if (section == nullptr || size < 4) return 0;
    const uint32_t n = pst_load_u32(section);
    return n <= SPU_CD_AUDIO_RING_FRAMES && size == 4 + 4 * n ? 1 : 0;
}

extern "C" int spu_cd_snapshot_read(const uint8_t* section, uint32_t size) {
    if (!spu_cd_snapshot_validate(section, size)) return 0;
    const uint32_t n = pst_load_u32(section);
    int16_t* slots = spu_cd_audio_refill(n);
    for (uint32_t i = 0; i < 2 * n; ++i) slots[i] = static_cast<int16_t>(pst_load_u16(section + 4 + 2 * i));
    g_spu_cd_restored = 1;
    return 1;
}

extern "C" void spu_snapshot_part_digests(uint32_t out[3]) {
    if (out == nullptr) return;
    out[0] = out[1] = out[2] = 0;
    const uint32_t size = spu_snapshot_bytes();
    if (s_digest_capacity < size) {
        void* grown = std::realloc(s_digest_scratch, size);
        if (grown == nullptr) return;
        s_digest_scratch = static_cast<uint8_t*>(grown);
        s_digest_capacity = size;
    }
    spu_snapshot_write(s_digest_scratch);
    out[0] = crc32_compute(s_digest_scratch, kVoicesOffset);
    out[1] = crc32_compute(s_digest_scratch + kVoicesOffset, kMixOffset - kVoicesOffset);
    out[2] = crc32_compute(s_digest_scratch + kMixOffset, size - kMixOffset);
}
