// In-game menu model: sections and folders from row paths, navigation, value changes and actions
// through the callbacks, the press-again confirmation, status line, text rows and view rows.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "launcher/runtime_ui/runtime_ui.h"
#include "launcher/runtime_ui/runtime_ui_soft.h"

namespace runtime_ui_model_test {

namespace {

// Values keyed by item key; disabled keys; counts of calls.
struct Host {
    std::map<std::string, int> values;
    std::map<std::string, bool> disabled;
    std::vector<int> visibility;
    std::vector<std::string> actions;
    int changed = 0;
    bool refuse_set = false;
    std::string text = "hello";
};

int get(void* u, const ZorvRuntimeUiItem* item, int* out) {
    auto* h = static_cast<Host*>(u);
    auto it = h->values.find(item->key);
    if (it == h->values.end()) return 0;
    *out = it->second;
    return 1;
}
int set(void* u, const ZorvRuntimeUiItem* item, int value) {
    auto* h = static_cast<Host*>(u);
    if (h->refuse_set) return 0;
    h->values[item->key] = value;
    return 1;
}
int action(void* u, const ZorvRuntimeUiItem* item) {
    static_cast<Host*>(u)->actions.push_back(item->key);
    return 1;
}
int enabled(void* u, const ZorvRuntimeUiItem* item) {
    auto* h = static_cast<Host*>(u);
    auto it = h->disabled.find(item->key);
    return it != h->disabled.end() && it->second ? 0 : 1;
}
void changed(void* u) { ++static_cast<Host*>(u)->changed; }
void visibility(void* u, int open) { static_cast<Host*>(u)->visibility.push_back(open); }
int get_text(void* u, const ZorvRuntimeUiItem*, char* buf, size_t size) {
    std::snprintf(buf, size, "%s", static_cast<Host*>(u)->text.c_str());
    return 1;
}
int commit_text(void* u, const ZorvRuntimeUiItem*, const char* text) {
    static_cast<Host*>(u)->text = text;
    return 1;
}

ZorvRuntimeUiItem row(const char* key, const char* section, uint32_t kind = 0, int min = 0, int max = 1,
                      int step = 1) {
    ZorvRuntimeUiItem it{};
    it.key = key;
    it.section = section;
    it.label = key;
    it.kind = kind;
    it.min = min;
    it.max = max;
    it.step = step;
    return it;
}

struct Menu {
    Host host;
    std::vector<ZorvRuntimeUiItem> items;
    ZorvRuntimeUi* ui = nullptr;
    explicit Menu(std::vector<ZorvRuntimeUiItem> rows, uint32_t nav = 0) : items(std::move(rows)) {
        ZorvRuntimeUiDesc d{};
        d.items = items.data();
        d.item_count = items.size();
        d.user = &host;
        d.get = get;
        d.set = set;
        d.action = action;
        d.enabled = enabled;
        d.changed = changed;
        d.visibility = visibility;
        d.get_text = get_text;
        d.commit_text = commit_text;
        d.nav_flags = nav;
        ui = zorv_runtime_ui_create(&d);
    }
    ~Menu() { zorv_runtime_ui_destroy(ui); }
    void press(int code, int repeat = 0) { zorv_runtime_ui_handle_input(ui, code, 1, repeat); }
    std::vector<std::string> sections() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < ui->section_count; ++i) out.push_back(ui->section_names[i]);
        return out;
    }
    // Entries of the current page: item keys, folders as "[name]".
    std::vector<std::string> page() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < zorv_runtime_ui_page_entry_count(ui); ++i) {
            char name[64];
            const ZorvRuntimeUiItem* it = zorv_runtime_ui_page_entry(ui, i, name, sizeof name);
            out.push_back(it != nullptr ? std::string(it->key) : "[" + std::string(name) + "]");
        }
        return out;
    }
};

using Strings = std::vector<std::string>;

TEST(RuntimeUiModel, CreationRefusesMissingParts) {
    ZorvRuntimeUiItem it = row("a", "A");
    ZorvRuntimeUiDesc d{};
    EXPECT_EQ(zorv_runtime_ui_create(nullptr), nullptr);
    EXPECT_EQ(zorv_runtime_ui_create(&d), nullptr);
    d.items = &it;
    EXPECT_EQ(zorv_runtime_ui_create(&d), nullptr);
    d.item_count = 1;
    ZorvRuntimeUi* ui = zorv_runtime_ui_create(&d);
    ASSERT_NE(ui, nullptr);
    EXPECT_FLOAT_EQ(ui->dim, 0.5882353f);
    EXPECT_FLOAT_EQ(ui->opacity, 1.0f);
    EXPECT_EQ(zorv_runtime_ui_is_open(ui), 0);
    zorv_runtime_ui_destroy(ui);
}

TEST(RuntimeUiModel, NullMenuDoesNothing) {
    EXPECT_EQ(zorv_runtime_ui_handle_input(nullptr, 0, 1, 0), 0);
    EXPECT_EQ(zorv_runtime_ui_open_section(nullptr, "A"), 0);
    EXPECT_EQ(zorv_runtime_ui_view_row_count(nullptr), 0u);
    EXPECT_EQ(zorv_runtime_ui_confirm(nullptr, nullptr, nullptr), 0);
    zorv_runtime_ui_open(nullptr);
    zorv_runtime_ui_close(nullptr);
    zorv_runtime_ui_destroy(nullptr);
}

TEST(RuntimeUiModel, SectionsAndPagesFromPaths) {
    struct Case {
        std::vector<ZorvRuntimeUiItem> items;
        Strings sections;
        const char* open_section;
        int enter_folder;  // -1: stay on the section page
        Strings page;
    };
    const std::vector<Case> cases = {
        {{row("g1", "Graphics"), row("adv", "Display/Advanced"), row("g2", "Graphics"), row("s", "")},
         {"Graphics", "Display", "Settings"}, "Display", -1, {"[Advanced]"}},
        {{row("x", "A/B/x"), row("b", "A/B")}, {"A"}, "A", -1, {"[B]"}},
        {{row("x", "A/B/x"), row("b", "A/B")}, {"A"}, "A", 0, {"[x]", "b"}},
        {{row("bad1", "/A"), row("bad2", "A/"), row("bad3", "A//B"), row("ok", nullptr)}, {"Settings"}, "Settings", -1,
         {"ok"}},
        {{row("d1", "Display"), row("d2", "Displayed"), row("d3", "Display/Sub"), row("d4", "Display")},
         {"Display", "Displayed"}, "Display", -1, {"d1", "[Sub]", "d4"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Menu m(cases[i].items);
        ASSERT_NE(m.ui, nullptr) << i;
        EXPECT_EQ(m.sections(), cases[i].sections) << i;
        ASSERT_EQ(zorv_runtime_ui_open_section(m.ui, cases[i].open_section), 1) << i;
        if (cases[i].enter_folder >= 0) {
            EXPECT_EQ(zorv_runtime_ui_enter_folder(m.ui, size_t(cases[i].enter_folder)), 1) << i;
        }
        EXPECT_EQ(m.page(), cases[i].page) << i;
    }
}

TEST(RuntimeUiModel, InvalidPathsOnlyGiveNoMenuRows) {
    Menu m({row("bad", "/A")});
    ASSERT_NE(m.ui, nullptr);
    EXPECT_EQ(m.ui->section_count, 0u);
    m.press(0);
    EXPECT_EQ(zorv_runtime_ui_view_row_count(m.ui), 0u);
    m.press(6);
    EXPECT_EQ(m.ui->in_section, 0);
}

TEST(RuntimeUiModel, FolderDepthAndLengthLimits) {
    // Nine nested folders: the ninth is refused.
    Menu m({row("deep", "S/a/b/c/d/e/f/g/h/i")});
    ASSERT_EQ(zorv_runtime_ui_open_section(m.ui, "S"), 1);
    for (int level = 0; level < 8; ++level) ASSERT_EQ(zorv_runtime_ui_enter_folder(m.ui, 0), 1) << level;
    EXPECT_EQ(m.ui->depth, 8);
    EXPECT_EQ(zorv_runtime_ui_enter_folder(m.ui, 0), 0);
    EXPECT_STREQ(m.ui->folder, "a/b/c/d/e/f/g/h");
    char title[64];
    zorv_runtime_ui_page_title(m.ui, title, sizeof title);
    EXPECT_STREQ(title, "S > a > b > c > d > e > f > g > h");
    for (int level = 8; level > 0; --level) EXPECT_EQ(zorv_runtime_ui_leave_folder(m.ui), 1);
    EXPECT_EQ(zorv_runtime_ui_leave_folder(m.ui), 0);

    // A folder path over 191 characters is refused.
    const std::string long_name(100, 'n');
    const std::string path = "S/" + long_name + "/" + long_name + "/x";
    Menu l({row("long", path.c_str())});
    ASSERT_EQ(zorv_runtime_ui_open_section(l.ui, "S"), 1);
    EXPECT_EQ(zorv_runtime_ui_enter_folder(l.ui, 0), 1);
    EXPECT_EQ(zorv_runtime_ui_enter_folder(l.ui, 0), 0);
    EXPECT_EQ(l.ui->depth, 1);
}

TEST(RuntimeUiModel, PageTitleBounds) {
    Menu m({row("c", "Graphics/Advanced/Colour")});
    ASSERT_EQ(zorv_runtime_ui_open_section(m.ui, "Graphics"), 1);
    zorv_runtime_ui_enter_folder(m.ui, 0);
    zorv_runtime_ui_enter_folder(m.ui, 0);
    const struct {
        size_t size;
        const char* text;
    } cases[] = {{64, "Graphics > Advanced > Colour"}, {5, "G"}, {4, ""}, {1, ""}, {14, "Graphics > "}};
    for (const auto& c : cases) {
        char buf[64];
        std::memset(buf, 'X', sizeof buf);
        zorv_runtime_ui_page_title(m.ui, buf, c.size);
        EXPECT_STREQ(buf, c.text) << c.size;
    }
}

TEST(RuntimeUiModel, UpDownWrapInPagesAndSections) {
    Menu m({row("a", "S"), row("b", "S"), row("c", "S"), row("t", "T")});
    m.press(0);
    EXPECT_EQ(m.host.visibility, std::vector<int>{1});
    m.press(2);
    EXPECT_EQ(m.ui->section, 1u);  // up from the first section wraps to the last
    m.press(3);
    EXPECT_EQ(m.ui->section, 0u);
    m.press(6);
    ASSERT_EQ(m.ui->in_section, 1);
    m.press(2);
    EXPECT_EQ(m.ui->row, 2u);
    m.press(3, 1);
    EXPECT_EQ(m.ui->row, 0u);
    m.press(1);
    EXPECT_EQ(m.ui->in_section, 0);
    m.press(1);
    EXPECT_EQ(zorv_runtime_ui_is_open(m.ui), 0);
    EXPECT_EQ(m.host.visibility, (std::vector<int>{1, 0}));
}

TEST(RuntimeUiModel, SkippingDisabledRows) {
    Menu m({row("a", "S"), row("b", "S"), row("c", "S"), row("d", "S")}, 1);
    m.host.disabled = {{"a", true}, {"b", true}, {"d", true}};
    for (auto& [k, v] : std::map<std::string, int>{{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}}) m.host.values[k] = v;
    ASSERT_EQ(zorv_runtime_ui_open_section(m.ui, "S"), 1);
    EXPECT_EQ(m.ui->row, 2u);
    m.press(3);
    EXPECT_EQ(m.ui->row, 2u);
    m.press(2);
    EXPECT_EQ(m.ui->row, 2u);
    m.host.disabled["c"] = true;  // every row disabled: the selection stays put
    m.press(3);
    EXPECT_EQ(m.ui->row, 2u);
}

TEST(RuntimeUiModel, ValueChangesByKind) {
    const char* const three[] = {"A", "B", "C"};
    const int32_t odd_values[] = {0, 1, -1};
    ZorvRuntimeUiItem choice = row("choice", "S", 2, 0, 2);
    choice.choice_labels = three;
    ZorvRuntimeUiItem valued = row("valued", "S", 2, -1, 1);
    valued.choice_labels = three;
    valued.choice_count = 3;
    valued.choice_values = odd_values;
    struct Case {
        ZorvRuntimeUiItem item;
        int start;
        int code;
        int repeat;
        int expect;
    };
    const std::vector<Case> cases = {
        {row("toggle", "S"), 0, 5, 0, 1},
        {row("toggle", "S"), 1, 4, 0, 0},
        {row("toggle", "S"), 0, 6, 0, 1},
        {row("toggle", "S"), 0, 5, 1, 0},  // a held direction does not flicker a toggle
        {row("int", "S", 1, 1, 8, 1), 8, 5, 0, 8},
        {row("int", "S", 1, 1, 8, 1), 1, 4, 0, 1},
        {row("int", "S", 1, 0, 100, 5), 50, 5, 1, 55},
        {row("int", "S", 1, 0, 100, 0), 50, 4, 0, 49},
        {row("int", "S", 1, 0, 100, 10), 95, 5, 0, 100},
        {row("int", "S", 1, 0, 100, 10), 40, 6, 0, 50},
        {choice, 2, 5, 0, 0},
        {choice, 0, 4, 0, 2},
        {choice, 1, 6, 0, 2},
        {valued, -1, 5, 0, 0},
        {valued, 0, 4, 0, -1},
        {valued, 7, 5, 0, 1},  // no matching value: from the first choice
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Menu m({cases[i].item});
        m.host.values[cases[i].item.key] = cases[i].start;
        zorv_runtime_ui_open_section(m.ui, "S");
        m.press(cases[i].code, cases[i].repeat);
        EXPECT_EQ(m.host.values[cases[i].item.key], cases[i].expect) << i;
        const bool moved = cases[i].expect != cases[i].start;
        EXPECT_EQ(m.host.changed, moved ? 1 : 0) << i;
        EXPECT_EQ(m.ui->status_frames, moved ? 90 : 0) << i;
        if (moved) { EXPECT_STREQ(m.ui->status, "Saved"); }
    }
}

ZorvRuntimeUi* g_explaining = nullptr;
int set_and_explain(void*, const ZorvRuntimeUiItem*, int) {
    zorv_runtime_ui_set_status(g_explaining, "Applies after a restart");
    return 1;
}

TEST(RuntimeUiModel, ASetThatExplainsItselfKeepsItsLine) {
    Menu m({row("t", "S")});
    m.host.values["t"] = 0;
    m.ui->desc.set = set_and_explain;
    g_explaining = m.ui;
    zorv_runtime_ui_open_section(m.ui, "S");
    m.press(6);
    EXPECT_STREQ(m.ui->status, "Applies after a restart");
    EXPECT_EQ(m.host.changed, 1);
    g_explaining = nullptr;
}

TEST(RuntimeUiModel, RefusedOrDisabledChangesLeaveNoStatus) {
    Menu m({row("t", "S"), row("a", "S", 3, 0, 0, 0)});
    m.host.values["t"] = 0;
    zorv_runtime_ui_open_section(m.ui, "S");
    m.host.refuse_set = true;
    m.press(6);
    EXPECT_EQ(m.ui->status_frames, 0);
    EXPECT_EQ(m.host.changed, 0);
    m.host.refuse_set = false;
    m.host.disabled["t"] = true;
    m.press(6);
    EXPECT_EQ(m.host.values["t"], 0);
    m.press(3);
    m.press(6, 1);  // accept repeats never run actions
    EXPECT_TRUE(m.host.actions.empty());
    m.press(6);
    EXPECT_EQ(m.host.actions, Strings{"a"});
    EXPECT_STREQ(m.ui->status, "Done");
}

TEST(RuntimeUiModel, ConfirmationNeedsSecondPressWhilePromptShows) {
    Menu m({row("quit", "S", 3, 0, 0, 0)});
    const char* prompts[] = {"Press again to quit"};
    m.ui->confirm_texts = static_cast<const char**>(std::calloc(1, sizeof(const char*)));
    m.ui->confirm_texts[0] = prompts[0];
    zorv_runtime_ui_open_section(m.ui, "S");
    m.press(6);
    EXPECT_TRUE(m.host.actions.empty());
    EXPECT_STREQ(m.ui->status, "Press again to quit");
    EXPECT_EQ(m.ui->status_frames, 180);
    m.press(6);
    EXPECT_EQ(m.host.actions, Strings{"quit"});

    // After the prompt's 180 drawn frames the next accept shows the prompt again.
    std::vector<uint32_t> px(64 * 48);
    m.press(6);
    for (int f = 0; f < 180; ++f) zorv_runtime_ui_render_argb8888(m.ui, px.data(), 64, 48, 64 * 4);
    EXPECT_EQ(m.ui->status_frames, 0);
    m.press(6);
    EXPECT_EQ(m.host.actions.size(), 1u);
    EXPECT_EQ(m.ui->status_frames, 180);

    // Closing while a confirmation is pending drops it with its status line.
    zorv_runtime_ui_close(m.ui);
    EXPECT_EQ(m.ui->status_frames, 0);
    EXPECT_STREQ(m.ui->status, "");
    EXPECT_EQ(m.ui->pending_confirm, nullptr);
}

TEST(RuntimeUiModel, CallerConfirmAndStatusClearEachOther) {
    Menu m({row("a", "S", 3, 0, 0, 0), row("b", "S", 3, 0, 0, 0)});
    const ZorvRuntimeUiItem* a = &m.items[0];
    const ZorvRuntimeUiItem* b = &m.items[1];
    EXPECT_EQ(zorv_runtime_ui_confirm(m.ui, a, nullptr), 0);
    EXPECT_STREQ(m.ui->status, "Press again to confirm");
    EXPECT_EQ(zorv_runtime_ui_confirm(m.ui, b, "B?"), 0);  // another item starts over
    EXPECT_EQ(zorv_runtime_ui_confirm(m.ui, a, "A?"), 0);
    zorv_runtime_ui_set_status(m.ui, "other");
    EXPECT_EQ(zorv_runtime_ui_confirm(m.ui, a, "A?"), 0);
    EXPECT_EQ(zorv_runtime_ui_confirm(m.ui, a, "A?"), 1);
    zorv_runtime_ui_set_status(m.ui, nullptr);
    EXPECT_EQ(m.ui->status_frames, 0);
    zorv_runtime_ui_set_status(m.ui, std::string(120, 'x').c_str());
    EXPECT_EQ(std::strlen(m.ui->status), sizeof m.ui->status - 1) << "a longer line is cut to the status's room";
}

TEST(RuntimeUiModel, TextRows) {
    Menu m({row("name", "S", 4)});
    zorv_runtime_ui_open_section(m.ui, "S");
    EXPECT_EQ(zorv_runtime_ui_wants_text_input(m.ui), 0);
    m.press(6);
    EXPECT_EQ(zorv_runtime_ui_wants_text_input(m.ui), 1);
    EXPECT_STREQ(m.ui->text_buf, "hello");
    EXPECT_EQ(zorv_runtime_ui_commit_text(m.ui, &m.items[0], "world"), 1);
    EXPECT_EQ(m.host.text, "world");
    EXPECT_EQ(m.host.changed, 1);
    char small[4];
    zorv_runtime_ui_current_text(m.ui, &m.items[0], small, sizeof small);
    EXPECT_STREQ(small, "wor");
    zorv_runtime_ui_close(m.ui);
    EXPECT_EQ(m.ui->text_active, 0);
}

TEST(RuntimeUiModel, ViewRowsAndValueTexts) {
    const char* const labels[] = {"Low", "High"};
    ZorvRuntimeUiItem c = row("c", "S", 2, 0, 1);
    c.choice_labels = labels;
    ZorvRuntimeUiItem missing = row("missing", "S", 1, 0, 9);
    Menu m({row("t", "S"), row("i", "S", 1, 0, 9), c, row("go", "S", 3), missing, row("f", "S/Folder")});
    m.host.values = {{"t", 1}, {"i", 7}, {"c", 5}};
    zorv_runtime_ui_open(m.ui);
    ZorvRuntimeUiRow r{};
    ASSERT_EQ(zorv_runtime_ui_view_row_count(m.ui), 1u);
    ASSERT_EQ(zorv_runtime_ui_view_row(m.ui, 0, &r), 1);
    EXPECT_STREQ(r.label, "S");
    EXPECT_EQ(zorv_runtime_ui_view_row(m.ui, 1, &r), 0);
    m.press(6);
    const char* values[] = {"On", "7", "?", ">", "?", ""};
    ASSERT_EQ(zorv_runtime_ui_view_row_count(m.ui), 6u);
    for (size_t i = 0; i < 6; ++i) {
        ASSERT_EQ(zorv_runtime_ui_view_row(m.ui, i, &r), 1);
        EXPECT_STREQ(r.value, values[i]) << i;
    }
    EXPECT_EQ(r.item, nullptr);
    EXPECT_STREQ(r.label, "Folder");
    m.host.values["c"] = 1;
    zorv_runtime_ui_view_row(m.ui, 2, &r);
    EXPECT_STREQ(r.value, "High");
}

TEST(RuntimeUiModel, SectionItemsCountOnlyExactSectionText) {
    Menu m({row("a", "Display"), row("b", "Display/Advanced"), row("c", nullptr), row("d", "Display")});
    EXPECT_EQ(zorv_runtime_ui_section_item_count(m.ui, 0), 2u);
    EXPECT_EQ(zorv_runtime_ui_section_item(m.ui, 0, 1), &m.items[3]);
    EXPECT_EQ(zorv_runtime_ui_section_item_count(m.ui, 1), 0u);  // "Settings", from a null section text
    EXPECT_EQ(zorv_runtime_ui_section_item(m.ui, 0, 2), nullptr);
}

TEST(RuntimeUiModel, VisibilityOncePerRealChange) {
    Menu m({row("a", "S")});
    zorv_runtime_ui_open(m.ui);
    zorv_runtime_ui_open(m.ui);
    EXPECT_EQ(zorv_runtime_ui_open_section(m.ui, "S"), 1);
    EXPECT_EQ(zorv_runtime_ui_open_section(m.ui, "Nope"), 0);
    zorv_runtime_ui_close(m.ui);
    zorv_runtime_ui_close(m.ui);
    m.press(0, 1);  // a repeat does not open
    m.press(0);
    EXPECT_EQ(m.host.visibility, (std::vector<int>{1, 0, 1}));
    zorv_runtime_ui_destroy(m.ui);
    m.ui = nullptr;
    EXPECT_EQ(m.host.visibility, (std::vector<int>{1, 0, 1, 0}));
}

TEST(RuntimeUiModel, BackdropAndToast) {
    Menu m({row("a", "S")});
    zorv_runtime_ui_set_backdrop(m.ui, 2.0f, -1.0f);
    EXPECT_EQ(m.ui->dim, 1.0f);
    EXPECT_EQ(m.ui->opacity, 0.0f);
    EXPECT_EQ(zorv_runtime_ui_toast_visible(m.ui), 0);
    zorv_runtime_ui_set_toast(m.ui, nullptr, "body");
    EXPECT_EQ(zorv_runtime_ui_toast_visible(m.ui), 1);
    zorv_runtime_ui_set_toast(m.ui, "", "");
    EXPECT_EQ(zorv_runtime_ui_toast_visible(m.ui), 0);
}

}  // namespace

}  // namespace runtime_ui_model_test
