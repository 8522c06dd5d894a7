// Instruction-checked widescreen sites: signed x bounds and the masked-reject, packed-x, keep,
// scale and angle cull records. Each kind refuses a second record at the same physical site.
#include <stdexcept>
#include <unordered_set>

#include "config/game_toml/game_config_widescreen_read.h"

namespace PSXZorvV4 {

namespace {

constexpr size_t kMaxBranchSites = 256;  // masked_reject and packed_x

// SLT or SLTU: SPECIAL with funct 0x2A or 0x2B (shamt not tested).
bool is_slt_or_sltu(std::uint32_t w) { return (w & 0xFC00003E) == 0x2A; }

// Enters the reduced address into `used`; false when it was there already.
bool claim(std::unordered_set<std::uint32_t>& used, std::uint32_t reduced) { return used.insert(reduced).second; }

[[noreturn]] void fail_plain(const std::string& text) { throw std::runtime_error(text); }

}  // namespace

void ws_read_signed_x_bounds(const WsTable& ws, std::vector<WidescreenSignedBoundSite>& out) {
    std::unordered_set<std::uint32_t> used;
    for (const WsTable& t : ws_table_array(ws, "signed_x_bound")) {
        WidescreenSignedBoundSite site;
        site.address = ws_hex(t, "address");
        site.expected = ws_hex(t, "expected");
        const std::uint32_t op = mips_op(site.expected);
        if (op != 15) {  // LUI needs no further check
            if (op != 9 && op != 13) ws_fail(t, "[[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI");
            if (mips_rs(site.expected) != 0) {
                ws_fail(t, "[[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero");
            }
            if (mips_rt(site.expected) == 0) {
                ws_fail(t, "[[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero");
            }
            if (mips_imm(site.expected) == 0) {
                ws_fail(t, "[[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge");
            }
        }
        if (!claim(used, ws_phys(site.address))) {
            ws_fail(t, fmt::format("duplicate [[widescreen.signed_x_bound]] address 0x{:08X}", site.address));
        }
        out.push_back(site);
    }
}

void ws_read_masked_reject(const WsTable& cull, std::vector<WidescreenMaskedRejectSite>& out) {
    std::unordered_set<std::uint32_t> used;
    for (const WsTable& t : ws_table_array(cull, "masked_reject")) {
        WidescreenMaskedRejectSite site;
        site.address = ws_hex(t, "address");
        site.expected = ws_hex(t, "expected");
        site.reject_mask = ws_hex(t, "reject_mask");
        // BNE rs,$zero (opcode 5) or BLTZ rs (REGIMM, rt 0): both match with opcode bit 2 ignored.
        const bool form = (site.expected & 0xEC1F0000) == 0x04000000 && mips_rs(site.expected) != 0;
        if ((site.address & 3) != 0 || !form || site.reject_mask == 0) {
            fail_plain("masked_reject needs aligned BNE reg,zero or BLTZ reg and nonzero reject_mask");
        }
        if (!claim(used, ws_phys_word(site.address))) fail_plain("duplicate masked_reject address");
        out.push_back(site);
        if (out.size() > kMaxBranchSites) fail_plain("masked_reject supports at most 256 sites");
    }
}

void ws_read_packed_x(const WsTable& cull, std::vector<WidescreenPackedXSite>& out) {
    std::unordered_set<std::uint32_t> used;
    for (const WsTable& t : ws_table_array(cull, "packed_x")) {
        WidescreenPackedXSite site;
        site.address = ws_hex(t, "address");
        site.expected = ws_hex(t, "expected");
        const std::uint32_t w = site.expected;
        const bool form = (w & 0xFC0007FF) == 0x2B && mips_rd(w) != 0 && mips_rs(w) != 0 && mips_rt(w) != 0;
        if ((site.address & 3) != 0 || !form) fail_plain("packed_x needs aligned SLTU rd,rs,rt with nonzero registers");
        if (!claim(used, ws_phys_word(site.address))) fail_plain("duplicate packed_x address");
        out.push_back(site);
        if (out.size() > kMaxBranchSites) fail_plain("packed_x supports at most 256 sites");
    }
}

void ws_read_keep(const WsTable& cull, std::vector<WidescreenCullKeepSite>& out) {
    std::unordered_set<std::uint32_t> used;
    for (const WsTable& t : ws_table_array(cull, "keep")) {
        WidescreenCullKeepSite site;
        site.address = ws_hex(t, "address");
        site.expected = ws_hex(t, "expected");
        const std::int64_t result = ws_int(t, "result");
        // SLTI/SLTIU are opcodes 10 and 11, that is the word shifted right by 27 equal to 5.
        if ((site.expected >> 27) != 5 && !is_slt_or_sltu(site.expected)) {
            ws_fail(t, "[[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU");
        }
        if (result != 0 && result != 1) ws_fail(t, "[[widescreen.cull.keep]] result must be 0 or 1");
        site.result = static_cast<std::int32_t>(result);
        if (!claim(used, ws_phys(site.address))) {
            ws_fail(t, fmt::format("duplicate [[widescreen.cull.keep]] address 0x{:08X}", site.address));
        }
        out.push_back(site);
    }
}

void ws_read_scale(const WsTable& cull, std::vector<WidescreenCullScaleSite>& out) {
    std::unordered_set<std::uint32_t> used;
    for (const WsTable& t : ws_table_array(cull, "scale")) {
        WidescreenCullScaleSite site;
        site.address = ws_hex(t, "address");
        site.expected = ws_hex(t, "expected");
        const std::string operand = ws_string(t, "operand");
        if (operand != "rs" && operand != "rt") ws_fail(t, "[[widescreen.cull.scale]] operand must be rs or rt");
        site.operand = operand == "rt" ? 1 : 0;
        const std::int64_t half_extent = ws_int(t, "half_extent");
        if (half_extent < 1 || half_extent > 1024) ws_fail(t, "[[widescreen.cull.scale]] half_extent must be 1..1024");
        site.half_extent = static_cast<std::int32_t>(half_extent);
        if (!is_slt_or_sltu(site.expected)) ws_fail(t, "[[widescreen.cull.scale]] expected must be SLT/SLTU");
        if (!claim(used, ws_phys(site.address))) {
            ws_fail(t, fmt::format("duplicate [[widescreen.cull.scale]] address 0x{:08X}", site.address));
        }
        out.push_back(site);
    }
}

void ws_read_angle(const WsTable& cull, std::vector<WidescreenAngleSite>& out) {
    std::unordered_set<std::uint32_t> used;
    for (const WsTable& t : ws_table_array(cull, "angle")) {
        WidescreenAngleSite site;
        site.address = ws_hex(t, "address");
        site.expected = ws_hex(t, "expected");
        const std::uint32_t op = mips_op(site.expected);
        const std::uint32_t imm = mips_imm(site.expected);
        if ((op != 8 && op != 9) || mips_rs(site.expected) != 0 || imm < 1 || imm > 1023) {
            ws_fail(t, "[[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]");
        }
        if ((site.address & 3) != 0) {
            ws_fail(t, fmt::format("cull-angle address 0x{:08X} is not instruction-aligned", site.address));
        }
        if (!claim(used, ws_phys_word(site.address))) {
            ws_fail(t, fmt::format("duplicate cull-angle address 0x{:08X}", site.address));
        }
        out.push_back(site);
    }
}

}  // namespace PSXZorvV4
