// The code-generation configuration hash: golden values, order and repeat independence, and
// which changes reach it.
#include <gtest/gtest.h>

#include <functional>

#include "config/codegen_config_hash.h"

namespace codegen_config_hash_test {

using PSXZorvV4::ConfigHash;
using PSXZorvV4::GameConfig;
using PSXZorvV4::overlay_codegen_config_hash;

namespace {

// Every list empty and every scalar 0 (the widescreen record defaults some of them otherwise).
GameConfig empty_config() {
    GameConfig config;
    config.widescreen.screen_w_imms.clear();
    config.widescreen.screen_h_imms.clear();
    return config;
}

uint32_t hash_with(const std::function<void(GameConfig&)>& change) {
    GameConfig config;
    change(config);
    return overlay_codegen_config_hash(config);
}

TEST(ConfigHash, GoldenValues) {
    EXPECT_EQ(overlay_codegen_config_hash(empty_config()), 0x08F84D34u);
    EXPECT_EQ(overlay_codegen_config_hash(GameConfig{}), 0xC15C8ED0u);  // screen immediates 320, 321 and 224, 241
    ConfigHash fnv(0x811C9DC5u);
    for (const char c : {'a', 'b', 'c'}) fnv.byte(static_cast<uint8_t>(c));
    EXPECT_EQ(fnv.value(), 0x1A47E90Bu);
}

TEST(ConfigHash, PlainListsAreSortedAndDeduplicated) {
    const uint32_t sorted = hash_with([](GameConfig& c) { c.widescreen.bias_sites = {0x80010000u, 0x80010010u}; });
    EXPECT_EQ(hash_with([](GameConfig& c) { c.widescreen.bias_sites = {0x80010010u, 0x80010000u, 0x80010010u}; }), sorted);
    EXPECT_NE(hash_with([](GameConfig& c) { c.widescreen.bias_sites = {0x80010000u}; }), sorted);
    // The charge-batch list keeps its repeats.
    const uint32_t once = hash_with([](GameConfig& c) { c.load_charge_batch_funcs = {1, 2}; });
    EXPECT_EQ(hash_with([](GameConfig& c) { c.load_charge_batch_funcs = {2, 1}; }), once);
    EXPECT_NE(hash_with([](GameConfig& c) { c.load_charge_batch_funcs = {1, 2, 2}; }), once);
    EXPECT_NE(hash_with([](GameConfig& c) { c.load_charge_batch = true; }), hash_with([](GameConfig&) {}));
}

TEST(ConfigHash, PhysicalAndAsWrittenAddresses) {
    auto packed = [](uint32_t address) {
        return hash_with([&](GameConfig& c) { c.widescreen.packed_x_sites = {{address, 0x0085102Bu}}; });
    };
    EXPECT_EQ(packed(0x00012340u), packed(0x80012340u));
    auto keep = [](uint32_t address) {
        return hash_with([&](GameConfig& c) { c.widescreen.cull_keep_sites = {{address, 0x0085102Au, 1}}; });
    };
    EXPECT_NE(keep(0x00012340u), keep(0x80012340u));
    auto patch = [](uint32_t address) {
        return hash_with([&](GameConfig& c) { c.patches = {{"p", address, 1, 2, "note"}}; });
    };
    EXPECT_EQ(patch(0x80012340u), patch(0xA0012340u));
    EXPECT_NE(patch(0x80012340u), hash_with([](GameConfig& c) { c.patches = {{"p", 0x80012340u, 1, 3, ""}}; }));
}

TEST(ConfigHash, RecordListsIgnoreOrder) {
    using PSXZorvV4::ModImmediateSite;
    const ModImmediateSite a{0x80010000u, 0x24420001u, 1, {1, 2}};
    const ModImmediateSite b{0x80010000u, 0x24420002u, 2, {3}};
    const ModImmediateSite c{0x80010008u, 0x24420001u, 3, {4}};
    EXPECT_EQ(hash_with([&](GameConfig& g) { g.mod_immediate_sites = {a, b, c}; }),
              hash_with([&](GameConfig& g) { g.mod_immediate_sites = {c, b, a}; }));
    const ModImmediateSite reordered_values{0x80010000u, 0x24420001u, 1, {2, 1}};
    EXPECT_NE(hash_with([&](GameConfig& g) { g.mod_immediate_sites = {a}; }),
              hash_with([&](GameConfig& g) { g.mod_immediate_sites = {reordered_values}; }));
    EXPECT_EQ(hash_with([](GameConfig& g) { g.patches = {{"a", 8, 1, 2, ""}, {"b", 4, 1, 2, ""}}; }),
              hash_with([](GameConfig& g) { g.patches = {{"b", 4, 1, 2, ""}, {"a", 8, 1, 2, ""}}; }));
}

TEST(ConfigHash, SectionsFedOnlyWhenNonEmpty) {
    const uint32_t base = hash_with([](GameConfig&) {});
    for (const auto& clear : std::vector<std::function<void(GameConfig&)>>{
             [](GameConfig& c) { c.widescreen.bgez_sites = {}; },
             [](GameConfig& c) { c.widescreen.bias_lower_sites = {}; },
             [](GameConfig& c) { c.mod_instruction_sites = {}; },
             [](GameConfig& c) { c.local_viewport_width_sites = {}; },
             [](GameConfig& c) { c.widescreen.clip_edge_width = 400; },  // no clip-edge sites: not fed
             [](GameConfig& c) { c.data_shard_funcs = {1}; },            // not part of the hash
             [](GameConfig& c) { c.hot_funcs = {1}; },
             [](GameConfig& c) { c.widescreen.aspect_cone.forward_offsets = {0, 2, 4}; },
         }) {
        EXPECT_EQ(hash_with(clear), base);
    }
    EXPECT_NE(hash_with([](GameConfig& c) { c.widescreen.aspect_cone.forward_offsets = {4, 2, 0}; }), base);
    EXPECT_NE(hash_with([](GameConfig& c) { c.widescreen.aspect_cone.queue_type_masks[2] = 1; }), base);
}

TEST(ConfigHash, ClipEdgeWidthWord) {
    auto with = [](uint32_t width, std::vector<uint32_t> w_imms) {
        return hash_with([&](GameConfig& c) {
            c.widescreen.clip_edge_x_load_sites = {0x80010000u};
            c.widescreen.clip_edge_width = width;
            c.widescreen.screen_w_imms = w_imms;
        });
    };
    // Width 0 feeds the first screen-width immediate as written, else 320.
    EXPECT_EQ(with(0, {368, 369}), with(368, {368, 369}));
    EXPECT_NE(with(0, {368, 369}), with(369, {368, 369}));
    EXPECT_EQ(with(0, {}), with(320, {}));
    EXPECT_NE(with(400, {368, 369}), with(401, {368, 369}));
}

}  // namespace

}  // namespace codegen_config_hash_test
