// Ordering-table hints of the title's drawing lists.
#include "gpu/pgxp/ot_hints.h"

namespace {

uint32_t s_last = 0, s_code = 0, s_box = 0, s_glow = 0, s_sibling = 0;

constexpr uint32_t tag_of(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

bool in_window(uint32_t address) { return (address & 0xFFFF8003u) == 0x800F0000u; }

}  // namespace

extern "C" void psx_nd_note_wood_batch_ot(uint32_t address) {
    if (in_window(address)) s_last = address;
}

extern "C" void psx_nd_note_wood_batch_ot_tagged(uint32_t address, uint32_t tag) {
    if (!in_window(address)) return;
    s_last = address;
    if (tag == tag_of("CODE")) s_code = address;
    else if (tag == tag_of("BOX_")) s_box = address;
    else if (tag == tag_of("GLOW")) s_glow = address;
}

extern "C" uint32_t psx_nd_wood_batch_ot(void) {
    if (s_code) return s_code;
    if (s_glow) return s_glow;
    if (s_box) return s_box;
    return s_last;
}

extern "C" void psx_nd_note_sibling_ot_hint(uint32_t address) {
    if (in_window(address)) s_sibling = address;
}

extern "C" uint32_t psx_nd_sibling_ot_hint(void) { return s_sibling; }
