// [[widescreen.cull.sxy]]: AND chains over vertex SXY words, checked instruction by instruction.
#include <algorithm>
#include <stdexcept>

#include "config/game_toml/game_config_widescreen_read.h"

namespace PSXZorvV4 {

namespace {

constexpr size_t kMaxSxySites = 64;

// AND rd,rs,rt: SPECIAL, shamt 0, funct 0x24.
bool is_and(std::uint32_t w) { return (w & 0xFC0007FF) == 0x24; }

struct SxyReader {
    const WsTable& t;

    [[noreturn]] void fail(const std::string& text) const { ws_fail(t, "[[widescreen.cull.sxy]] " + text); }

    std::vector<std::uint32_t> vertex_regs() const {
        const toml::value& v = ws_require(t, "vertex_regs");
        if (!v.is_array()) ws_type_error(t, "vertex_regs", v, "an array of integers");
        std::vector<std::uint32_t> regs;
        for (const toml::value& item : v.as_array()) {
            if (!item.is_integer()) ws_type_error(t, "vertex_regs", item, "an array of integers");
            const std::int64_t reg = item.as_integer();
            if (reg < 1 || reg > 31) fail(fmt::format("vertex_regs: {} is not a GPR 1..31", reg));
            regs.push_back(static_cast<std::uint32_t>(reg));
        }
        return regs;
    }

    std::vector<std::uint32_t> hex_words(const char* key) const {
        ws_require(t, key);
        std::vector<std::uint32_t> words;
        ws_hex_list(t, key, words);
        return words;
    }

    // The other operand of `w` when it reads `v` (rs or rt), else fails.
    std::uint32_t other_operand(std::uint32_t w, std::uint32_t v) const {
        if (mips_rs(w) == v) return mips_rt(w);
        if (mips_rt(w) == v) return mips_rs(w);
        fail(fmt::format("fold_expected 0x{:08X} does not read vertex register {}", w, v));
    }

    void chain(const WidescreenSxyCullSite& site, std::unordered_set<std::uint32_t>& used) const {
        std::vector<std::uint32_t> addresses = site.fold_addresses;
        addresses.push_back(site.consumer_address);
        const std::uint32_t segment = addresses[0] >> 29;
        for (size_t i = 0; i < addresses.size(); ++i) {
            const std::uint32_t a = addresses[i];
            if ((a & 3) != 0 || (a >> 29) != segment) {
                fail(fmt::format("0x{:08X} must be word-aligned and in the segment of the first AND", a));
            }
            if (i > 0 && a <= addresses[i - 1]) fail(fmt::format("0x{:08X} must follow 0x{:08X}", a, addresses[i - 1]));
            if (!used.insert(ws_phys_word(a)).second) {
                fail(fmt::format("address 0x{:08X} is already used by another sxy site", a));
            }
        }
        const size_t n = site.fold_addresses.size();
        if (site.fold_addresses[n - 1] - site.fold_addresses[0] > 60) fail("the AND fold spans more than 16 instructions");
        if (site.consumer_address - site.fold_addresses[n - 1] > 16) {
            fail("consumer_address must be within 4 instructions of the last AND");
        }
    }

    void words(const WidescreenSxyCullSite& site) const {
        const std::uint32_t first = site.fold_expected[0];
        const std::uint32_t fold = mips_rd(first);
        if (fold == 0) fail("the AND fold must not write $zero");
        for (size_t i = 0; i < site.fold_expected.size(); ++i) {
            const std::uint32_t w = site.fold_expected[i];
            const std::uint32_t v = site.vertex_regs[i];
            if (!is_and(w) || mips_rd(w) != fold) {
                fail(fmt::format("fold_expected 0x{:08X} must be `and r, ...` with the same destination as the first AND", w));
            }
            if (v == fold) fail(fmt::format("vertex register {} is the fold register", fold));
            const std::uint32_t other = other_operand(w, v);
            if (i == 0) {
                const bool mask_is_vertex =
                    std::find(site.vertex_regs.begin(), site.vertex_regs.end(), other) != site.vertex_regs.end();
                if (other == 0 || other == fold || mask_is_vertex) {
                    fail(fmt::format("first AND 0x{:08X} must combine vertex register {} with a separate mask register", w, v));
                }
            } else if (other != fold) {
                fail(fmt::format("fold_expected 0x{:08X} must combine vertex register {} with the fold register {}", w, v,
                                 fold));
            }
        }
        const std::uint32_t c = site.consumer_expected;
        const std::uint32_t op = mips_op(c);
        const bool against_zero = (mips_rt(c) == 0 && mips_rs(c) == fold) || (mips_rs(c) == 0 && mips_rt(c) == fold);
        if ((op != 4 && op != 5) || !against_zero) {
            fail(fmt::format("consumer_expected 0x{:08X} must be beq/bne of the fold register {} against $zero", c, fold));
        }
    }
};

}  // namespace

WidescreenSxyCullSite parse_sxy_cull_site(const toml::value& table, const std::string& config_path,
                                          std::unordered_set<std::uint32_t>& used) {
    const WsTable t{table, "widescreen.cull.sxy", config_path};
    const SxyReader r{t};
    WidescreenSxyCullSite site;
    const std::string kind = ws_string(t, "kind");
    if (kind == "tri") {
        site.kind = 3;
    } else if (kind == "quad") {
        site.kind = 4;
    } else {
        r.fail("kind must be \"tri\" or \"quad\"");
    }
    site.vertex_regs = r.vertex_regs();
    site.fold_addresses = r.hex_words("fold_addresses");
    site.fold_expected = r.hex_words("fold_expected");
    site.consumer_address = ws_hex(t, "consumer_address");
    site.consumer_expected = ws_hex(t, "consumer_expected");

    if (site.vertex_regs.size() != site.kind || site.fold_addresses.size() != site.kind ||
        site.fold_expected.size() != site.kind) {
        r.fail(fmt::format("{} needs exactly {} vertex_regs, fold_addresses and fold_expected", kind, site.kind));
    }
    for (size_t i = 0; i < site.vertex_regs.size(); ++i) {
        for (size_t j = i + 1; j < site.vertex_regs.size(); ++j) {
            if (site.vertex_regs[i] == site.vertex_regs[j]) r.fail("vertex_regs must be distinct");
        }
    }
    r.chain(site, used);
    r.words(site);
    return site;
}

void ws_read_sxy(const WsTable& cull, std::vector<WidescreenSxyCullSite>& out) {
    std::unordered_set<std::uint32_t> used;
    for (const WsTable& t : ws_table_array(cull, "sxy")) {
        out.push_back(parse_sxy_cull_site(t.value, t.config_path, used));
        if (out.size() > kMaxSxySites) ws_fail(t, "[[widescreen.cull.sxy]] supports at most 64 sites");
    }
}

}  // namespace PSXZorvV4
