// [widescreen.cull.aspect_cone]: the camera forward vector, object registers, draw queues and
// the cosine compare sites of an aspect cone.
#include <algorithm>
#include <unordered_set>

#include "config/config_values.h"
#include "config/game_toml/game_config_widescreen_read.h"

namespace PSXZorvV4 {

namespace {

constexpr const char* kCone = "[widescreen.cull.aspect_cone] ";
constexpr const char* kSites = "[[widescreen.cull.aspect_cone.sites]] ";

// An optional integer; a value of another type counts as absent.
std::optional<std::int64_t> loose_int(const WsTable& t, const char* key) {
    const toml::value* v = ws_find(t, key);
    if (!v || !v->is_integer()) return std::nullopt;
    return v->as_integer();
}

// A required array of exactly three values of type `wanted`.
const toml::array& triple(const WsTable& cone, const char* key, toml::value_t wanted) {
    const toml::value& v = ws_require(cone, key);
    const bool ok = v.is_array() && v.as_array().size() == 3 &&
                    std::all_of(v.as_array().begin(), v.as_array().end(),
                                [&](const toml::value& item) { return item.type() == wanted; });
    if (!ok) ws_fail(cone, fmt::format("{}{} must contain exactly three values", kCone, key));
    return v.as_array();
}

std::array<std::uint32_t, 3> hex_triple(const WsTable& cone, const char* key) {
    const toml::array& items = triple(cone, key, toml::value_t::string);
    const std::string label = cone.name + "." + key;
    std::array<std::uint32_t, 3> out{};
    for (size_t i = 0; i < 3; ++i) out[i] = parse_hex32(items[i].as_string().str, label);
    return out;
}

// Values stay 64-bit so the callers' range checks see what was written.
std::array<std::int64_t, 3> int_triple(const WsTable& cone, const char* key) {
    const toml::array& items = triple(cone, key, toml::value_t::integer);
    std::array<std::int64_t, 3> out{};
    for (size_t i = 0; i < 3; ++i) {
        out[i] = items[i].as_integer();
        if (out[i] < 0) ws_fail(cone, fmt::format("{}{} values must be non-negative", kCone, key));
    }
    return out;
}

bool is_reg(std::int64_t r) { return r >= 0 && r <= 31; }

WidescreenAspectConeSettings read_settings(const WsTable& cone) {
    WidescreenAspectConeSettings s;
    s.forward_addr = ws_hex(cone, "forward_addr");
    const std::int64_t type_offset = ws_int(cone, "object_type_offset");
    const std::int64_t regs[4] = {ws_int(cone, "object_reg"), ws_int(cone, "x_reg"), ws_int(cone, "z_reg"),
                                  ws_int(cone, "y_reg")};
    const std::int64_t hysteresis = loose_int(cone, "hysteresis_pixels").value_or(0);
    const std::int64_t reserve = loose_int(cone, "queue_reserve").value_or(0);

    if (type_offset < 0 || type_offset > 65535) ws_fail(cone, fmt::format("{}object_type_offset must be in [0, 65535]", kCone));
    if (!std::all_of(std::begin(regs), std::end(regs), is_reg)) {
        ws_fail(cone, fmt::format("{}register indices must be in [0, 31]", kCone));
    }
    if (hysteresis < 0 || hysteresis > 256 || reserve < 0 || reserve > 256) {
        ws_fail(cone, fmt::format("{}hysteresis_pixels and queue_reserve must be in [0, 256]", kCone));
    }
    if (s.forward_addr & 1) ws_fail(cone, fmt::format("{}forward_addr must be halfword-aligned", kCone));
    s.object_type_offset = static_cast<std::int32_t>(type_offset);
    s.object_reg = static_cast<std::int32_t>(regs[0]);
    s.x_reg = static_cast<std::int32_t>(regs[1]);
    s.z_reg = static_cast<std::int32_t>(regs[2]);
    s.y_reg = static_cast<std::int32_t>(regs[3]);
    s.hysteresis_pixels = static_cast<std::int32_t>(hysteresis);
    s.queue_reserve = static_cast<std::int32_t>(reserve);

    if (ws_find(cone, "forward_offsets")) {
        const std::array<std::int64_t, 3> offsets = int_triple(cone, "forward_offsets");
        std::array<std::int64_t, 3> sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        if (sorted != std::array<std::int64_t, 3>{0, 2, 4}) {
            ws_fail(cone, fmt::format("{}forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)",
                                      kCone));
        }
        for (size_t i = 0; i < 3; ++i) s.forward_offsets[i] = static_cast<std::uint32_t>(offsets[i]);
    }

    s.queue_count_addrs = hex_triple(cone, "queue_count_addrs");
    const std::array<std::int64_t, 3> capacities = int_triple(cone, "queue_capacities");
    s.queue_type_masks = hex_triple(cone, "queue_type_masks");
    for (size_t q = 0; q < 3; ++q) {
        if (s.queue_count_addrs[q] & 1) ws_fail(cone, fmt::format("{}queue_count_addrs values must be halfword-aligned", kCone));
        if (capacities[q] < 1 || capacities[q] > 32767) {
            ws_fail(cone, fmt::format("{}queue_capacities values must be in [1, 32767]", kCone));
        }
        if (reserve >= capacities[q]) {
            ws_fail(cone, fmt::format("{}queue_reserve must be smaller than every queue capacity", kCone));
        }
        s.queue_capacities[q] = static_cast<std::uint32_t>(capacities[q]);
        const std::uint32_t earlier = q == 1 ? s.queue_type_masks[0] : q == 2 ? s.queue_type_masks[0] | s.queue_type_masks[1] : 0;
        if (s.queue_type_masks[q] & earlier) ws_fail(cone, fmt::format("{}queue_type_masks must not overlap", kCone));
    }
    return s;
}

WidescreenAspectConeSite read_site(const WsTable& t, const WidescreenAspectConeSettings& s,
                                   std::unordered_set<std::uint32_t>& used) {
    WidescreenAspectConeSite site;
    site.address = ws_hex(t, "address");
    site.expected = ws_hex(t, "expected");
    const bool slti = (site.expected & 0xFC000000) == 0x28000000;
    const bool slt = (site.expected & 0xFC0007FF) == 0x2A;
    if (!slti && !slt) ws_fail(t, fmt::format("{}expected must be signed SLTI or SLT", kSites));

    const std::int64_t threshold = loose_int(t, "cosine_threshold").value_or(slti ? mips_imm(site.expected) : -1);
    if (threshold < 1 || threshold > 1023) {
        ws_fail(t, fmt::format("{}cosine_threshold must be in [1, 1023] (and is required for SLT)", kSites));
    }
    site.cosine_threshold = static_cast<std::int32_t>(threshold);

    const std::pair<const char*, std::int32_t WidescreenAspectConeSite::*> regs[] = {
        {"object_reg", &WidescreenAspectConeSite::object_reg},
        {"x_reg", &WidescreenAspectConeSite::x_reg},
        {"z_reg", &WidescreenAspectConeSite::z_reg},
        {"y_reg", &WidescreenAspectConeSite::y_reg},
    };
    const std::int32_t group[] = {s.object_reg, s.x_reg, s.z_reg, s.y_reg};
    for (size_t i = 0; i < 4; ++i) {
        const std::int64_t reg = ws_int_if_present(t, regs[i].first).value_or(group[i]);
        if (!is_reg(reg)) ws_fail(t, fmt::format("{}{} must be in [0, 31]", kSites, regs[i].first));
        site.*regs[i].second = static_cast<std::int32_t>(reg);
    }

    const toml::value* guard = ws_find(t, "queue_guard");
    site.queue_guard = guard && guard->is_boolean() ? guard->as_boolean() : true;

    if (site.address & 3) ws_fail(t, fmt::format("aspect-cone address 0x{:08X} is not instruction-aligned", site.address));
    if (!used.insert(ws_phys_word(site.address)).second) {
        ws_fail(t, fmt::format("duplicate aspect-cone address 0x{:08X}", site.address));
    }
    return site;
}

}  // namespace

void ws_read_aspect_cone(const WsTable& cull, WidescreenConfig& out) {
    const auto cone = ws_sub_table(cull, "aspect_cone");
    if (!cone) return;
    out.aspect_cone = read_settings(*cone);

    // An absent, empty or malformed sites array is refused alike.
    const toml::value* sites = ws_find(*cone, "sites");
    const bool ok = sites && sites->is_array() && !sites->as_array().empty() &&
                    std::all_of(sites->as_array().begin(), sites->as_array().end(),
                                [](const toml::value& item) { return item.is_table(); });
    if (!ok) ws_fail(*cone, fmt::format("{}requires at least one [[...sites]] entry", kCone));

    std::unordered_set<std::uint32_t> used;
    for (const WsTable& t : ws_table_array(*cone, "sites")) out.aspect_cone_sites.push_back(read_site(t, out.aspect_cone, used));
}

}  // namespace PSXZorvV4
