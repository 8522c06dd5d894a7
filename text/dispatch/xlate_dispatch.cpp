// Dispatch hook: the dispatch counter and the glyph-label, in-place and separator passes that
// write fixed-address translations into guest RAM, each write announced to the machine core.
#include "text/dispatch/xlate_dispatch.h"

#include <vector>

#include "runtime/bios/kernel_bless.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "text/dispatch/fullwidth.h"
#include "text/tables/xlate_state.h"

namespace {

inline uint32_t ram_index(uint32_t address) { return (address & 0x1FFFFFFFu) & g_psx_ram_mask; }

inline uint8_t ram_byte(const uint8_t* ram, uint32_t address) {
    return xlate_in_ram(address) ? ram[ram_index(address)] : 0;
}

void write_byte(uint8_t* ram, uint32_t address, uint8_t value) {
    if (!xlate_in_ram(address)) return;
    ram[ram_index(address)] = value;
    psx_kernel_bless_note_range(ram_index(address), 1);
}

void bless_whole(uint8_t* ram, uint32_t address, uint32_t length) {
    dirty_ram_text_bless(address & 0x1FFFFFFFu, ram + ram_index(address), length);
}

// Whether `length` bytes from `address` lie in main RAM without wrapping at 32 bits or through the
// RAM mask into its start.
bool span_in_ram(uint32_t address, uint64_t length) {
    return xlate_in_ram(address) && length != 0 && uint64_t(ram_index(address)) + length <= uint64_t(g_psx_ram_mask) + 1;
}

bool ram_holds(const uint8_t* ram, uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (ram_byte(ram, address + uint32_t(i)) != bytes[i]) return false;
    }
    return true;
}

void push_code(std::vector<uint8_t>& out, uint16_t code) {
    out.push_back(uint8_t(code & 0xFF));
    out.push_back(uint8_t(code >> 8));
}

void glyph_labels_patch_locked(uint8_t* ram) {
    int32_t pending = 0;
    for (GlyphLabel& label : xlate_state().glyph_labels) {
        if (label.written || label.text.empty() || label.width == 0) continue;
        if (!span_in_ram(label.addr, label.width) || label.src.size() > label.width ||
            !ram_holds(ram, label.addr, label.src)) {
            ++pending;
            continue;
        }
        const size_t room = label.width & ~1u;
        std::vector<uint8_t> bytes;
        for (size_t at = 0; at < label.text.size() && bytes.size() + 2 <= room;) {
            push_code(bytes, xlate_fullwidth(xlate_utf8_next(label.text, &at)));
        }
        while (bytes.size() + 2 <= room) push_code(bytes, 0x8140);
        if (bytes.empty()) {
            ++pending;
            continue;
        }
        for (size_t i = 0; i < bytes.size(); ++i) write_byte(ram, label.addr + uint32_t(i), bytes[i]);
        bless_whole(ram, label.addr, uint32_t(bytes.size()));
        label.written = true;
    }
    xlate_state().glyph_pending = pending;
}

void inplace_patch_locked(uint8_t* ram) {
    int32_t pending = 0;
    for (MsgInplace& msg : xlate_state().inplace) {
        if (msg.written || msg.text.empty() || msg.src.empty()) continue;
        if (!span_in_ram(msg.addr, msg.src.size()) || !ram_holds(ram, msg.addr, msg.src)) {
            ++pending;
            continue;
        }
        std::vector<uint8_t> bytes;
        for (size_t at = 0; at < msg.text.size();) {
            const uint32_t c = xlate_utf8_next(msg.text, &at);
            if (c == 13) {
                bytes.insert(bytes.end(), {0x10, 0xFC});
            } else if (c == 12) {
                bytes.insert(bytes.end(), {0x30, 0xFC});
            } else if (c == 10) {
                bytes.insert(bytes.end(), {0xFE, 0xFF});
            } else {
                push_code(bytes, xlate_fullwidth(c));
            }
        }
        while (bytes.size() > msg.src.size()) bytes.resize(bytes.size() - 2);
        if (bytes.empty()) {
            msg.written = true;
            continue;
        }
        if (msg.term != 0) {
            while (bytes.size() + 2 <= msg.src.size()) push_code(bytes, 0x8140);
        }
        for (size_t i = 0; i < bytes.size(); ++i) write_byte(ram, msg.addr + uint32_t(i), bytes[i]);
        const uint32_t end = msg.addr + uint32_t(bytes.size());
        // Only the bytes written are announced: the terminator counts only where it was written. It
        // is written only inside the RAM the entry names: past RAM's last byte the mask would wrap
        // it to the first.
        uint32_t written = uint32_t(bytes.size());
        if (msg.term == 1 && span_in_ram(msg.addr, uint64_t(bytes.size()) + 1)) {
            write_byte(ram, end, 0x00);
            written += 1;
        } else if (msg.term == 2 && span_in_ram(msg.addr, uint64_t(bytes.size()) + 2)) {
            write_byte(ram, end, 0xFF);
            write_byte(ram, end + 1, 0xFF);
            written += 2;
        }
        bless_whole(ram, msg.addr, written);
        msg.written = true;
    }
    xlate_state().inplace_pending = pending;
}

}  // namespace

void msg_seps_patch_locked(uint8_t* ram) {
    int32_t pending = 0;
    for (NulSep& sep : xlate_state().seps) {
        if (sep.written) continue;
        // Both bytes lie in the RAM the address names: at RAM's last byte the second would wrap
        // through the mask onto its first.
        if (!span_in_ram(sep.addr, 2) || ram_byte(ram, sep.addr) != 0x40 || ram_byte(ram, sep.addr + 1) != 0x81) {
            ++pending;
            continue;
        }
        write_byte(ram, sep.addr, 0xFF);
        write_byte(ram, sep.addr + 1, 0xFF);
        bless_whole(ram, sep.addr, 2);
        sep.written = true;
    }
    xlate_state().sep_pending = pending;
}

namespace {

// The state every dispatch reads, found once.
XlateState& s_state = xlate_state();

// A dispatch while capture or apply is on: the passes when due, then the register scan.
__attribute__((noinline)) void dispatch_on(XlateState& s, bool apply, CPUState* cpu, uint32_t pc) {
    uint8_t* ram = memory_get_ram_ptr();
    if (ram == nullptr) return;
    const uint64_t before = s.calls.fetch_add(1, std::memory_order_relaxed);
    if (apply && before % 512 == 0) {
        if (s.glyph_pending.load(std::memory_order_relaxed) >= 1) {
            std::lock_guard<std::mutex> lock(g_mtx);
            glyph_labels_patch_locked(ram);
        }
        if (s.inplace_pending.load(std::memory_order_relaxed) >= 1) {
            std::lock_guard<std::mutex> lock(g_mtx);
            inplace_patch_locked(ram);
        }
        if (s.sep_pending.load(std::memory_order_relaxed) >= 1) {
            std::lock_guard<std::mutex> lock(g_mtx);
            msg_seps_patch_locked(ram);
        }
    }
    xlate_scan_registers(cpu, pc, ram);
}

}  // namespace

extern "C" void text_xlate_on_dispatch(CPUState* cpu, uint32_t pc) {
    XlateState& s = s_state;
    const bool capture = s.capture.load(std::memory_order_relaxed);
    const bool apply = s.apply.load(std::memory_order_relaxed);
    if (capture || apply) dispatch_on(s, apply, cpu, pc);
}
