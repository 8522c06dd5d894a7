// MDEC ports: command and parameter intake, status and control, output reads, DMA channels 0 and 1;
// every entry point forwards to the reference timing model while it is selected.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/mdec/mdec.h"
#include "devices/mdec/mdec_activity.h"
#include "devices/mdec/mdec_source.h"
#include "devices/mdec/mdec_state.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/env_switch.h"

enum { OP_DECODE = 1, OP_QUANT_TABLES = 2, OP_SCALE_TABLE = 3 };

static MdecState s_mdec = {};

MdecState* mdec_state(void) { return &s_mdec; }

static void power_on(void) {
    std::free(s_mdec.input);
    std::free(s_mdec.output);
    s_mdec = MdecState{};
    std::memset(s_mdec.luma_table, 1, sizeof s_mdec.luma_table);
    std::memset(s_mdec.chroma_table, 1, sizeof s_mdec.chroma_table);
    s_mdec.output_depth = 3;
    s_mdec.current_block = 4;
}

// PSX_MDEC_SOURCE_MODEL selects the reference timing model; unset or empty keeps the default decoder.
static void select_source_model(void) {
    const char* model = env_switch_text("PSX_MDEC_SOURCE_MODEL");
    if (model == nullptr || model[0] == '\0' || mdec_source_select(model)) return;
    std::fputs("[mdec-source] unknown model\n", stderr);
    std::exit(2);
}

extern "C" void mdec_init(void) {
    power_on();
    mdec_activity_reset();
    mdec_source_off();
    select_source_model();
    mdec_register_runtime_hooks();
}

extern "C" void mdec_reset_for_test(void) {
    power_on();
    mdec_activity_reset();
    mdec_source_off();
}

static bool output_pending(void) { return s_mdec.output_pos < s_mdec.output_size; }

static bool needs_parameters(void) { return s_mdec.busy && s_mdec.input_count < s_mdec.expected_halfwords; }

static void end_command(void) {
    s_mdec.expected_halfwords = 0;
    s_mdec.input_count = 0;
    s_mdec.busy = 0;
    s_mdec.input_full = 0;
}

// Runs the command whose parameters are complete.
static void execute_command(void) {
    MdecState& s = s_mdec;
    const uint16_t* in = s.input;
    switch (s.command >> 29) {
    case OP_DECODE:
        mdec_activity_note_decode();
        s.output_size = s.output_pos = 0;  // unread output of an earlier decode is discarded
        s.progress.decode_macroblocks = s.progress.decode_blocks = 0;
        s.progress.decode_stop_reason = s.progress.decode_input_pos = 0;
        s.progress.dma_out_words = s.progress.dma_read_underflows = 0;
        s.progress.decode_input_end = s.input_count;
        mdec_decode_command(&s);
        if (s.output_depth >= 2) mdec_activity_note_colour();
        break;
    case OP_QUANT_TABLES:
        for (int j = 0; j < 64; ++j) s.luma_table[j] = static_cast<uint8_t>(in[j / 2] >> (8 * (j & 1)));
        if (s.command & 1) {
            for (int j = 0; j < 64; ++j) s.chroma_table[j] = static_cast<uint8_t>(in[32 + j / 2] >> (8 * (j & 1)));
        } else {
            std::memcpy(s.chroma_table, s.luma_table, sizeof s.chroma_table);
        }
        break;
    case OP_SCALE_TABLE:
        for (int j = 0; j < 64; ++j) s.idct_matrix[(j & 7) * 8 + j / 8] = static_cast<int16_t>(static_cast<int16_t>(in[j]) >> 3);
        break;
    default:
        break;
    }
    end_command();
}

// Room for `halfwords` parameters; false when the buffer cannot grow.
static bool reserve_input(uint32_t halfwords) {
    if (halfwords <= s_mdec.input_capacity) return true;
    uint32_t capacity = s_mdec.input_capacity != 0 ? s_mdec.input_capacity : 256;
    while (capacity < halfwords) capacity *= 2;
    void* grown = std::realloc(s_mdec.input, size_t(capacity) * sizeof(uint16_t));
    if (grown == nullptr) return false;
    s_mdec.input = static_cast<uint16_t*>(grown);
    s_mdec.input_capacity = capacity;
    return true;
}

static void start_command(uint32_t word) {
    MdecState& s = s_mdec;
    s.command = word;
    s.count_cleared = 0;
    s.output_bit15 = (word >> 25) & 1;
    s.output_signed = (word >> 26) & 1;
    s.output_depth = (word >> 27) & 3;
    s.current_block = 4;
    s.busy = 1;
    s.input_full = 0;
    s.input_count = 0;
    switch (word >> 29) {
    case OP_DECODE:
        s.expected_halfwords = (word & 0xFFFF) * 2;
        break;
    case OP_QUANT_TABLES:
        s.expected_halfwords = (word & 1) ? 64 : 32;
        break;
    case OP_SCALE_TABLE:
        s.expected_halfwords = 64;
        break;
    default:
        s.expected_halfwords = 0;
        break;
    }
    // An empty decode and the operations without meaning end at once.
    if (s.expected_halfwords == 0 || !reserve_input(s.expected_halfwords)) end_command();
}

// A word on port 0 or channel 0: the next parameter of a busy command, else a command word.
static void write_data(uint32_t word) {
    MdecState& s = s_mdec;
    if (needs_parameters()) {
        s.input[s.input_count++] = static_cast<uint16_t>(word);
        if (s.input_count < s.expected_halfwords) s.input[s.input_count++] = static_cast<uint16_t>(word >> 16);
        if (s.input_count >= s.expected_halfwords) execute_command();
        return;
    }
    start_command(word);
}

static uint32_t status_word(void) {
    const MdecState& s = s_mdec;
    uint32_t missing = s.count_cleared != 0 ? 0 : 0xFFFF;
    if (s.busy && s.input_count < s.expected_halfwords) missing = (s.expected_halfwords - s.input_count + 1) / 2 - 1;
    const bool pending = output_pending();
    const uint32_t held = pending ? s.output_size - s.output_pos : 0;
    uint32_t status = (missing & 0xFFFF) | uint32_t(s.current_block & 7) << 16;
    status |= uint32_t(s.output_bit15 & 1) << 23 | uint32_t(s.output_signed & 1) << 24 | uint32_t(s.output_depth & 3) << 25;
    if (s.enable_dma_out && pending) status |= 1u << 27;
    if (s.enable_dma_in && (!s.busy || s.input_count < s.expected_halfwords)) status |= 1u << 28;
    if (s.busy || held > 128) status |= 1u << 29;
    if (pending || (s.busy && s.input_count >= s.expected_halfwords)) status |= 1u << 30;
    if (!pending) status |= 1u << 31;
    return status;
}

// Control (port 1): bit 31 resets everything but the buffers, tables, decode count and time stamp.
// As on the console, the status then reads 0x80040000: output flags and depth 0, the parameter
// counter 0 until the next command loads it.
static void write_control(uint32_t value) {
    MdecState& s = s_mdec;
    if (value & 0x80000000u) {
        s.command = s.expected_halfwords = s.input_count = 0;
        s.output_size = s.output_pos = 0;
        s.output_bit15 = s.output_signed = 0;
        s.output_depth = 0;
        s.count_cleared = 1;
        s.current_block = 4;
        s.busy = s.input_full = 0;
        s.progress = MdecProgress{};
    }
    s.enable_dma_in = (value >> 30) & 1;
    s.enable_dma_out = (value >> 29) & 1;
}

static bool is_port0(uint32_t address) { return (address & 7) == 0; }

extern "C" uint32_t mdec_read(uint32_t address) {
    if (mdec_source_active()) return mdec_source_read(address);
    if (is_port0(address)) return mdec_dma_read_word();
    s_mdec.progress.last_status = status_word();
    return s_mdec.progress.last_status;
}

extern "C" void mdec_write(uint32_t address, uint32_t value) {
    if (mdec_source_active()) {
        mdec_source_write(address, value);
        return;
    }
    if (is_port0(address)) {
        write_data(value);
    } else {
        write_control(value);
    }
}

extern "C" int mdec_dma_write_ready(void) {
    if (mdec_source_active()) return mdec_source_dma_write_ready();
    return !output_pending() && (!s_mdec.busy || s_mdec.input_count < s_mdec.expected_halfwords) ? 1 : 0;
}

extern "C" int mdec_dma_read_ready(void) {
    if (mdec_source_active()) return mdec_source_dma_read_ready();
    return output_pending() ? 1 : 0;
}

extern "C" void mdec_dma_write_word(uint32_t word) {
    if (mdec_source_active()) {
        mdec_source_dma_write_word(word);
        return;
    }
    write_data(word);
}

extern "C" uint32_t mdec_dma_write_words(const uint32_t* words, uint32_t count) {
    if (mdec_source_active()) return mdec_source_dma_write_words(words, count);
    MdecState& s = s_mdec;
    uint32_t taken = 0;
    while (taken < count && mdec_dma_write_ready()) {
        if (!needs_parameters()) {
            write_data(words[taken++]);
            continue;
        }
        const uint32_t wanted = (s.expected_halfwords - s.input_count + 1) / 2;
        const uint32_t n = wanted < count - taken ? wanted : count - taken;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t word = words[taken + i];
            s.input[s.input_count++] = static_cast<uint16_t>(word);
            if (s.input_count < s.expected_halfwords) s.input[s.input_count++] = static_cast<uint16_t>(word >> 16);
        }
        taken += n;
        if (s.input_count >= s.expected_halfwords) execute_command();
    }
    return taken;
}

extern "C" uint32_t mdec_dma_read_word(void) {
    if (mdec_source_active()) return mdec_source_dma_read(nullptr);
    MdecState& s = s_mdec;
    uint32_t word = 0;
    const bool underflow = !output_pending();
    if (!underflow) {
        const uint32_t left = s.output_size - s.output_pos;
        const uint32_t n = left < 4 ? left : 4;
        for (uint32_t i = 0; i < n; ++i) word |= uint32_t(s.output[s.output_pos + i]) << (8 * i);
        s.output_pos += n;
    }
    ++s.progress.dma_out_words;
    if (underflow) ++s.progress.dma_read_underflows;
    if (s.output_pos >= s.output_size) s.output_pos = s.output_size = 0;  // empty; memory kept
    return word;
}

extern "C" uint32_t mdec_dma_read_words(uint32_t* dest, uint32_t count) {
    if (mdec_source_active()) return mdec_source_dma_read_words(dest, count);
    uint32_t n = 0;
    while (n < count && output_pending()) dest[n++] = mdec_dma_read_word();
    return n;
}

extern "C" void mdec_register_runtime_hooks(void) {
    static const PsxMdecHooks hooks = {mdec_read, mdec_write};
    psx_devices_register_mdec(&hooks);
    static const PsxDmaMdecPort dma_port = {
        mdec_dma_write_ready,    mdec_dma_read_ready,     mdec_dma_write_word,      mdec_dma_write_words,
        mdec_dma_read_word,      mdec_debug_dma_in_start, mdec_debug_dma_in_end,    mdec_debug_dma_out_start,
        mdec_debug_dma_out_end,
    };
    dma_register_mdec_port(&dma_port);
    static const PsxDmaMdecSourcePort source_port = {mdec_source_active, mdec_source_advance, mdec_source_dma_read};
    dma_register_mdec_source_port(&source_port);
}
