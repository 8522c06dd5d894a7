// The built-in plugins whose requests go to the drive, the precise geometry and the texture
// session: fast loading, CD speed, precise geometry and replacement textures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "devices/cdrom/cdrom_mod_speed.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/pgxp/pgxp_requests.h"
#include "gpu/pgxp/pgxp_session.h"
#include "mods/runtime/builtin_plugins.h"
#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "support/scratch_dir.h"

namespace builtin_requests_test {

using namespace PSXZorvV4;

namespace {

struct BuiltinRequests : ::testing::Test {
    testsupport::ScratchDir scratch{"builtin_requests"};

    void SetUp() override {
        mod_clear_plugins_for_tests();
        register_builtin_plugins();  // as the program starts: the built-ins only
        std::string error;
        ASSERT_TRUE(mod_runtime_initialize(scratch.path() / "mods", "SLUS-00001", 0x80010000u, "", &error)) << error;
        cdrom_mod_speed_reset();
        psx_pgxp_session_reset();
    }
    void TearDown() override {
        RuntimeMods& mods = runtime_mods();
        mods.plan = ModResolution{};
        mods.initialized = false;
        mod_runtime_activate_plugins();  // also ends a texture session a test opened
        reset_live_option_overrides();
        mod_clear_plugins_for_tests();
        cdrom_mod_speed_reset();
        psx_pgxp_session_reset();
    }
    // A plan of one built-in plugin of `package` / `feature`, its options as live values.
    void activate(const std::string& plugin, const std::string& package, const std::string& feature,
                  const std::vector<std::pair<std::string, std::string>>& options,
                  std::vector<ModResolution::Resource> resources = {}) {
        ModResolution plan;
        plan.ok = true;
        plan.plugins.push_back({plugin, package, feature, false, false, false, false});
        plan.resources = std::move(resources);
        runtime_mods().plan = plan;
        reset_live_option_overrides();
        for (const auto& [id, value] : options) live_option_values()[live_option_key(package, feature, id)] = value;
        mod_runtime_activate_plugins();
        ASSERT_EQ(mod_runtime_activation_error(), nullptr);
    }
};

TEST_F(BuiltinRequests, FastLoadingMultiplier) {
    const struct {
        std::vector<std::pair<std::string, std::string>> options;
        int32_t multiplier;
    } cases[] = {
        {{}, 4},
        {{{"multiplier", "8x"}}, 4},
        {{{"multiplier", "0"}}, 4},
        {{{"multiplier", "16"}}, 16},
        {{{"multiplier", "16"}, {"uncapped", "true"}}, 0},
        {{{"multiplier", "2000"}}, -1},  // the setter refuses it
    };
    for (const auto& c : cases) {
        cdrom_mod_speed_reset();
        activate("psx.fast-loading", "psx.enhancement.fast-loading", "fast-loading", c.options);
        const CdromModSpeed speed = cdrom_mod_speed();
        EXPECT_EQ(speed.load_multiplier, c.multiplier) << testing::PrintToString(c.options);
        EXPECT_EQ(speed.load_release_frames, c.multiplier < 0 ? -1 : 0);
        EXPECT_EQ(speed.disc_divisor, -1) << "fast loading leaves the disc speed alone";
    }
}

TEST_F(BuiltinRequests, CdSpeedDivisorAndInstantBudget) {
    const struct {
        std::vector<std::pair<std::string, std::string>> options;
        int32_t divisor, budget;
    } cases[] = {
        {{}, 4, -1},
        {{{"multiplier", "2"}}, 2, -1},
        {{{"instant", "true"}}, 0, 32},
        {{{"instant", "true"}, {"instant_budget", "100"}}, 0, 100},
        {{{"instant", "true"}, {"instant_budget", "300"}}, -1, -1},  // beyond 256 sectors: refused
        {{{"instant", "false"}, {"instant_budget", "100"}, {"multiplier", "8"}}, 8, -1},
    };
    for (const auto& c : cases) {
        cdrom_mod_speed_reset();
        activate("psx.cd-speed", "psx.enhancement.cd-speed", "cd-speed", c.options);
        EXPECT_EQ(cdrom_mod_speed().disc_divisor, c.divisor) << testing::PrintToString(c.options);
        EXPECT_EQ(cdrom_mod_speed().instant_budget, c.budget) << testing::PrintToString(c.options);
    }
}

TEST(ModSpeedSetters, RangesAndMessages) {
    const struct {
        uint32_t divisor, budget;
        int ok;
        int32_t stored_budget;
    } disc[] = {{0, 0, 0, -1}, {0, 257, 0, -1}, {0, 256, 1, 256}, {8, 999, 1, -1}, {1024, 0, 1, -1}, {1025, 0, 0, -1}};
    for (const auto& c : disc) {
        cdrom_mod_speed_reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_mod_set_disc_speed(c.divisor, c.budget), c.ok) << c.divisor << " " << c.budget;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(cdrom_mod_speed().instant_budget, c.stored_budget) << c.divisor << " " << c.budget;
        if (!c.ok) {
            EXPECT_EQ(err, "psxzorv: mod rejected disc speed (divisor " + std::to_string(c.divisor) +
                               ", instant budget " + std::to_string(c.budget) + ")\n");
            EXPECT_EQ(cdrom_mod_speed().disc_divisor, -1) << "a refusal stores nothing";
        }
    }
    const struct {
        uint32_t multiplier, release;
        int ok;
    } load[] = {{0, 0, 1}, {1024, 60, 1}, {1025, 0, 0}, {4, 61, 0}};
    for (const auto& c : load) {
        cdrom_mod_speed_reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_mod_set_load_acceleration(c.multiplier, c.release), c.ok) << c.multiplier << " " << c.release;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(cdrom_mod_speed().load_multiplier, c.ok ? int32_t(c.multiplier) : -1);
        EXPECT_EQ(err.empty(), c.ok == 1) << err;
    }
    cdrom_mod_speed_reset();
}

PsxPgxpArmResult arm(PsxPgxpSessionSettings settings, PsxPgxpArmReport* report = nullptr) {
    return psx_pgxp_session_arm(&settings, report);
}
bool geometry(PsxPgxpArmResult r) { return (r.corrections & 1) != 0; }
bool perspective(PsxPgxpArmResult r) { return ((r.corrections >> 32) & 1) != 0; }
bool cpu_mode(PsxPgxpArmResult r) { return (r.modes & 1) != 0; }
bool culling(PsxPgxpArmResult r) { return ((r.modes >> 32) & 1) != 0; }

TEST_F(BuiltinRequests, PrecisionGeometryRequestsReachTheSessionArming) {
    testsupport::ScopedEnv g("PSX_GEOMETRY_CORRECTION", nullptr), t("PSX_PERSPECTIVE_TEXTURING", nullptr),
        c("PSX_PGXP_CPU_MODE", nullptr), k("PSX_PGXP_CULLING", nullptr);
    const struct {
        std::vector<std::pair<std::string, std::string>> options;
        bool geometry, perspective, cpu_mode, culling;
    } cases[] = {
        {{}, true, true, false, false},
        {{{"cpu_mode", "true"}, {"culling", "true"}}, true, true, true, true},
        {{{"geometry", "false"}}, false, true, false, false},
        {{{"perspective", "false"}, {"culling", "true"}}, true, false, false, true},
        {{{"geometry", "false"}, {"culling", "true"}}, false, true, false, false},  // no culling without geometry
    };
    for (const auto& cs : cases) {
        activate("psx.pgxp", "psx.enhancement.pgxp", "pgxp", cs.options);
        PsxPgxpArmReport report{};
        const PsxPgxpArmResult r = arm({}, &report);
        const std::string name = testing::PrintToString(cs.options);
        EXPECT_EQ(report.mod_wanted, 1) << name;
        EXPECT_EQ(report.session_requested, 1) << name;
        EXPECT_EQ(geometry(r), cs.geometry) << name;
        EXPECT_EQ(perspective(r), cs.perspective) << name;
        EXPECT_EQ(cpu_mode(r), cs.cpu_mode) << name;
        EXPECT_EQ(culling(r), cs.culling) << name;
        EXPECT_FALSE(geometry(arm({}))) << "the requests count for one arming: " << name;
    }
}

TEST(PgxpSessionArm, RequestsAgainstSettingsAndEnvironment) {
    testsupport::ScopedEnv g("PSX_GEOMETRY_CORRECTION", nullptr), t("PSX_PERSPECTIVE_TEXTURING", nullptr),
        c("PSX_PGXP_CPU_MODE", nullptr), k("PSX_PGXP_CULLING", nullptr);
    psx_pgxp_session_reset();
    // A mod request alone turns both corrections on.
    pgxp_mod_request(1, 0, 1);
    PsxPgxpArmResult r = arm({});
    EXPECT_TRUE(geometry(r));
    EXPECT_TRUE(perspective(r));
    EXPECT_TRUE(culling(r));
    // Netplay never culls; the player's explicit "off" beats the request.
    PsxPgxpSessionSettings settings{};
    settings.netplay = 1;
    settings.geometry_correction_explicit = 1;
    pgxp_mod_request(1, 1, 1);
    r = arm(settings);
    EXPECT_FALSE(geometry(r));
    EXPECT_TRUE(perspective(r));
    EXPECT_TRUE(cpu_mode(r));
    EXPECT_FALSE(culling(r));
    // With both requests the player's wishes no longer add corrections; the environment wins.
    settings = {};
    settings.perspective_texturing = 1;
    pgxp_mod_request(1, 0, 0);
    psx_pgxp_session_request_corrections(1, 0);
    r = arm(settings);
    EXPECT_TRUE(geometry(r));
    EXPECT_FALSE(perspective(r));
    k.set("1");
    pgxp_mod_request(1, 0, 0);
    EXPECT_TRUE(culling(arm({}))) << "PSX_PGXP_CULLING decides once geometry is on";
    t.set("0");
    pgxp_mod_request(1, 0, 0);
    EXPECT_FALSE(perspective(arm({})));
    // A request without want carries nothing.
    pgxp_mod_request(0, 1, 1);
    int cpu = -1, cull = -1;
    EXPECT_EQ(pgxp_mod_request_take(&cpu, &cull), 0);
    EXPECT_EQ(cpu, 0);
    EXPECT_EQ(cull, 0);
    psx_pgxp_session_reset();
}

ModResolution::Resource pack_resource(const std::filesystem::path& path) {
    ModResolution::Resource pack;
    pack.package = "psx.enhancement.hd-textures";
    pack.feature = "hd-textures";
    pack.id = "pack";
    pack.path = path;
    return pack;
}

TEST_F(BuiltinRequests, ReplacementTexturesOpenTheSelectedPack) {
    const std::filesystem::path pack = scratch.path() / "texture-packs" / "SLUS_00001";
    const struct {
        std::vector<std::pair<std::string, std::string>> options;
        int active, dump;
    } cases[] = {
        {{}, 1, 0},
        {{{"replacements", "true"}, {"dump", "true"}}, 1, 1},
        {{{"replacements", "false"}, {"dump", "true"}}, 1, 1},
        {{{"replacements", "false"}}, 0, 0},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        activate("psx.hd-textures", "psx.enhancement.hd-textures", "hd-textures", c.options, {pack_resource(pack)});
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string name = testing::PrintToString(c.options);
        EXPECT_NE(out.find("psxzorv: HD textures: " + pack.string() + " (replacements "), std::string::npos) << out;
        EXPECT_EQ(gpu_hd_textures_active(), c.active) << name;
        EXPECT_EQ(gpu_hd_textures_dump_enabled(), c.dump) << name;
        EXPECT_TRUE(std::filesystem::is_directory(pack / "replacements"));
        EXPECT_TRUE(std::filesystem::is_directory(pack / "dumps"));
    }
    // The next activation ends the session, whatever the new plan holds.
    runtime_mods().plan = ModResolution{};
    mod_runtime_activate_plugins();
    EXPECT_EQ(gpu_hd_textures_active(), 0);
}

TEST_F(BuiltinRequests, ReplacementTexturesWithoutAPackSaySo) {
    testing::internal::CaptureStderr();
    activate("psx.hd-textures", "psx.enhancement.hd-textures", "hd-textures", {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "psxzorv: HD textures require a selected pack folder\n");
    EXPECT_EQ(gpu_hd_textures_active(), 0);
    // A pack path where a file stands cannot be opened.
    const std::filesystem::path file = scratch.path() / "not-a-folder";
    std::ofstream(file) << "x";
    testing::internal::CaptureStderr();
    activate("psx.hd-textures", "psx.enhancement.hd-textures", "hd-textures", {}, {pack_resource(file)});
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("psxzorv: HD textures: ", 0), 0u);
    EXPECT_EQ(gpu_hd_textures_active(), 0);
}

TEST(HdTextureSession, ConfigureWithoutFolder) {
    char error[128];
    EXPECT_EQ(gpu_hd_textures_configure("", 1, 0, error, sizeof error), 0);
    EXPECT_STREQ(error, "Select an external texture-pack directory.");
    EXPECT_EQ(gpu_hd_textures_configure(nullptr, 0, 0, error, sizeof error), 1);
    EXPECT_STREQ(error, "");
    EXPECT_EQ(gpu_hd_textures_active(), 0);
}

}  // namespace

}  // namespace builtin_requests_test
