// SPU reference model: the hardware voice step (four samples at a time into a 32-sample decode
// ring, interpolated from the ring), the key-on delay and the key latches applied at the end of
// each frame.
#include <cstring>

#include "devices/spu/spu.h"
#include "devices/spu/spu_gauss.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_reference.h"
#include "devices/spu/spu_state.h"

namespace {

constexpr int32_t kCoef0[5] = {0, 60, 115, 98, 122};
constexpr int32_t kCoef1[5] = {0, 0, -52, -55, -60};

bool voice_bit(int reg, int v) { return ((g_spu.regs[reg + (v >> 4)] >> (v & 15)) & 1) != 0; }

// A byte of the voice's source: sound RAM after its IRQ address test, or a bank (no test), whose
// bytes past its end read as the silent end block.
uint8_t source_byte(const SpuVoice& voice, uint32_t a) {
    if (voice.bank == 0) return g_spu.spu_ram[a & 0x7FFFF];
    return spu_bank_byte(voice.bank, a);
}

void read_header(int v, SpuVoice& voice, SpuSourceDecode& decode, uint32_t a) {
    if (voice.bank == 0) spu_irq_test_block_address(a);
    const uint8_t b0 = source_byte(voice, a);
    const uint8_t b1 = source_byte(voice, a + 1);
    decode.shift = b0 & 0xF;
    decode.filter = b0 >> 4;
    voice.flags = b1;
    if ((b1 & 4) != 0 && decode.repeat_written == 0) {
        voice.repeat_addr = a;
        g_spu.regs[v * 8 + SPU_V_REPEAT] = static_cast<uint16_t>(a / 8);
    }
}

// Leaving a block whose end flag is set: the end bit, the event, a stop unless the voice is on
// noise, and the move to the repeat address.
uint32_t leave_end_block(int v, SpuVoice& voice) {
    g_spu.endx |= 1u << v;
    const uint32_t target = voice.repeat_addr & 0x7FFFF;
    const bool loops = (voice.flags & 2) != 0;
    spu_event_voice(loops ? SPU_EV_END_LOOP : SPU_EV_END_STOP, v, target);
    if (!loops && !voice_bit(SPU_R_NON, v)) {
        voice.env = 0;
        voice.env_phase = SPU_PHASE_RELEASE;
    }
    return target;
}

int32_t nibble_value(uint32_t nibble, uint32_t shift) {
    if (shift > 12) return (nibble & 8) != 0 ? -128 : 0;
    const int32_t n = int32_t(nibble & 7) - int32_t(nibble & 8);
    return n * (1 << (12 - shift));
}

void decode_four(int v, SpuVoice& voice, SpuSourceDecode& decode) {
    uint32_t a = voice.cur_addr & 0x7FFFF;
    if ((a & 0xF) == 0) {
        if ((voice.flags & 1) != 0) a = leave_end_block(v, voice);
        read_header(v, voice, decode, a);
        a += 2;
    }
    if (voice.bank == 0) spu_irq_test_block_address(a & 0x7FFFF);
    const uint8_t bytes[2] = {source_byte(voice, a), source_byte(voice, a + 1)};
    const uint32_t pair = decode.filter < 5 ? decode.filter : 0;
    for (int k = 0; k < 4; ++k) {
        const uint32_t nibble = (bytes[k >> 1] >> ((k & 1) * 4)) & 0xF;
        const int32_t sample = nibble_value(nibble, decode.shift) + ((voice.prev1 * kCoef0[pair]) >> 6) +
                               ((voice.prev2 * kCoef1[pair]) >> 6);
        voice.prev2 = voice.prev1;
        voice.prev1 = spu_clamp16(sample);
        decode.ring[(decode.write_pos + k) & 31] = voice.prev1;
    }
    decode.write_pos = (decode.write_pos + 4) & 31;
    decode.fill = static_cast<uint8_t>(decode.fill + 4);
    voice.cur_addr = (a + 2) & 0x7FFFF;
}

int16_t interpolate(const SpuVoice& voice, const SpuSourceDecode& decode) {
    const int f = (voice.pitch_counter >> 4) & 0xFF;
    const int16_t* g = spu_gauss_table;
    const int r = decode.read_pos;
    const int32_t sum = ((g[255 - f] * decode.ring[r & 31]) >> 15) + ((g[511 - f] * decode.ring[(r + 1) & 31]) >> 15) +
                        ((g[256 + f] * decode.ring[(r + 2) & 31]) >> 15) + ((g[f] * decode.ring[(r + 3) & 31]) >> 15);
    return static_cast<int16_t>(sum);
}

void advance_pitch(int v, SpuVoice& voice, SpuSourceDecode& decode) {
    const uint16_t pitch = g_spu.regs[v * 8 + SPU_V_PITCH];
    int32_t step = pitch;
    if (v >= 1 && voice_bit(SPU_R_PMON, v)) step += (g_spu.prev_voice_out * int32_t(int16_t(pitch))) >> 15;
    if (step > 0x3FFF) step = 0x3FFF;
    voice.pitch_counter += uint32_t(step);
    const uint32_t n = voice.pitch_counter >> 12;
    voice.pitch_counter &= 0xFFF;
    decode.read_pos = static_cast<uint8_t>((decode.read_pos + n) & 31);
    decode.fill = static_cast<uint8_t>(decode.fill - n);
}

}  // namespace

int16_t spu_reference_voice_step(int v) {
    SpuVoice& voice = g_spu.voices[v];
    SpuSourceDecode& decode = g_spu.source_decode[v];
    if (decode.fill >= 11) {
        if (voice.bank == 0) spu_irq_test_block_address((voice.cur_addr - 2) & 0x7FFFF);
    } else {
        decode_four(v, voice, decode);
    }

    const int16_t sample =
        voice_bit(SPU_R_NON, v) ? static_cast<int16_t>(g_spu.noise_lfsr) : interpolate(voice, decode);
    if (g_spu.keyon_delay[v] != 0) {
        g_spu.keyon_delay[v] -= 1;
    } else {
        const uint16_t* regs = &g_spu.regs[v * 8];
        spu_reference_adsr_run(&voice, regs[SPU_V_ADSR_LO], regs[SPU_V_ADSR_HI]);
        advance_pitch(v, voice, decode);
    }
    const int16_t out = static_cast<int16_t>((int32_t(voice.env) * sample) >> 15);
    g_spu.prev_voice_out = out;
    voice.sample_idx = decode.read_pos;
    return out;
}

void spu_reference_key_off(uint32_t mask) {
    for (int v = 0; v < SPU_HW_VOICES; ++v) {
        SpuVoice& voice = g_spu.voices[v];
        if ((mask & (1u << v)) == 0 || voice.env_phase == SPU_PHASE_RELEASE) continue;
        if (!g_spu.keyoff_legacy && g_spu.keyon_delay[v] >= 3) continue;
        spu_event_voice(SPU_EV_KEYOFF, v, voice.cur_addr);
        voice.env_phase = SPU_PHASE_RELEASE;
        voice.env_counter = 0;
    }
}

void spu_reference_frame_end(uint16_t ctrl) {
    key_off(g_spu.pending_koff[0] | uint32_t(g_spu.pending_koff[1]) << 16);
    key_on(g_spu.pending_kon[0] | uint32_t(g_spu.pending_kon[1]) << 16);
    std::memset(g_spu.pending_koff, 0, sizeof g_spu.pending_koff);
    std::memset(g_spu.pending_kon, 0, sizeof g_spu.pending_kon);
    if ((ctrl & 0x8000) != 0) return;
    for (int v = 0; v < SPU_HW_VOICES; ++v) {
        g_spu.voices[v].env_phase = SPU_PHASE_RELEASE;
        g_spu.voices[v].env = 0;
    }
}
