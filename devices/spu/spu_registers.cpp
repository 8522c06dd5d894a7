// SPU registers: what guest writes do and what reads return, key on and key off, the data FIFO,
// DMA channel 4 and the IRQ address test.
#include <cstring>

#include "devices/audio/audio_trace.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_reference.h"
#include "devices/spu/spu_state.h"
#include "runtime/exceptions/interrupts.h"

namespace {

constexpr uint32_t kBase = 0x1F801C00u;

bool irq_armed() {
    const uint16_t ctrl = g_spu.regs[SPU_R_CTRL];
    return (ctrl & 0x8000) != 0 && (ctrl & 0x0040) != 0 && g_spu.irq_flag == 0;
}

void irq_fire(uint32_t unit) {
    const uint32_t address = unit * 8;
    g_spu.irq_flag = 1;
    psx_irq_raise(PSX_IRQ_SPU, address);
    spu_event_record(SPU_EV_IRQ, 0xFF, address, 0, 0, 0, 0, 0);
}

// Fixed volume written: the sweep takes it at once; a sweep word only restarts the counter. The
// reference model's sweeps read the register every frame instead.
void volume_write(SpuSweep* sweep, uint16_t value) {
    if (g_spu.reference_model) return;
    if ((value & 0x8000) == 0) sweep->level = static_cast<int16_t>(value * 2);
    sweep->counter = 0;
}

uint16_t status_read() {
    const uint16_t image = g_spu.regs[SPU_R_STAT];
    uint16_t v = image & 0x3F;
    v |= static_cast<uint16_t>(g_spu.irq_flag ? 0x40 : 0);
    if (g_spu.reference_model) {
        v |= static_cast<uint16_t>((image & 0x30) == 0x20 ? 0x80 : 0);
        v |= static_cast<uint16_t>((((g_spu.capture_pos - 2) & 0x3FF) >> 9 & 1) << 11);
        return v;
    }
    v |= static_cast<uint16_t>((image & 0x20) << 2);
    v |= static_cast<uint16_t>(((g_spu.capture_pos >> 9) & 1) << 11);
    return v;
}

void voice_write(int v, int reg, uint16_t value) {
    switch (reg) {
    case SPU_V_VOL_L:
    case SPU_V_VOL_R:
        volume_write(&g_spu.voice_sweep[v][reg], value);
        break;
    case SPU_V_ENV:
        if (g_spu.reference_model) g_spu.voices[v].env = static_cast<int16_t>(value);
        break;
    case SPU_V_REPEAT:
        g_spu.voices[v].repeat_addr = (value & 0xFFFEu) * 8;
        if (g_spu.reference_model) g_spu.source_decode[v].repeat_written = 1;
        break;
    default:
        break;
    }
}

uint16_t voice_read(int v, int reg) {
    const uint16_t stored = g_spu.regs[v * 8 + reg];
    switch (reg) {
    case SPU_V_VOL_L:
    case SPU_V_VOL_R:
        if (g_spu.reference_model) return stored;
        return (stored & 0x8000) != 0 ? static_cast<uint16_t>(g_spu.voice_sweep[v][reg].level) : stored;
    case SPU_V_ENV:
        return static_cast<uint16_t>(g_spu.voices[v].env);
    default:
        return stored;
    }
}

void fifo_write(uint16_t value) {
    spu_irq_test(g_spu.xfer_addr, 1);
    if (g_spu.xfer_addr + 1 < SPU_RAM_BYTES) {
        g_spu.spu_ram[g_spu.xfer_addr] = static_cast<uint8_t>(value);
        g_spu.spu_ram[g_spu.xfer_addr + 1] = static_cast<uint8_t>(value >> 8);
    }
    g_spu.xfer_addr = (g_spu.xfer_addr + 2) & 0x7FFFF;
}

void global_write(uint32_t offset, uint16_t value) {
    switch (offset) {
    case 0x180:
    case 0x182:
        volume_write(&g_spu.main_sweep[(offset >> 1) & 1], value);
        break;
    case 0x188:
        g_spu.kon[0] = value;
        if (g_spu.reference_model) {
            g_spu.pending_kon[0] = value;
        } else {
            key_on(value);
        }
        break;
    case 0x18A:
        g_spu.kon[1] = value;
        if (g_spu.reference_model) {
            g_spu.pending_kon[1] = value & 0xFF;
        } else {
            key_on(uint32_t(value) << 16);
        }
        break;
    case 0x18C:
        g_spu.koff[0] = value;
        if (g_spu.reference_model) {
            g_spu.pending_koff[0] = value;
        } else {
            key_off(value);
        }
        break;
    case 0x18E:
        g_spu.koff[1] = value;
        if (g_spu.reference_model) {
            g_spu.pending_koff[1] = value & 0xFF;
        } else {
            key_off(uint32_t(value) << 16);
        }
        break;
    case 0x1A2:
        g_spu.reverb_cur = uint32_t(value) * 8;
        break;
    case 0x1A4:
        spu_irq_test(g_spu.xfer_addr, 1);
        break;
    case 0x1A6:
        g_spu.xfer_addr = uint32_t(value) * 8;
        // Only the unit written counts, not the two bytes at the cursor.
        if (irq_armed() && g_spu.regs[SPU_R_IRQ_ADDR] == value) irq_fire(value);
        break;
    case 0x1A8:
        fifo_write(value);
        break;
    case 0x1AA:
        if ((value & 0x40) == 0) {
            g_spu.irq_flag = 0;  // acknowledged even while the SPU is disabled
        } else {
            spu_irq_test(g_spu.xfer_addr, 1);
        }
        break;
    default:
        break;
    }
}

uint16_t global_read(uint32_t offset) {
    const uint16_t stored = g_spu.regs[offset >> 1];
    switch (offset) {
    case 0x180:
    case 0x182:
        if (g_spu.reference_model) return stored;
        return (stored & 0x8000) != 0 ? static_cast<uint16_t>(g_spu.main_sweep[(offset >> 1) & 1].level) : stored;
    case 0x19C:
        return static_cast<uint16_t>(g_spu.endx);
    case 0x19E:
        return static_cast<uint16_t>(g_spu.endx >> 16);
    case 0x1AE:
        return status_read();
    case 0x1B8:
    case 0x1BA: {
        const int side = (offset >> 1) & 1;
        if (g_spu.reference_model) return static_cast<uint16_t>(g_spu.main_sweep[side].level);
        return static_cast<uint16_t>(spu_volume_now(g_spu.regs[SPU_R_MAIN_L + side], g_spu.main_sweep[side]));
    }
    default:
        return stored;
    }
}

void store_word_le(uint32_t a, uint32_t word) {
    for (int i = 0; i < 4; ++i) g_spu.spu_ram[a + i] = static_cast<uint8_t>(word >> (8 * i));
}

}  // namespace

void spu_irq_test(uint32_t a, uint32_t k) {
    if (!irq_armed()) return;
    const uint16_t target = g_spu.regs[SPU_R_IRQ_ADDR];
    for (uint32_t unit = a / 8; unit <= (a + k) / 8; ++unit) {
        if ((unit & 0xFFFF) == target) {
            irq_fire(unit);
            return;
        }
    }
}

void spu_irq_test_block_address(uint32_t c) {
    if (!irq_armed()) return;
    const uint32_t target = uint32_t(g_spu.regs[SPU_R_IRQ_ADDR]) * 8;
    if (target == c || target == (c & 0x7FFF0)) irq_fire(target / 8);
}

extern "C" uint16_t spu_read(uint32_t address) {
    spu_catch_up();
    const uint32_t offset = address - kBase;
    if (offset >= 0x400) return 0;
    if (offset >= 0x260) return 0;
    if (offset >= 0x200) {
        // Current volumes of the 24 voices: left at +0, right at +2.
        const int v = static_cast<int>((offset - 0x200) / 4);
        const int side = (offset >> 1) & 1;
        if (g_spu.reference_model) return static_cast<uint16_t>(g_spu.voice_sweep[v][side].level);
        return static_cast<uint16_t>(spu_volume_now(g_spu.regs[v * 8 + side], g_spu.voice_sweep[v][side]));
    }
    if (offset < 0x180) return voice_read(static_cast<int>(offset >> 4), static_cast<int>((offset >> 1) & 7));
    return global_read(offset & 0x1FE);
}

extern "C" void spu_write(uint32_t address, uint32_t value) {
    spu_catch_up();
    const uint32_t offset = address - kBase;
    if (offset >= 0x200) return;
    const uint16_t v16 = static_cast<uint16_t>(value);
    g_spu.regs[offset >> 1] = v16;
    audio_trace_event(AUDIO_EVENT_REG, address, v16);
    if (offset < 0x180) {
        voice_write(static_cast<int>(offset >> 4), static_cast<int>((offset >> 1) & 7), v16);
    } else {
        global_write(offset & 0x1FE, v16);
    }
}

extern "C" uint16_t spu_ctrl_read(void) { return g_spu.regs[SPU_R_CTRL]; }

extern "C" void key_on(uint32_t mask) {
    for (int v = 0; v < SPU_HW_VOICES; ++v) {
        if ((mask & (1u << v)) == 0) continue;
        SpuVoice& voice = g_spu.voices[v];
        const uint32_t bank = voice.next_bank;
        std::memset(&voice, 0, sizeof voice);
        voice.active = 1;
        voice.cur_addr = (g_spu.regs[v * 8 + SPU_V_START] & 0xFFFEu) * 8;
        voice.repeat_addr = (g_spu.regs[v * 8 + SPU_V_REPEAT] & 0xFFFEu) * 8;
        voice.bank = bank;
        voice.sample_idx = 28;
        voice.env_phase = SPU_PHASE_ATTACK;
        if (g_spu.reference_model) {
            SpuSourceDecode& decode = g_spu.source_decode[v];
            decode.read_pos = 0;
            decode.write_pos = 0;
            decode.fill = 0;
            decode.repeat_written = 0;
            g_spu.keyon_delay[v] = 4;
        }
        g_spu.key_on_count += 1;
        g_spu.endx &= ~(1u << v);
        spu_event_voice(SPU_EV_KEYON, v, voice.cur_addr);
    }
}

extern "C" void key_off(uint32_t mask) {
    if (g_spu.reference_model) {
        spu_reference_key_off(mask);
        return;
    }
    for (int v = 0; v < SPU_HW_VOICES; ++v) {
        SpuVoice& voice = g_spu.voices[v];
        if ((mask & (1u << v)) == 0 || voice.active == 0) continue;
        spu_event_voice(SPU_EV_KEYOFF, v, voice.cur_addr);
        voice.env_phase = SPU_PHASE_RELEASE;
        voice.env_counter = 0;
    }
}

extern "C" void spu_dma_write(uint32_t word) {
    spu_catch_up();
    spu_irq_test(g_spu.xfer_addr, 3);
    if (g_spu.xfer_addr + 3 < SPU_RAM_BYTES) store_word_le(g_spu.xfer_addr, word);
    g_spu.xfer_addr = (g_spu.xfer_addr + 4) & 0x7FFFF;
}

extern "C" uint32_t spu_dma_read(void) {
    spu_catch_up();
    spu_irq_test(g_spu.xfer_addr, 3);
    uint32_t word = 0;
    if (g_spu.xfer_addr + 3 < SPU_RAM_BYTES) {
        for (int i = 0; i < 4; ++i) word |= uint32_t(g_spu.spu_ram[g_spu.xfer_addr + i]) << (8 * i);
    }
    g_spu.xfer_addr = (g_spu.xfer_addr + 4) & 0x7FFFF;
    return word;
}

extern "C" int spu_dma_ready(void) { return 1; }

extern "C" uint8_t* spu_get_ram(void) { return g_spu.spu_ram; }
