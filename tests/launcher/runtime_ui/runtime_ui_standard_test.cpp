// The standard in-game menu: rows chosen by bits, their sections and ranges, the view-mode choice,
// the confirmations of Return to launcher and Quit, and the extra rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/runtime_ui/runtime_ui.h"
#include "launcher/runtime_ui/runtime_ui_standard.h"

namespace runtime_ui_standard_test {

namespace {

std::vector<std::string> g_actions;

int action(void*, const ZorvRuntimeUiItem* item) {
    g_actions.push_back(item->key);
    return 1;
}

ZorvRuntimeUiStandardDesc desc_with(uint64_t rows) {
    ZorvRuntimeUiStandardDesc d{};
    d.std_rows = rows;
    d.base.action = action;
    return d;
}

std::vector<std::string> sections(const ZorvRuntimeUi* ui) {
    std::vector<std::string> out;
    for (size_t i = 0; i < ui->section_count; ++i) out.push_back(ui->section_names[i]);
    return out;
}

const ZorvRuntimeUiItem* find(const ZorvRuntimeUi* ui, const char* key) {
    for (size_t i = 0; i < ui->desc.item_count; ++i) {
        if (std::string(ui->desc.items[i].key) == key) return &ui->desc.items[i];
    }
    return nullptr;
}

TEST(StandardMenu, BitsChooseRowsAndSections) {
    const struct {
        uint64_t rows;
        std::vector<std::string> sections;
        size_t items;
    } cases[] = {
        {1u << 0, {"Display"}, 1},
        {(1u << 0) | (1u << 11), {"Display", "Audio"}, 2},
        {(1u << 0) | (1u << 11) | (1u << 12), {"Display", "Audio", "System"}, 3},
        {1u << 19, {"Display"}, 2},
        {(1u << 22) - 1, {"Display", "Graphics", "Audio", "System"}, 23},
    };
    for (const auto& c : cases) {
        const ZorvRuntimeUiStandardDesc d = desc_with(c.rows);
        ZorvRuntimeUi* ui = zorv_runtime_ui_create_standard(&d);
        ASSERT_NE(ui, nullptr) << c.rows;
        EXPECT_EQ(sections(ui), c.sections) << c.rows;
        EXPECT_EQ(ui->desc.item_count, c.items) << c.rows;
        zorv_runtime_ui_destroy(ui);
    }
    const ZorvRuntimeUiStandardDesc none = desc_with(uint64_t(1) << 40);
    EXPECT_EQ(zorv_runtime_ui_create_standard(&none), nullptr);
    EXPECT_EQ(zorv_runtime_ui_create_standard(nullptr), nullptr);
}

TEST(StandardMenu, RangesAndDefaults) {
    ZorvRuntimeUiStandardDesc d = desc_with((1u << 1) | (1u << 7) | (1u << 21) | (1u << 11) | (1u << 4));
    d.window_scale_max = 0;
    d.resolution_scale_max = 4;
    d.state_slots = -3;
    ZorvRuntimeUi* ui = zorv_runtime_ui_create_standard(&d);
    ASSERT_NE(ui, nullptr);
    const struct {
        const char* key;
        uint32_t kind;
        int min, max, step;
    } rows[] = {
        {"display.window_scale", 1, 1, 8, 1}, {"graphics.resolution_scale", 1, 1, 4, 1},
        {"system.state_slot", 1, 1, 10, 1},   {"audio.volume", 1, 0, 100, 5},
        {"graphics.integer_scale", 0, 0, 1, 1},
    };
    for (const auto& r : rows) {
        const ZorvRuntimeUiItem* it = find(ui, r.key);
        ASSERT_NE(it, nullptr) << r.key;
        EXPECT_EQ(it->kind, r.kind) << r.key;
        EXPECT_EQ(it->min, r.min) << r.key;
        EXPECT_EQ(it->max, r.max) << r.key;
        EXPECT_EQ(it->step, r.step) << r.key;
    }
    EXPECT_STREQ(find(ui, "audio.volume")->help, "Set the in-game mixer volume.");
    zorv_runtime_ui_destroy(ui);
}

TEST(StandardMenu, ViewModeChoices) {
    const struct {
        uint32_t modes;
        std::vector<std::string> labels;
        std::vector<int> values;
    } cases[] = {
        {0, {"Native"}, {0}},
        {4, {"Native", "Adaptive"}, {0, 2}},
        {6, {"Native", "16:9 fixed", "Adaptive"}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        ZorvRuntimeUiStandardDesc d = desc_with(1u << 2);
        d.view_modes = c.modes;
        ZorvRuntimeUi* ui = zorv_runtime_ui_create_standard(&d);
        ASSERT_NE(ui, nullptr);
        const ZorvRuntimeUiItem* it = find(ui, "display.view_mode");
        ASSERT_EQ(it->choice_count, c.labels.size());
        for (size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(it->choice_labels[i], c.labels[i]);
            EXPECT_EQ(it->choice_values[i], c.values[i]);
        }
        EXPECT_EQ(it->min, 0);
        EXPECT_EQ(it->max, 2);
        zorv_runtime_ui_destroy(ui);
    }
    ZorvRuntimeUiStandardDesc d = desc_with(1u << 2);
    d.view_modes = 2;
    d.view_label_native = "Original";
    ZorvRuntimeUi* ui = zorv_runtime_ui_create_standard(&d);
    EXPECT_STREQ(find(ui, "display.view_mode")->choice_labels[0], "Original");
    zorv_runtime_ui_destroy(ui);
}

TEST(StandardMenu, LauncherAndQuitNeedTwoAcceptsExtrasOne) {
    ZorvRuntimeUiItem extra{};
    extra.key = "psx.extra";
    extra.section = "System";
    extra.label = "Extra";
    extra.kind = 3;
    ZorvRuntimeUiStandardDesc d = desc_with((1u << 17) | (1u << 18));
    d.extra_items = &extra;
    d.extra_count = 1;
    ZorvRuntimeUi* ui = zorv_runtime_ui_create_standard(&d);
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(zorv_runtime_ui_open_section(ui, "System"), 1);
    const struct {
        const char* key;
        int accepts_needed;
        const char* prompt;
    } rows[] = {{"system.return_to_launcher", 2, "Press again for the launcher"},
                {"system.quit", 2, "Press again to quit"},
                {"psx.extra", 1, nullptr}};
    for (size_t i = 0; i < 3; ++i) {
        g_actions.clear();
        ui->row = i;
        zorv_runtime_ui_handle_input(ui, 6, 1, 0);
        if (rows[i].accepts_needed == 2) {
            EXPECT_TRUE(g_actions.empty()) << rows[i].key;
            EXPECT_STREQ(ui->status, rows[i].prompt);
            zorv_runtime_ui_handle_input(ui, 6, 1, 0);
        }
        EXPECT_EQ(g_actions, std::vector<std::string>{rows[i].key});
    }
    zorv_runtime_ui_destroy(ui);
}

}  // namespace

}  // namespace runtime_ui_standard_test
