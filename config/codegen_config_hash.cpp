// The hash of the game.toml values that generated code depends on: the overlay cache's key.
#include "config/codegen_config_hash.h"

#include <algorithm>
#include <tuple>

namespace PSXZorvV4 {

namespace {

constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kDefaultClipEdgeWidth = 320;
constexpr uint32_t kForwardOffsetsTag = 0x41584953u;

uint32_t physical(uint32_t address) { return address & kPhysicalMask; }

// Label, count, then each record of a sorted copy of `list`, fed by `feed`.
template <typename Record, typename Less, typename Feed>
void records(ConfigHash& hash, const char* text, std::vector<Record> list, Less less, Feed feed) {
    std::sort(list.begin(), list.end(), less);
    hash.label(text);
    hash.word(static_cast<uint32_t>(list.size()));
    for (const Record& record : list) feed(record);
}

void words_when_present(ConfigHash& hash, const char* text, const std::vector<uint32_t>& list) {
    if (!list.empty()) hash.words(text, list);
}

// Address and expected word as written, in that order (signed-x bounds and angle sites).
template <typename Site>
void address_expected_records(ConfigHash& hash, const char* text, const std::vector<Site>& list) {
    records(hash, text, list,
            [](const Site& a, const Site& b) { return std::tie(a.address, a.expected) < std::tie(b.address, b.expected); },
            [&](const Site& s) {
                hash.word(s.address);
                hash.word(s.expected);
            });
}

}  // namespace

void ConfigHash::label(const char* text) {
    for (const char* c = text; *c; ++c) byte(static_cast<uint8_t>(*c));
    byte(0);
}

void ConfigHash::words(const char* text, std::vector<uint32_t> list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    label(text);
    word(static_cast<uint32_t>(list.size()));
    for (const uint32_t value : list) word(value);
}

uint32_t overlay_codegen_config_hash(const GameConfig& config) {
    const WidescreenConfig& ws = config.widescreen;
    ConfigHash hash;
    hash.words("sprite_tag_funcs", ws.sprite_tag_funcs);
    hash.words("mod_function_entry_funcs", config.mod_function_entry_funcs);
    if (!ws.packed_x_sites.empty()) {
        records(hash, "cull_packed_x", ws.packed_x_sites,
                [](const auto& a, const auto& b) { return physical(a.address) < physical(b.address); },
                [&](const WidescreenPackedXSite& s) {
                    hash.word(physical(s.address));
                    hash.word(s.expected);
                });
    }
    if (!ws.masked_reject_sites.empty()) {
        records(hash, "cull_masked_reject", ws.masked_reject_sites,
                [](const auto& a, const auto& b) { return physical(a.address) < physical(b.address); },
                [&](const WidescreenMaskedRejectSite& s) {
                    hash.word(physical(s.address));
                    hash.word(s.expected);
                    hash.word(s.reject_mask);
                });
    }
    words_when_present(hash, "mod_instruction_sites", config.mod_instruction_sites);
    if (!config.mod_immediate_sites.empty()) {
        records(hash, "mod_immediate_sites", config.mod_immediate_sites,
                [](const ModImmediateSite& a, const ModImmediateSite& b) {
                    return std::tuple(physical(a.address), a.expected) < std::tuple(physical(b.address), b.expected);
                },
                [&](const ModImmediateSite& s) {
                    hash.word(physical(s.address));
                    hash.word(s.expected);
                    hash.word(static_cast<uint32_t>(s.group));
                    hash.word(static_cast<uint32_t>(s.values.size()));
                    for (const uint16_t value : s.values) hash.word(value);
                });
    }
    hash.words("cull_bias", ws.bias_sites);
    words_when_present(hash, "cull_bias_lower", ws.bias_lower_sites);
    hash.words("cull_range", ws.range_sites);
    hash.words("cull_a1", ws.a1_sites);
    hash.words("cull_screen_x", ws.screen_x_sites);
    hash.words("cull_slti", ws.slti_sites);
    hash.words("cull_slti_lower", ws.slti_lower_sites);
    hash.words("cull_bltz", ws.bltz_sites);
    hash.words("cull_negsub", ws.negsub_sites);
    hash.words("cull_vxrange", ws.vxrange_sites);
    hash.words("cull_depth", ws.depth_sites);
    hash.words("cull_plane_nx", ws.plane_nx_sites);
    hash.words("cull_xclip_load", ws.xclip_load_sites);
    hash.words("cull_nclip_keep", ws.nclip_keep_sites);
    hash.words("cull_nclip_exact", ws.nclip_exact_sites);
    hash.words("cull_branch_keep", ws.branch_keep_sites);
    hash.words("cull_w_imms", ws.screen_w_imms);
    hash.words("cull_h_imms", ws.screen_h_imms);
    hash.words("backdrop_x", ws.backdrop_x_sites);
    hash.words("backdrop_unsquash", ws.backdrop_unsquash_funcs);
    words_when_present(hash, "cull_bgez", ws.bgez_sites);
    if (!ws.clip_edge_x_load_sites.empty()) {
        hash.words("cull_clip_edge_x_load", ws.clip_edge_x_load_sites);
        hash.word(ws.clip_edge_width != 0       ? ws.clip_edge_width
                  : !ws.screen_w_imms.empty() ? ws.screen_w_imms.front()
                                              : kDefaultClipEdgeWidth);
    }
    words_when_present(hash, "local_viewport_width", config.local_viewport_width_sites);

    hash.label("flags");
    hash.word(ws.auto_screen_x ? 1 : 0);
    hash.word(ws.auto_backdrop ? 1 : 0);
    hash.word(ws.init_func);
    hash.word(static_cast<uint32_t>(ws.guard_pixels));
    hash.word(static_cast<uint32_t>(ws.activation_guard_pixels));

    address_expected_records(hash, "signed_x_bounds", ws.signed_x_bound_sites);
    records(hash, "cull_keep", ws.cull_keep_sites,
            [](const WidescreenCullKeepSite& a, const WidescreenCullKeepSite& b) {
                return std::tuple(a.address, a.expected, static_cast<uint32_t>(a.result)) <
                       std::tuple(b.address, b.expected, static_cast<uint32_t>(b.result));
            },
            [&](const WidescreenCullKeepSite& s) {
                hash.word(s.address);
                hash.word(s.expected);
                hash.word(static_cast<uint32_t>(s.result));
            });
    if (!ws.sxy_cull_sites.empty()) {
        records(hash, "cull_sxy", ws.sxy_cull_sites,
                [](const WidescreenSxyCullSite& a, const WidescreenSxyCullSite& b) {
                    const uint32_t ka = a.fold_addresses.empty() ? 0 : a.fold_addresses.front();
                    const uint32_t kb = b.fold_addresses.empty() ? 0 : b.fold_addresses.front();
                    return ka < kb;
                },
                [&](const WidescreenSxyCullSite& s) {
                    hash.word(s.kind);
                    for (uint32_t i = 0; i < s.kind && i < s.fold_addresses.size(); ++i) {
                        hash.word(s.fold_addresses[i]);
                        hash.word(s.fold_expected[i]);
                        hash.word(s.vertex_regs[i]);
                    }
                    hash.word(s.consumer_address);
                    hash.word(s.consumer_expected);
                });
    }
    if (!ws.cull_scale_sites.empty()) {
        records(hash, "cull_scale", ws.cull_scale_sites,
                [](const WidescreenCullScaleSite& a, const WidescreenCullScaleSite& b) { return a.address < b.address; },
                [&](const WidescreenCullScaleSite& s) {
                    hash.word(s.address);
                    hash.word(s.expected);
                    hash.word(s.operand);
                    hash.word(static_cast<uint32_t>(s.half_extent));
                });
    }
    address_expected_records(hash, "cull_angle", ws.angle_sites);
    records(hash, "aspect_cone", ws.aspect_cone_sites,
            [](const WidescreenAspectConeSite& a, const WidescreenAspectConeSite& b) {
                return std::tie(a.address, a.expected) < std::tie(b.address, b.expected);
            },
            [&](const WidescreenAspectConeSite& s) {
                hash.word(s.address);
                hash.word(s.expected);
                for (const int32_t v : {s.cosine_threshold, s.object_reg, s.x_reg, s.z_reg, s.y_reg}) {
                    hash.word(static_cast<uint32_t>(v));
                }
                hash.word(s.queue_guard ? 1 : 0);
            });
    const WidescreenAspectConeSettings& cone = ws.aspect_cone;
    hash.word(cone.forward_addr);
    if (cone.forward_offsets != std::array<uint32_t, 3>{0, 2, 4}) {
        hash.word(kForwardOffsetsTag);
        for (const uint32_t offset : cone.forward_offsets) hash.word(offset);
    }
    for (const int32_t v : {cone.object_type_offset, cone.object_reg, cone.x_reg, cone.z_reg, cone.y_reg,
                            cone.hysteresis_pixels, cone.queue_reserve}) {
        hash.word(static_cast<uint32_t>(v));
    }
    for (const auto* triple : {&cone.queue_count_addrs, &cone.queue_capacities, &cone.queue_type_masks}) {
        for (const uint32_t v : *triple) hash.word(v);
    }
    records(hash, "instruction_patches", config.patches,
            [](const RecompilerPatch& a, const RecompilerPatch& b) {
                return std::tuple(physical(a.address), a.expected, a.replacement) <
                       std::tuple(physical(b.address), b.expected, b.replacement);
            },
            [&](const RecompilerPatch& p) {
                hash.word(physical(p.address));
                hash.word(p.expected);
                hash.word(p.replacement);
            });

    hash.label("load_charge_batch");
    hash.word(config.load_charge_batch ? 1 : 0);
    std::vector<uint32_t> batch = config.load_charge_batch_funcs;
    std::sort(batch.begin(), batch.end());  // repeats stay: each is counted and fed
    hash.word(static_cast<uint32_t>(batch.size()));
    for (const uint32_t func : batch) hash.word(func);
    return hash.value();
}

}  // namespace PSXZorvV4
