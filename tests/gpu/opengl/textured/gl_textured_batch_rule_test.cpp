// Break rules of the textured batch: each reason in its order, and the capacity of 2,730 triangles.
#include <gtest/gtest.h>

#include "gpu/opengl/textured/gl_textured_batch_rule.h"

namespace gl_textured_batch_rule_test {

namespace {

TexBatchKey base_key() {
    TexBatchKey k{};
    k.draw_class = 4;
    k.window = 0x00421;
    return k;
}

struct RuleCase {
    const char* name;
    void (*change)(TexBatchKey&);
    TexBatchRuleInputs in;
    int reason;
};

TEST(GlTexturedBatchRule, ReasonTable) {
    const TexBatchRuleInputs plain{0, 0, 0, 0, 0};
    const TexBatchRuleInputs batching{0, 0, 1, 0, 0};
    const TexBatchRuleInputs batching_checked{0, 1, 1, 0, 0};
    const TexBatchRuleInputs checked{0, 1, 0, 0, 0};
    const TexBatchRuleInputs post_mask{0, 0, 0, 1, 0};
    const TexBatchRuleInputs stand_alone{1, 0, 0, 0, 0};
    const TexBatchRuleInputs meets{0, 0, 0, 0, 1};
    const TexBatchRuleInputs meets_checked{0, 1, 0, 0, 1};
    const RuleCase cases[] = {
        {"same state joins", [](TexBatchKey&) {}, plain, kTexBreakNone},
        {"bank", [](TexBatchKey& k) { k.bank = 3; }, plain, 0},
        {"live clut", [](TexBatchKey& k) { k.live_clut = 1; }, plain, 0},
        {"replacement", [](TexBatchKey& k) { k.replacement = 7; }, plain, 0},
        {"stand-alone triangle", [](TexBatchKey&) {}, stand_alone, 0},
        {"draw class", [](TexBatchKey& k) { k.draw_class = -1; }, plain, 1},
        {"set mask", [](TexBatchKey& k) { k.set_mask = 1; }, plain, 2},
        {"filter with mask check", [](TexBatchKey& k) { k.filter = 1; }, checked, 3},
        {"filter alone joins", [](TexBatchKey& k) { k.filter = 1; }, plain, kTexBreakNone},
        {"backdrop gate", [](TexBatchKey& k) { k.backdrop_gate = 1; }, plain, 4},
        {"window", [](TexBatchKey& k) { k.window = 0; }, plain, 5},
        {"window with batching joins", [](TexBatchKey& k) { k.window = 0; }, batching, kTexBreakNone},
        {"window with batching and mask check", [](TexBatchKey& k) { k.window = 0; }, batching_checked, 5},
        {"depth mode", [](TexBatchKey& k) { k.depth_mode = 1; }, plain, 7},
        {"bloom 3D without post mask joins", [](TexBatchKey& k) { k.bloom_3d = 1; }, plain, kTexBreakNone},
        {"bloom 3D with post mask", [](TexBatchKey& k) { k.bloom_3d = 1; }, post_mask, 7},
        // Overlapping triangles share a batch only when it draws in one pass.
        {"overlap, one pass", [](TexBatchKey&) {}, meets, kTexBreakNone},
        {"overlap, two-pass blend", [](TexBatchKey& k) { k.draw_class = 2; }, meets, 1},
        {"overlap, opaque", [](TexBatchKey& k) { k.draw_class = -1; }, meets, 1},
        {"overlap, dual-source blend with mask check", [](TexBatchKey&) {}, meets_checked, kTexBreakOverlap},
        {"first reason wins", [](TexBatchKey& k) { k.set_mask = 1, k.window = 0, k.draw_class = 2; }, plain, 1},
    };
    for (const RuleCase& c : cases) {
        TexBatchKey next = base_key();
        c.change(next);
        EXPECT_EQ(tex_batch_break_reason(base_key(), next, c.in), c.reason) << c.name;
    }
    // Batches of one class: the overlap rule alone.
    struct PassCase {
        int draw_class, check_mask, reason;
    };
    const PassCase passes[] = {{-1, 0, kTexBreakNone}, {-1, 1, kTexBreakOverlap}, {0, 0, kTexBreakOverlap},
                               {2, 0, kTexBreakOverlap}, {4, 0, kTexBreakNone},    {4, 1, kTexBreakOverlap}};
    for (const PassCase& p : passes) {
        TexBatchKey key = base_key();
        key.draw_class = p.draw_class;
        const TexBatchRuleInputs in{0, p.check_mask, 0, 0, 1};
        EXPECT_EQ(tex_batch_break_reason(key, key, in), p.reason) << p.draw_class << " " << p.check_mask;
        EXPECT_EQ(tex_batch_two_pass(p.draw_class, p.check_mask), p.reason == kTexBreakOverlap);
    }
}

TEST(GlTexturedBatchRule, The2731stTriangleNeedsAFreshBatch) {
    EXPECT_FALSE(tex_batch_full(0));
    EXPECT_FALSE(tex_batch_full(2729 * 3));  // 2,730th triangle still fits
    EXPECT_TRUE(tex_batch_full(2730 * 3));
}

}  // namespace

}  // namespace gl_textured_batch_rule_test
