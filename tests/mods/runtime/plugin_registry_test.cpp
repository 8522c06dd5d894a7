// The plugin registry: id rules, one callback per kind, address rules of the hook kinds, and the
// audit of registered ids against manifests.
#include <gtest/gtest.h>

#include "mods/runtime/mod_audit.h"
#include "mods/runtime/mod_services.h"
#include "mods/runtime/plugin_registry.h"
#include "tests/mods/package_store/store_fixture.h"
#include "support/files.h"

namespace plugin_registry_test {

using namespace PSXZorvV4;

namespace {

int g_calls = 0;
void first() { g_calls += 1; }
void second() { g_calls += 10; }
void entry(CPUState*, uint32_t) {}
int filter(CPUState*, uint32_t) { return 1; }
uint32_t redirect(const CPUState*, uint32_t, uint32_t, uint32_t effective) { return effective; }
int option_a(const char*, const char*) { return 1; }
int option_b(const char*, const char*) { return 2; }

constexpr uint32_t kLw = 0x8C820000u;     // lw v0, 0(a0)
constexpr uint32_t kAddiu = 0x24420001u;  // addiu v0, v0, 1

struct Registry : ::testing::Test {
    void SetUp() override {
        mod_clear_plugins_for_tests();
        g_calls = 0;
    }
    void TearDown() override { mod_clear_plugins_for_tests(); }
};

TEST_F(Registry, IdRules) {
    const struct {
        std::string id;
        int stored;
    } rows[] = {
        {std::string(96, 'a'), 1}, {std::string(97, 'a'), 0}, {"psx.fast-loading_2", 1}, {".lead", 0},
        {"trail.", 0},             {"Upper", 0},              {"with space", 0},          {"", 0},
        {"caf\xC3\xA9", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(psx_mod_register_vblank_plugin(row.id.c_str(), first), row.stored);
    }
    EXPECT_EQ(psx_mod_register_vblank_plugin(nullptr, first), 0);
    EXPECT_EQ(psx_mod_register_vblank_plugin("ok", nullptr), 0);
}

TEST_F(Registry, SecondCallbackOfAKindIsRefusedAndTheFirstStays) {
    EXPECT_EQ(psx_mod_register_activation_plugin("p", first), 1);
    EXPECT_EQ(psx_mod_register_activation_plugin("p", second), 0);
    mod_invoke_activation_plugin("p");
    EXPECT_EQ(g_calls, 1);
    mod_invoke_activation_plugin("unknown");
    mod_invoke_vblank_plugin("p");
    EXPECT_EQ(g_calls, 1);
}

TEST_F(Registry, FunctionHooksCollideOnThePhysicalAddressPerId) {
    EXPECT_EQ(psx_mod_register_function_entry_plugin("p", 0x80012340u, entry), 1);
    EXPECT_EQ(psx_mod_register_function_filter_plugin("p", 0x00012340u, filter), 0);
    EXPECT_EQ(psx_mod_register_function_filter_plugin("q", 0x00012340u, filter), 1);
    EXPECT_EQ(psx_mod_register_function_entry_plugin("p", 0, entry), 0);
    ASSERT_EQ(mod_function_entry_hooks("p").size(), 1u);
    EXPECT_EQ(mod_function_entry_hooks("p")[0].address, 0x80012340u) << "kept as registered";
}

TEST_F(Registry, GuestFunctionWindow) {
    EXPECT_EQ(psx_mod_register_guest_function_plugin("p", 0x8F000000u, entry), 1);
    EXPECT_EQ(psx_mod_register_guest_function_plugin("q", 0x0F000000u, entry), 0) << "same physical word";
    EXPECT_EQ(psx_mod_register_guest_function_plugin("q", 0x8EFFFFFCu, entry), 0);
    EXPECT_EQ(psx_mod_register_guest_function_plugin("q", 0x8F000002u, entry), 0);
    EXPECT_EQ(psx_mod_register_guest_function_plugin("q", 0xCF000000u, entry), 0);
    EXPECT_EQ(psx_mod_register_guest_function_plugin("q", 0x0F000004u, entry), 1);
    ASSERT_EQ(mod_guest_functions("p").size(), 1u);
    EXPECT_EQ(mod_guest_functions("p")[0].address, 0x0F000000u);
}

TEST_F(Registry, InstructionAndMemoryAddressHooks) {
    EXPECT_EQ(psx_mod_register_instruction_plugin("p", 0x00800000u, kAddiu, entry), 0);
    EXPECT_EQ(psx_mod_register_instruction_plugin("p", 0x807FFFFCu, kAddiu, entry), 1);
    ASSERT_EQ(mod_instruction_hooks("p").size(), 1u);
    EXPECT_EQ(mod_instruction_hooks("p")[0].address, 0x007FFFFCu);

    EXPECT_EQ(psx_mod_register_memory_address_plugin("q", 0x80010000u, kAddiu, redirect), 0) << "not a load/store";
    EXPECT_EQ(psx_mod_register_memory_address_plugin("q", 0x80010000u, kLw, redirect), 1);
    EXPECT_EQ(psx_mod_register_memory_address_plugin("q", 0x80010000u, kLw, redirect), 0);
    EXPECT_EQ(psx_mod_register_memory_address_plugin("q", 0x80010000u, kLw | 4u, redirect), 1) << "another word";
    EXPECT_EQ(psx_mod_register_instruction_plugin("q", 0x80010000u, kLw, entry), 0) << "after a memory hook";
    EXPECT_EQ(psx_mod_register_memory_address_plugin("p", 0x807FFFFCu, kLw, redirect), 1) << "after an instruction";
}

TEST_F(Registry, OptionCallbacksAreReplaced) {
    EXPECT_EQ(psx_mod_register_option_changed_plugin("Any Text", option_a), 1);
    EXPECT_EQ(psx_mod_register_option_changed_plugin("Any Text", option_b), 1);
    EXPECT_EQ(mod_option_changed_callback("Any Text")("o", "v"), 2);
    EXPECT_EQ(psx_mod_register_option_changed_plugin("", option_a), 0);
}

TEST_F(Registry, OverrideMarkerCountsAsRegisteredButIsNotListed) {
    EXPECT_TRUE(mod_register_function_override_marker("marked"));
    EXPECT_FALSE(mod_register_function_override_marker("marked"));
    EXPECT_TRUE(mod_plugin_registered("marked"));
    EXPECT_EQ(mod_registered_plugin_ids(), std::vector<std::string>{});
    psx_mod_register_vblank_plugin("b", first);
    psx_mod_register_pcm_plugin("a", [](int16_t*, uint32_t) {});
    EXPECT_EQ(mod_registered_plugin_ids(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Registry, SessionResetsRunInIdOrder) {
    static std::string order;
    order.clear();
    psx_mod_register_session_reset_plugin("b", [] { order += "b"; });
    psx_mod_register_session_reset_plugin("a", [] { order += "a"; });
    mod_reset_plugin_sessions();
    EXPECT_EQ(order, "ab");
}

TEST_F(Registry, Audit) {
    psx_mod_register_vblank_plugin("declared", first);
    psx_mod_register_vblank_plugin("stray", first);
    ModPluginAudit none = mod_audit_registered_plugins({});
    EXPECT_EQ(none.manifests, 0u);
    EXPECT_EQ(none.undeclared, (std::vector<std::string>{"declared", "stray"}));

    modtest::FixtureStore fixture;
    fixture.put("pkg", "1.0.0",
                modtest::package_manifest("pkg", "1.0.0", "",
                                          "[[feature]]\nid = \"f\"\nname = \"F\"\n"
                                          "[[plugin]]\nfeature = \"f\"\nid = \"declared\"\n"));
    fixture.put("bad", "1.0.0", "not a manifest");
    const std::string root = fixture.root.string();
    ModPluginAudit audit = mod_audit_registered_plugins({root, root + "/missing"});
    EXPECT_EQ(audit.manifests, 1u);
    EXPECT_EQ(audit.declared, std::vector<std::string>{"declared"});
    EXPECT_EQ(audit.undeclared, std::vector<std::string>{"stray"});
    ASSERT_EQ(audit.errors.size(), 2u);
    EXPECT_NE(audit.errors[0].find("bad"), std::string::npos) << audit.errors[0];
    EXPECT_EQ(audit.errors[1], root + "/missing: not a directory");
}

}  // namespace

}  // namespace plugin_registry_test
