// Argument-register scan: strings passed to guest functions are captured for new tables and, when
// the entry table translates them, redirected to a translated copy below the stack pointer.
#include "text/capture/xlate_capture.h"

#include <algorithm>
#include <string>

#include "runtime/bios/kernel_bless.h"
#include "runtime/env_switch.h"
#include "runtime/memory/memory.h"
#include "text/dispatch/fullwidth.h"
#include "text/dispatch/xlate_dispatch.h"
#include "text/tables/xlate_state.h"

namespace {

constexpr uint32_t kRamEnd = 0x800000u;
// The lowest stack pointer, and copy address, that leaves the kernel's area alone.
constexpr uint32_t kStackGuard = 0x80001000u;

inline bool lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

inline uint32_t ram_index(uint32_t address) { return (address & 0x1FFFFFFFu) & g_psx_ram_mask; }
inline uint8_t ram_byte(const uint8_t* ram, uint32_t address) {
    return xlate_in_ram(address) ? ram[ram_index(address)] : 0;
}

// PSX_XLATE_ALLOW_NUL and PSX_XLATE_LE, read once.
bool switch_once(std::atomic<int>& cached, const char* name) {
    if (cached.load(std::memory_order_relaxed) < 0) cached = env_switch_starts(name, '1') ? 1 : 0;
    return cached.load(std::memory_order_relaxed) != 0;
}

struct Scanned {
    uint8_t bytes[512];
    uint32_t length = 0;
    int32_t term = 1;
};

// Scans the string at v; false when it is too long or looks like no string.
bool scan_string(const uint8_t* ram, uint32_t v, Scanned& out) {
    uint32_t printable = 0, doubles = 0, i = 0;
    for (;;) {
        const uint32_t a = v + i;
        if ((a & 0x1FFFFFFFu) >= kRamEnd) break;
        const uint8_t b = ram[ram_index(a)];
        if (b == 0xFF && ram_byte(ram, a + 1) == 0xFF) {
            out.term = 2;
            break;
        }
        if (b == 0x00) break;
        if (lead(b) && trail(ram_byte(ram, a + 1))) {
            if (i + 1 >= 511) return false;
            out.bytes[i] = b;
            out.bytes[i + 1] = ram_byte(ram, a + 1);
            ++doubles;
            ++printable;
            i += 2;
            continue;
        }
        if (i >= 511) return false;
        out.bytes[i] = b;
        if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) ++printable;
        i += 1;
    }
    out.length = i;
    return doubles >= 2 || printable >= 3;
}

bool capture_context(const uint8_t* ram, uint32_t v, uint32_t length) {
    if (length < 4) return false;
    const uint32_t before = v - 1;
    if (xlate_in_ram(before) && ram_byte(ram, before) != 0) {
        return ram_byte(ram, before) == 0xFF && xlate_in_ram(v - 2) && ram_byte(ram, v - 2) == 0xFF;
    }
    return true;
}

bool sjis_like(const uint8_t* bytes, uint32_t length) {
    uint32_t pairs = 0, common = 0, common_bytes = 0, kana = 0;
    for (uint32_t i = 0; i + 2 <= length;) {
        const uint8_t b = bytes[i];
        if (lead(b) && trail(bytes[i + 1])) {
            ++pairs;
            if ((b >= 0x81 && b <= 0x83) || (b >= 0x88 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA)) {
                ++common;
                common_bytes += 2;
            }
            if (b == 0x83 || (b == 0x82 && bytes[i + 1] >= 0x4F)) ++kana;
            i += 2;
        } else {
            i += 1;
        }
    }
    return kana >= 2 && pairs >= 1 && common * 5 >= pairs * 4 && common_bytes * 2 >= length;
}

void capture(XlateState& s, const Scanned& str, uint64_t key, uint32_t v, uint32_t pc, uint32_t ra) {
    std::lock_guard<std::mutex> lock(g_mtx);
    auto it = s.captures.find(key);
    if (it != s.captures.end()) {
        ++it->second.count;
        it->second.addr = v;
        it->second.pc = pc;
        it->second.ra = ra;
        return;
    }
    if (s.captures.size() >= kXlateMaxCaptures) return;
    CapRec rec;
    rec.held = uint8_t(std::min<uint32_t>(str.length, 96));
    std::copy(str.bytes, str.bytes + rec.held, rec.head.begin());
    rec.len = uint16_t(str.length);
    rec.addr = v;
    rec.pc = pc;
    rec.ra = ra;
    rec.count = 1;
    rec.term = str.term;
    rec.known = s.entries.count(key) != 0;
    s.captures.emplace(key, rec);
}

// Writes the translated copy below the stack pointer and points the register at it.
void redirect(XlateState& s, uint8_t* ram, CPUState* cpu, int reg, const Scanned& str, uint64_t key) {
    TableEntry entry;
    {
        std::lock_guard<std::mutex> lock(g_mtx);
        auto it = s.entries.find(key);
        if (it == s.entries.end()) return;
        entry = it->second;
    }
    if (!(str.term == 2 || switch_once(s.allow_nul, "PSX_XLATE_ALLOW_NUL") || sj_clean_text(str.bytes, str.length)) ||
        entry.text.empty()) {
        return;
    }
    const bool little = switch_once(s.little_endian, "PSX_XLATE_LE");
    std::string first;
    for (size_t at = 0; at < entry.text.size();) {
        const uint32_t c = xlate_utf8_next(entry.text, &at);
        if (c == 13 || c == 12 || c == 10) {
            first += char(c);
            continue;
        }
        const uint16_t code = xlate_fullwidth(c);
        first += char(little ? code & 0xFF : code >> 8);
        first += char(little ? code >> 8 : code & 0xFF);
    }
    const int32_t kind = entry.term == 1 ? str.term : entry.term;
    std::string result;
    for (char ch : first) {
        if (ch == 10) {
            if (kind == 2) result += "\xFE\xFF";
        } else if (ch == 13) {
            result += "\x10\xFC";
        } else if (ch == 12) {
            result += "\x30\xFC";
        } else {
            result += ch;
        }
    }
    const uint32_t sp = cpu->r[29];
    const uint32_t d = (sp & ~7u) - 0x900u;
    // The copy itself must stay above the guard too: a stack pointer just above it would put the
    // copy into the kernel's area.
    if (result.empty() || sp < kStackGuard || d < kStackGuard || result.size() > 512 || !xlate_in_ram(d) ||
        (d & 0x1FFFFFFFu) + result.size() + 2 >= kRamEnd) {
        return;
    }
    auto put = [&](uint32_t a, uint8_t b) {
        ram[ram_index(a)] = b;
        psx_kernel_bless_note_range(ram_index(a), 1);
    };
    uint32_t a = d;
    for (char ch : result) put(a++, uint8_t(ch));
    if (kind == 2) {
        put(a, 0xFF);
        put(a + 1, 0xFF);
    } else {
        put(a, 0x00);
    }
    s.ring[s.ring_cursor.fetch_add(1, std::memory_order_relaxed) & 31] = d;
    cpu->r[reg] = d;
    s.hits.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

bool sj_clean_text(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (lead(bytes[i]) && i + 1 < length && trail(bytes[i + 1])) {
            ++i;
            continue;
        }
        if (bytes[i] < 0x20 && bytes[i] != 0x0A && bytes[i] != 0x10) return false;
    }
    return true;
}

void xlate_scan_registers(CPUState* cpu, uint32_t pc, uint8_t* ram) {
    XlateState& s = xlate_state();
    const bool capturing = s.capture.load(std::memory_order_relaxed);
    const bool applying = s.apply.load(std::memory_order_relaxed);
    for (int reg = 4; reg <= 7; ++reg) {
        const uint32_t v = cpu->r[reg];
        if (!xlate_in_ram(v)) continue;
        const uint8_t b = ram[ram_index(v)];
        if (!((b >= 0x20 && b <= 0x7E) || (b >= 0x81 && b <= 0x9F) || (b >= 0xA1 && b <= 0xFC))) continue;
        bool recent = false;
        for (const auto& slot : s.ring) {
            const uint32_t a = slot.load(std::memory_order_relaxed);
            if (a != 0 && a <= v && v < a + 516) {
                recent = true;
                break;
            }
        }
        if (recent) continue;
        Scanned str;
        if (!scan_string(ram, v, str)) continue;
        const uint64_t key = text_key(str.bytes, str.length);
        if (capturing && capture_context(ram, v, str.length) && sjis_like(str.bytes, str.length)) {
            capture(s, str, key, v, pc, cpu->r[31]);
        }
        if (applying) redirect(s, ram, cpu, reg, str, key);
    }
}
