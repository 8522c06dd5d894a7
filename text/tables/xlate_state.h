// The process-wide translation state: tables loaded from translations/*.toml, the capture table
// and the counters of the dispatch hook.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct TableEntry {
    std::string text;
    int32_t term = 1;  // 0 none, 1 one NUL byte, 2 0xFF 0xFF
};

struct GlyphLabel {
    uint32_t addr = 0;
    uint32_t width = 0;
    std::vector<uint8_t> src;
    std::string text;
    bool written = false;
};

struct VramPatch {
    int32_t x = -1, y = -1, w = 0, h = 0;
    std::vector<uint16_t> src;
    std::vector<uint16_t> dst;
    uint64_t applied = 0;
};

struct MsgInplace {
    uint32_t addr = 0;
    std::vector<uint8_t> src;
    std::string text;
    uint32_t term = 1;
    bool written = false;
};

struct NulSep {
    uint32_t addr = 0;
    bool written = false;
};

struct CapRec {
    std::array<uint8_t, 96> head{};
    uint8_t held = 0;
    uint16_t len = 0;
    uint32_t addr = 0;
    uint32_t pc = 0;
    uint32_t ra = 0;
    uint64_t count = 0;
    int32_t term = 1;
    bool known = false;
};

struct XlateState {
    std::atomic<bool> capture{false};
    std::atomic<bool> apply{false};
    std::string lang = "en";
    std::string folder;
    std::unordered_map<uint64_t, TableEntry> entries;
    std::vector<GlyphLabel> glyph_labels;
    std::vector<VramPatch> vram_patches;
    std::vector<MsgInplace> inplace;
    std::vector<NulSep> seps;
    std::atomic<int32_t> glyph_pending{0};
    std::atomic<int32_t> inplace_pending{0};
    std::atomic<int32_t> sep_pending{0};
    std::atomic<int32_t> vram_patch_count{0};
    std::unordered_map<uint64_t, CapRec> captures;
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> hits{0};
    std::array<std::atomic<uint32_t>, 32> ring{};
    std::atomic<uint32_t> ring_cursor{0};
    // PSX_XLATE_ALLOW_NUL and PSX_XLATE_LE, read on first use: -1 not yet read, 0 off, 1 on.
    std::atomic<int> allow_nul{-1};
    std::atomic<int> little_endian{-1};
};

constexpr size_t kXlateMaxCaptures = 60000;

// The one translation state of the process.
XlateState& xlate_state();
// Guards every table and string of the state.
extern std::mutex g_mtx;

// The 64-bit text key of Shift-JIS bytes (without their terminator).
uint64_t text_key(const uint8_t* bytes, size_t length);

// Empties the tables and reloads them from the translations folder; the caller holds g_mtx.
// A file that cannot be read, is not TOML or holds an element that is not a table is skipped
// whole with one line on standard error naming it; the other files still load.
void load_tables_locked();

// Bytes of strict hexadecimal text: pairs of digits, an odd final digit ignored; any other
// character makes the result empty.
std::vector<uint8_t> xlate_hex_bytes(const std::string& text);
// Little-endian halfwords of hexadecimal text; empty unless the bytes are non-empty and even.
std::vector<uint16_t> xlate_hex_halfwords(const std::string& text);

// Puts the state back to its start (switches off, language "en", no folder, no tables, no
// captures, counters 0). Tests start each case from there through it.
void xlate_state_reset();

extern "C" {
void text_xlate_init(const char* base, const char* lang);
void text_xlate_set_language(const char* lang);
}
