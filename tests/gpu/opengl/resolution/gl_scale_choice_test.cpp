// The OpenGL renderer's internal-scale decision: GPU limits, the memory budget and the environment
// overrides, the high-resolution window level, and the allocation loop that steps the scale down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/opengl/resolution/gl_scale_choice.h"

namespace gl_scale_choice_test {

namespace {

TEST(GlScaleChoice, BudgetTextParsing) {
    const struct {
        const char* text;
        uint64_t mib;
    } cases[] = {
        {nullptr, 2048}, {"", 2048},         {"0", 0},           {"512", 512},        {"512MB", 2048},
        {"-1", 2048},    {"99999999", 99999999}, {"999999999", 2048}, {"16777216", 16777216}, {" 64", 2048},
    };
    for (const auto& c : cases) EXPECT_EQ(gl_scale_budget_mib(c.text), c.mib) << (c.text ? c.text : "(unset)");
}

TEST(GlScaleChoice, MaxDimOnlyLowersTheLimit) {
    const struct {
        const char* text;
        int limit, want;
    } cases[] = {
        {nullptr, 16384, 16384}, {"4096", 16384, 4096}, {"32768", 16384, 16384}, {"0", 16384, 16384},
        {"-5", 16384, 16384},    {"4096", 0, 4096},     {"4k", 16384, 16384},   {"16384", 16384, 16384},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gl_scale_apply_max_dim(c.text, c.limit), c.want) << (c.text ? c.text : "(unset)") << " " << c.limit;
}

struct Row {
    const char* name;
    int requested;
    int limit;  // every GPU size reports this
    const char* max_dim;
    const char* budget;
    const char* hires;
    int internal, surface, hires_window, reasons;
    const char* message;
};

TEST(GlScaleChoice, Decisions) {
    const Row rows[] = {
        {"request 1 needs nothing", 1, 16384, nullptr, nullptr, nullptr, 1, 1, 0, 0, ""},
        {"request 4 fits", 4, 16384, nullptr, nullptr, nullptr, 4, 4, 0, 0, ""},
        {"request 24: limit and budget; the window takes it", 24, 16384, nullptr, nullptr, nullptr, 24, 1, 1, 0,
         "psxzorv: GL internal scale 24x: the full-VRAM surface stops at 16x here (GPU max texture 16384, budget 2048 "
         "MiB); keeping VRAM at 1x and the displayed area at 24x (high-resolution window)\n"},
        {"request 24 with the window forbidden", 24, 16384, nullptr, nullptr, "0", 16, 16, 0, 3,
         "psxzorv: GL internal scale 24x clamped to 16x (texture limit memory budget ; GPU max texture 16384, budget "
         "2048 MiB)\n"},
        {"window forced for a scale that fits", 4, 16384, nullptr, nullptr, "1", 4, 1, 1, 0,
         "psxzorv: GL internal scale 4x: the full-VRAM surface stops at 4x here (GPU max texture 16384, budget 2048 "
         "MiB); keeping VRAM at 1x and the displayed area at 4x (high-resolution window)\n"},
        {"no budget: only the limit counts", 8, 4096, nullptr, "0", "0", 4, 4, 0, 1,
         "psxzorv: GL internal scale 8x clamped to 4x (texture limit ; GPU max texture 4096, budget 0 MiB)\n"},
        {"a small budget", 8, 16384, nullptr, "64", "0", 4, 4, 0, 2,
         "psxzorv: GL internal scale 8x clamped to 4x (memory budget ; GPU max texture 16384, budget 64 MiB)\n"},
        {"max dim lowers the limit", 4, 16384, "2048", nullptr, "0", 2, 2, 0, 1,
         "psxzorv: GL internal scale 4x clamped to 2x (texture limit ; GPU max texture 2048, budget 2048 MiB)\n"},
        {"max dim above the GPU limit is ignored", 4, 4096, "8192", nullptr, nullptr, 4, 4, 0, 0, ""},
        {"a malformed budget gives the default", 8, 16384, nullptr, "512MB", nullptr, 8, 8, 0, 0, ""},
        {"request above the ceiling", 40, 0, nullptr, "0", nullptr, 32, 32, 0, 4,
         "psxzorv: GL internal scale 40x clamped to 32x (ceiling ; GPU max texture 0, budget 0 MiB)\n"},
        {"nothing fits above 1x", 4, 1024, nullptr, nullptr, "0", 1, 1, 0, 1,
         "psxzorv: GL internal scale 4x clamped to 1x (texture limit ; GPU max texture 1024, budget 2048 MiB)\n"},
        {"window only where it beats the full surface", 4, 2048, nullptr, nullptr, nullptr, 4, 1, 1, 0,
         "psxzorv: GL internal scale 4x: the full-VRAM surface stops at 2x here (GPU max texture 2048, budget 2048 "
         "MiB); keeping VRAM at 1x and the displayed area at 4x (high-resolution window)\n"},
    };
    for (const Row& r : rows) {
        GlScaleInput in;
        in.requested = r.requested;
        in.max_texture = in.max_renderbuffer = in.max_viewport_w = in.max_viewport_h = r.limit;
        in.max_dim_env = r.max_dim;
        in.budget_env = r.budget;
        in.hires_env = r.hires;
        const GlScaleOutcome o = gl_choose_scale(in);
        EXPECT_EQ(o.internal_scale, r.internal) << r.name;
        EXPECT_EQ(o.surface_scale, r.surface) << r.name;
        EXPECT_EQ(o.hires_window, r.hires_window) << r.name;
        EXPECT_EQ(o.clamp_reasons, r.reasons) << r.name;
        EXPECT_EQ(o.message, r.message) << r.name;
    }
}

TEST(GlScaleChoice, TheSmallestPositiveGpuSizeIsTheLimit) {
    GlScaleInput in;
    in.requested = 2;
    in.max_texture = 16384;
    in.max_renderbuffer = 8192;
    in.max_viewport_w = 0;
    in.max_viewport_h = -1;
    EXPECT_EQ(gl_choose_scale(in).limit, 8192);
}

struct Allocator {
    std::vector<int> fail;  // scales that fail
    std::vector<int> tried;
};

int allocate(int scale, void* user) {
    Allocator* a = static_cast<Allocator*>(user);
    a->tried.push_back(scale);
    for (int f : a->fail)
        if (f == scale) return 0;
    return 1;
}

TEST(GlScaleChoice, AllocationStepsDownOneScaleAtATime) {
    const struct {
        const char* name;
        int start;
        std::vector<int> fail;
        int reached, retries;
        std::string log;
    } cases[] = {
        {"first try", 4, {}, 4, 0, ""},
        {"3x fails", 3, {3}, 2, 1, "psxzorv: GL hr surface 3072x1536 (3x) failed to allocate; retrying at 2x\n"},
        {"down to 1x", 3, {3, 2}, 1, 2,
         "psxzorv: GL hr surface 3072x1536 (3x) failed to allocate; retrying at 2x\n"
         "psxzorv: GL hr surface 2048x1024 (2x) failed to allocate; retrying at 1x\n"},
        {"nothing at all", 2, {2, 1}, 0, 1, "psxzorv: GL hr surface 2048x1024 (2x) failed to allocate; retrying at 1x\n"},
    };
    for (const auto& c : cases) {
        Allocator a{c.fail, {}};
        int retries = 0;
        std::string log;
        EXPECT_EQ(gl_scale_allocate(c.start, allocate, &a, &retries, &log), c.reached) << c.name;
        EXPECT_EQ(retries, c.retries) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
    }
}

}  // namespace

}  // namespace gl_scale_choice_test
