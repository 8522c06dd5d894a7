// The MDEC's reference timing model: command intake through a 32-word FIFO, decoding paced by the
// cycles the DMA controller grants, fixed block costs, and pixels out one 8x8 block at a time; the
// block decoding and the savestate tail live beside it (mdec_source_decode.cpp, mdec_source_snapshot.cpp).

#include "devices/mdec/mdec_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/mdec/mdec.h"
#include "devices/mdec/mdec_state.h"

enum { OP_DECODE = 1, OP_QUANT_TABLES = 2, OP_SCALE_TABLE = 3 };
enum { PHASE_FETCH = 0, PHASE_SET_UP = 1, PHASE_TAKE = 2, PHASE_WAIT = 3, PHASE_MOVE_OUT = 4 };

static const uint16_t kEndCode = 0xFE00;  // ends a block; padding between blocks
static const uint16_t kNoWords = 0xFFFF;
static const uint32_t kGrantLimit = 1000000;

static MdecSourceState s_src = {};
static bool s_active = false;

MdecSourceState* mdec_source_state(void) { return &s_src; }

extern "C" int mdec_source_active(void) { return s_active ? 1 : 0; }

int mdec_source_select(const char* model) {
    struct Model {
        const char* name;
        int32_t block_cost;
    };
    static const Model kModels[] = {{"octoshock-2.3", 474},   {"nymashock-1.29.0", 512}, {"nymashock-1.32.1", 512},
                                    {"octoshock-2.4.2", 512}, {"octoshock-2.6.2", 512}};
    for (const Model& m : kModels) {
        if (std::strcmp(model, m.name) != 0) continue;
        s_src = MdecSourceState{};
        s_src.block_cost = m.block_cost;
        MdecState* s = mdec_state();
        std::memset(s->luma_table, 0, sizeof s->luma_table);
        std::memset(s->chroma_table, 0, sizeof s->chroma_table);
        std::memset(s->idct_matrix, 0, sizeof s->idct_matrix);
        s_active = true;
        return 1;
    }
    return 0;
}

void mdec_source_off(void) {
    s_src = MdecSourceState{};
    s_active = false;
}

// ---- FIFOs. ----

static uint32_t pop_input(void) {
    const uint32_t w = s_src.input_fifo[s_src.input_read];
    s_src.input_read = (s_src.input_read + 1) & 31;
    --s_src.input_count;
    return w;
}

static void push_input(uint32_t word) {
    if (s_src.input_count >= 32) return;  // a full FIFO drops the word
    s_src.input_fifo[(s_src.input_read + s_src.input_count) & 31] = word;
    ++s_src.input_count;
}

static uint32_t pop_output(void) {
    if (s_src.output_count == 0) return 0;
    const uint32_t w = s_src.output_fifo[s_src.output_read];
    s_src.output_read = (s_src.output_read + 1) & 31;
    --s_src.output_count;
    return w;
}

// ---- Tables. ----

// One parameter word of a table upload: four quantisation bytes (operation 2) or two scale-table
// halfwords (operation 3), kept as received.
static void source_table_word(uint32_t w) {
    MdecState* s = mdec_state();
    if ((s_src.command >> 29) == OP_QUANT_TABLES) {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t o = (s_src.table_write_offset + i) & 127;
            uint8_t* table = (o & 64) != 0 ? s->chroma_table : s->luma_table;
            table[o & 63] = static_cast<uint8_t>(w >> (8 * i));
        }
        s_src.table_write_offset = (s_src.table_write_offset + 4) & 127;
        return;
    }
    s->idct_matrix[s_src.matrix_write_offset & 63] = static_cast<int16_t>(w);
    s->idct_matrix[(s_src.matrix_write_offset + 1) & 63] = static_cast<int16_t>(w >> 16);
    s_src.matrix_write_offset = (s_src.matrix_write_offset + 2) & 63;
}

// ---- The phases. ----

static void complete_block(void) {
    s_src.coefficient_position = 0;
    const uint32_t words =
        source_decode_block(s_src.command, s_src.block_index, s_src.run_length, s_src.buffered_halfwords, s_src.pixels);
    if (words > 48) {
        s_src.failed = 1;
        return;
    }
    s_src.buffered_halfwords = 0;
    if (s_src.block_index >= 2) s_src.pixel_words_ready = words;
    if ((s_src.command >> 28) & 1) {
        s_src.block_index = (s_src.block_index + 1) % 6;
    } else {
        s_src.block_index = 2;
    }
}

// Collects one halfword of the run-length stream; returns 1 when it completed a block.
static int collect(uint16_t h) {
    if (s_src.coefficient_position == 0 && h == kEndCode) return 0;  // padding between blocks
    if (s_src.buffered_halfwords >= 64) {
        s_src.failed = 1;
        return 0;
    }
    s_src.run_length[s_src.buffered_halfwords++] = h;
    if (s_src.coefficient_position == 0) {
        s_src.coefficient_position = 1;
        return 0;
    }
    if (h != kEndCode) {
        s_src.coefficient_position += (h >> 10) + 1u;
        if (s_src.coefficient_position < 64) return 0;
    }
    complete_block();
    return 1;
}

static bool fetch(void) {
    if (s_src.input_count == 0) {
        s_src.command_active = 0;
        return false;
    }
    s_src.command = pop_input();
    s_src.command_active = 1;
    s_src.phase = PHASE_SET_UP;
    s_src.clock_balance -= 1;
    return true;
}

static void set_up(void) {
    const uint32_t command = s_src.command;
    switch (command >> 29) {
    case OP_DECODE: {
        s_src.output_read = s_src.output_count = 0;
        s_src.coefficient_position = s_src.buffered_halfwords = s_src.pixel_words_ready = 0;
        s_src.row_counter = 0;
        s_src.block_index = (command >> 28) & 1 ? 0 : 2;
        const uint32_t depth = (command >> 27) & 3;
        s_src.words_per_row = s_src.row_countdown = depth == 2 ? 6 : (depth == 3 ? 4 : 0);
        s_src.remaining_words = static_cast<uint16_t>((command & 0xFFFF) - 1);
        s_src.phase = PHASE_TAKE;
        break;
    }
    case OP_QUANT_TABLES:
        s_src.table_write_offset = 0;
        s_src.remaining_words = (command & 1) ? 31 : 15;
        s_src.phase = PHASE_TAKE;
        break;
    case OP_SCALE_TABLE:
        s_src.matrix_write_offset = 0;
        s_src.remaining_words = 31;
        s_src.phase = PHASE_TAKE;
        break;
    default:
        s_src.remaining_words = static_cast<uint16_t>(command & 0xFFFF);
        s_src.phase = PHASE_FETCH;
        break;
    }
}

static bool take_parameter(void) {
    if (s_src.input_count == 0) return false;
    const uint32_t w = pop_input();
    --s_src.remaining_words;
    if ((s_src.command >> 29) != OP_DECODE) {
        source_table_word(w);
        if (s_src.remaining_words == kNoWords) s_src.phase = PHASE_FETCH;
        return true;
    }
    s_src.pixel_words_ready = 0;
    int completed = collect(static_cast<uint16_t>(w));  // the low halfword first
    if (!s_src.failed) completed += collect(static_cast<uint16_t>(w >> 16));
    if (s_src.failed) return false;
    s_src.clock_balance -= completed * s_src.block_cost;
    s_src.phase = PHASE_WAIT;
    return true;
}

static bool move_out(void) {
    while (s_src.pixel_read_offset < s_src.pixel_words_ready && s_src.output_count < 32) {
        s_src.output_fifo[(s_src.output_read + s_src.output_count) & 31] = s_src.pixels[s_src.pixel_read_offset++];
        ++s_src.output_count;
    }
    if (s_src.pixel_read_offset < s_src.pixel_words_ready) return false;
    s_src.phase = s_src.remaining_words != kNoWords ? PHASE_TAKE : PHASE_FETCH;
    return true;
}

static void run(uint32_t cycles) {
    if (s_src.failed) return;
    if (cycles > kGrantLimit) {
        s_src.failed = 1;
        return;
    }
    const int64_t balance = int64_t(s_src.clock_balance) + cycles;
    s_src.clock_balance = static_cast<int32_t>(balance < MDEC_SOURCE_BALANCE_LIMIT ? balance : MDEC_SOURCE_BALANCE_LIMIT);
    for (;;) {
        bool more = false;
        if (s_src.clock_balance < 1) {
            switch (s_src.phase) {
            case PHASE_FETCH: more = fetch(); break;
            case PHASE_TAKE: more = take_parameter(); break;
            case PHASE_MOVE_OUT: more = move_out(); break;
            default: break;
            }
        } else {
            switch (s_src.phase) {
            case PHASE_FETCH: more = fetch(); break;
            case PHASE_SET_UP:
                set_up();
                more = true;
                break;
            case PHASE_TAKE: more = take_parameter(); break;
            case PHASE_WAIT:
                s_src.pixel_read_offset = 0;
                s_src.phase = PHASE_MOVE_OUT;
                more = true;
                break;
            default: more = move_out(); break;
            }
        }
        if (!more) return;
    }
}

// A case outside the model ends the process at the next checked entry point.
static void check_failed(void) {
    if (!s_src.failed) return;
    std::fputs("[mdec-source] unqualified operation or decode\n", stderr);
    std::fflush(stderr);
    std::exit(2);
}

// ---- Entry points. ----

// Control bit 31: the FIFOs, the phase and the command state start over; the row bookkeeping, the
// pixel read offset, the tables and the chroma blocks are kept.
static void reset(void) {
    MdecSourceState& s = s_src;
    s.remaining_words = 0;
    s.clock_balance = 0;
    s.table_write_offset = s.matrix_write_offset = 0;
    s.failed = 0;
    s.input_read = s.input_count = s.output_read = s.output_count = 0;
    s.command = s.phase = s.command_active = 0;
    s.coefficient_position = s.buffered_halfwords = s.block_index = s.pixel_words_ready = 0;
}

static uint32_t status_word(void) {
    uint32_t status = s_src.remaining_words;
    status |= ((s_src.command >> 25) & 0xF) << 23;
    if (s_src.output_count == 32 && (s_src.control & (1u << 29)) != 0) status |= 1u << 27;
    if (mdec_source_dma_write_ready()) status |= 1u << 28;
    if (s_src.command_active) status |= 1u << 29;
    if (s_src.input_count == 32) status |= 1u << 30;
    if (s_src.output_count == 0) status |= 1u << 31;
    return status;
}

static bool is_port1(uint32_t address) { return (address & 4) != 0; }

uint32_t mdec_source_read(uint32_t address) { return is_port1(address) ? status_word() : pop_output(); }

void mdec_source_write(uint32_t address, uint32_t value) {
    if (!is_port1(address)) {
        push_input(value);
        if (!s_src.command_active && s_src.clock_balance <= 0) s_src.clock_balance = 1;
        run(0);
        check_failed();
        return;
    }
    s_src.control = value & 0x7FFFFFFFu;
    if (value & 0x80000000u) {
        reset();
        return;
    }
    check_failed();
}

int mdec_source_dma_write_ready(void) {
    return s_src.input_count == 0 && s_src.command_active && (s_src.control & (1u << 30)) != 0 &&
                   s_src.remaining_words != kNoWords
               ? 1
               : 0;
}

int mdec_source_dma_read_ready(void) {
    return (s_src.control & (1u << 29)) != 0 && s_src.output_count == 32 ? 1 : 0;
}

void mdec_source_dma_write_word(uint32_t word) {
    push_input(word);
    run(0);
    check_failed();
}

uint32_t mdec_source_dma_write_words(const uint32_t* words, uint32_t count) {
    uint32_t taken = 0;
    while (taken < count && s_src.input_count < 32) {
        push_input(words[taken++]);
        run(0);
    }
    check_failed();
    return taken;
}

extern "C" uint32_t mdec_source_dma_read(uint32_t* adjustment) {
    uint32_t offset = 0, word = 0;
    if (s_src.output_count != 0) {
        word = pop_output();
        const uint32_t r = s_src.row_counter, per_row = s_src.words_per_row;
        offset = (r & 8) == 0 ? (r & 7) * per_row : static_cast<uint32_t>((int32_t(r & 7) - 7) * int32_t(per_row));
        if (--s_src.row_countdown == 0) {
            s_src.row_countdown = s_src.words_per_row;
            ++s_src.row_counter;
        }
    }
    if (adjustment != nullptr) *adjustment = offset;
    run(0);
    check_failed();
    return word;
}

uint32_t mdec_source_dma_read_words(uint32_t* dest, uint32_t count) {
    uint32_t n = 0;
    while (n < count && s_src.output_count != 0) dest[n++] = mdec_source_dma_read(nullptr);
    return n;
}

extern "C" void mdec_source_advance(uint32_t cycles) {
    if (!s_active) return;
    run(cycles);
    check_failed();
}
