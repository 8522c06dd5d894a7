// Mod sample banks and private voices.
#include "devices/spu/spu_banks.h"

#include <cstdlib>
#include <cstring>

#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_state.h"

namespace {

bool bank_filled(uint32_t bank) { return bank >= 1 && bank < SPU_BANK_SLOTS && g_spu.banks[bank].data != nullptr; }

void load_volume(SpuSweep* sweep, uint16_t word) {
    if ((word & 0x8000) == 0) sweep->level = static_cast<int16_t>(word * 2);
    sweep->counter = 0;
}

}  // namespace

void spu_banks_reset(void) {
    for (uint32_t b = 1; b < SPU_BANK_SLOTS; ++b) {
        std::free(g_spu.banks[b].data);
        g_spu.banks[b] = SpuSampleBank{};
    }
    g_spu.bank_epoch += 1;
    if (g_spu.bank_epoch == 0 || g_spu.bank_epoch == 0xFFFFFFFFu) g_spu.bank_epoch = 1;
}

const uint8_t* spu_bank_block(uint32_t bank, uint32_t a) {
    if (!bank_filled(bank) || a > g_spu.banks[bank].size - 16) return nullptr;
    return g_spu.banks[bank].data + a;
}

uint8_t spu_bank_byte(uint32_t bank, uint32_t a) {
    if (bank_filled(bank) && a < g_spu.banks[bank].size) return g_spu.banks[bank].data[a];
    return (a & 0xF) == 1 ? 1 : 0;
}

extern "C" int spu_register_sample_bank(uint32_t bank, const void* data, uint32_t length) {
    if (bank < 1 || bank >= SPU_BANK_SLOTS || data == nullptr) return 0;
    if (length < 1 || length > SPU_RAM_BYTES || length % 16 != 0) return 0;
    SpuSampleBank& slot = g_spu.banks[bank];
    if (slot.data != nullptr) return slot.size == length && std::memcmp(slot.data, data, length) == 0 ? 1 : 0;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(length));
    if (copy == nullptr) return 0;
    std::memcpy(copy, data, length);
    slot.data = copy;
    slot.size = length;
    return 1;
}

extern "C" uint32_t spu_sample_bank_epoch(void) { return g_spu.bank_epoch; }

extern "C" int spu_bind_next_voice_bank(uint32_t voice, uint32_t bank) {
    if (voice >= SPU_HW_VOICES || bank >= SPU_BANK_SLOTS) return 0;
    if (bank != 0 && !bank_filled(bank)) return 0;
    g_spu.voices[voice].next_bank = bank;
    return 1;
}

extern "C" int spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t* regs, uint32_t flags) {
    if (voice >= SPU_HW_VOICES || regs == nullptr || flags > 3 || !bank_filled(bank)) return 0;
    g_spu.private_in_use = 1;
    std::memcpy(g_spu.private_regs[voice], regs, sizeof g_spu.private_regs[voice]);
    g_spu.private_flags[voice] = static_cast<uint8_t>(flags);
    const int v = SPU_HW_VOICES + static_cast<int>(voice);
    SpuVoice& record = g_spu.voices[v];
    std::memset(&record, 0, sizeof record);
    record.active = 1;
    record.cur_addr = (regs[SPU_V_START] & 0xFFFEu) * 8;
    record.repeat_addr = (regs[SPU_V_REPEAT] & 0xFFFEu) * 8;
    record.bank = bank;
    record.sample_idx = 28;
    record.env_phase = SPU_PHASE_ATTACK;
    load_volume(&g_spu.voice_sweep[v][0], regs[SPU_V_VOL_L]);
    load_volume(&g_spu.voice_sweep[v][1], regs[SPU_V_VOL_R]);
    g_spu.key_on_count += 1;
    spu_event_voice(SPU_EV_KEYON, v, record.cur_addr);
    return 1;
}

extern "C" void spu_private_voice_stop(uint32_t mask) {
    for (int s = 0; s < SPU_HW_VOICES; ++s) {
        SpuVoice& voice = g_spu.voices[SPU_HW_VOICES + s];
        if ((mask & (1u << s)) == 0 || voice.active == 0) continue;
        spu_event_voice(SPU_EV_KEYOFF, SPU_HW_VOICES + s, voice.cur_addr);
        voice.env_phase = SPU_PHASE_RELEASE;
        voice.env_counter = 0;
    }
}

extern "C" int spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right) {
    if (voice >= SPU_HW_VOICES) return 0;
    g_spu.private_regs[voice][SPU_V_VOL_L] = left;
    g_spu.private_regs[voice][SPU_V_VOL_R] = right;
    load_volume(&g_spu.voice_sweep[SPU_HW_VOICES + voice][0], left);
    load_volume(&g_spu.voice_sweep[SPU_HW_VOICES + voice][1], right);
    return 1;
}

extern "C" uint32_t spu_private_voice_active(void) {
    uint32_t mask = 0;
    for (int s = 0; s < SPU_HW_VOICES; ++s) {
        if (g_spu.voices[SPU_HW_VOICES + s].active != 0) mask |= 1u << s;
    }
    return mask;
}
