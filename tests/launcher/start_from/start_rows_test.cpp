// The START FROM rows drawn without a window: power-on, the groups with their hints and notes, row
// titles and subtitles, the other-build badge and warning, choosing a row, the thumbnail's pixels.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/model/launcher_model.h"
#include "launcher/start_from/start_rows.h"
#include "launcher/model/start_list.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace start_rows_test {

namespace {

LauncherStartEntry entry(int kind, const char* label, int64_t time) {
    LauncherStartEntry e{};
    e.kind = kind;
    e.slot = kind == 1 ? 0 : -1;
    e.time = time;
    std::snprintf(e.label, sizeof e.label, "%s", label);
    std::snprintf(e.path, sizeof e.path, "/saves/%s", label);
    return e;
}

TEST(StartRowText, TitlesAndSubtitles) {
    LauncherStartEntry state = entry(1, "Slot 4", 0);
    EXPECT_EQ(start_row_title(state), "Slot 4");
    state.disc = 2;
    EXPECT_EQ(start_row_title(state), "Slot 4 \xC2\xB7 Disc 2");
    LauncherStartEntry replay = entry(2, "run", 0);
    replay.disc = 2;  // a replay's title never names the disc
    EXPECT_EQ(start_row_title(replay), "run");
    replay.frames = 4500;
    replay.from_power_on = 1;
    const std::string date = start_row_subtitle(entry(1, "x", 0));
    EXPECT_EQ(start_row_subtitle(replay), date + " \xC2\xB7 1:15 \xC2\xB7 from power-on");
    replay.from_power_on = 0;
    replay.not_finished = 1;
    replay.frames = 3600 * 2 + 59;
    EXPECT_EQ(start_row_subtitle(replay), date + " \xC2\xB7 2:00 \xC2\xB7 from a save state \xC2\xB7 not finished");
}

TEST(StartRowText, ThumbnailPixelsBecomeRgbOpaque) {
    testsupport::ScratchDir dir("start-rows");
    // Eight bytes before the pixels; two pixels stored blue, green, red, ignored.
    const std::string file = dir.file("thumb.bin");
    ASSERT_TRUE(testsupport::write_text(file, std::string("12345678\x01\x02\x03\x00\x0A\x0B\x0C\x00", 16)));
    LauncherStartEntry e = entry(1, "Slot 1", 0);
    std::snprintf(e.thumbnail_path, sizeof e.thumbnail_path, "%s", file.c_str());
    e.thumbnail_offset = 8;
    e.thumbnail_width = 2;
    e.thumbnail_height = 1;
    EXPECT_EQ(start_thumbnail_rgba(e), std::string("\x03\x02\x01\xFF\x0C\x0B\x0A\xFF", 8));
    e.thumbnail_width = 3;  // more than the file holds
    EXPECT_EQ(start_thumbnail_rgba(e), "");
    e.thumbnail_width = 2;
    std::snprintf(e.thumbnail_path, sizeof e.thumbnail_path, "%s", dir.file("gone.bin").c_str());
    EXPECT_EQ(start_thumbnail_rgba(e), "");
}

class StartRowsGui : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        launcher_model_init(m_.get(), nullptr, nullptr, nullptr);
        m_->start_offered = true;
    }
    std::string frames(int count = 3) {
        return DrawnTextGui::frames(draw(), count);
    }
    std::string press(const std::string& label) { return DrawnTextGui::press(draw(), label); }
    std::function<void()> draw() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 800));
            ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_start_from(m_.get(), &theme_, 560.0f, 700.0f);
            ImGui::End();
        };
    }
    void set(const std::vector<LauncherStartEntry>& entries, LauncherStartStatus status) {
        launcher_model_set_start_entries(m_.get(), entries.data(), static_cast<int>(entries.size()), &status);
    }
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(StartRowsGui, WithoutEntriesPowerOnAndBothHints) {
    set({}, LauncherStartStatus{0, 0, 0, 0});
    const std::string seen = frames();
    for (const char* text : {"START FROM", "Power on", "The game starts as the console does.", "Save states", "Replays",
                             "No save state yet. In the game, the save-state menu (F7) makes one.",
                             "No replay yet. Tick Record replay below, or record in the game (F12)."}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_FALSE(shows(seen, "Not checked")) << "no entries, no identity note";
    EXPECT_EQ(launcher_model_start_selected(m_.get()), -1);
}

TEST_F(StartRowsGui, GroupsNotesAndChoosing) {
    LauncherStartEntry other = entry(1, "Slot 2", 200);
    other.build_match = 2;
    LauncherStartEntry replay = entry(2, "boss fight", 100);
    replay.frames = 4500;
    replay.from_power_on = 1;
    set({entry(1, "Slot 1", 300), other, replay}, LauncherStartStatus{0, 3, 6, 2});
    std::string seen = frames();
    for (const char* text : {"Slot 1", "Slot 2", "other build", "boss fight", "1:15", "from power-on",
                             "6 older ones are not listed.", "2 older ones are not listed.",
                             "3 of the other BIOS or of another program are not listed.",
                             "Not checked: whether this build made them (no overlay_codegen_hash.h beside the game)."}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_FALSE(shows(seen, "No save state yet"));
    EXPECT_FALSE(shows(seen, "Another build made this"));
    // Choosing the other build's save state warns that it will be refused.
    seen = press("Slot 2");
    EXPECT_EQ(launcher_model_start_selected(m_.get()), 1);
    seen = frames();
    EXPECT_TRUE(shows(seen, "Another build made this save state. This build refuses it and starts from power-on."))
        << seen;
    press("boss fight");
    EXPECT_EQ(launcher_model_start_selected(m_.get()), 2);
    press("Power on");
    EXPECT_EQ(launcher_model_start_selected(m_.get()), -1);
}

// How many times the last frame drew the glyph the font draws "…" with (its fallback mark where it
// has none).
int ellipses_drawn() {
    const ImFontGlyph* glyph = ImGui::GetIO().Fonts->Fonts[0]->FindGlyph(0x2026);
    if (glyph == nullptr) return -1;
    int count = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
        for (int i = 0; i + 3 < v.Size; i += 4) {
            if (v[i].uv.x == glyph->U0 && v[i].uv.y == glyph->V0) ++count;
        }
    }
    return count;
}

// In a narrow column a row's title and subtitle end in "…" within the row, and its tooltip holds
// them whole.
TEST_F(StartRowsGui, TextsTooLongForANarrowRowEndInAnEllipsis) {
    LauncherStartEntry state = entry(1, "Slot 1 before the long bridge", 300);
    set({state}, LauncherStartStatus{0, 0, 0, 0});
    const auto narrow = [this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(260, 800));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        draw_start_from(m_.get(), &theme_, 240.0f, 700.0f);
        ImGui::End();
    };
    const std::string seen = DrawnTextGui::frames(narrow, 3);
    EXPECT_TRUE(shows(seen, "The game starts")) << seen;
    EXPECT_FALSE(shows(seen, "the console does.")) << seen;
    EXPECT_TRUE(shows(seen, "Slot 1 before")) << seen;
    EXPECT_FALSE(shows(seen, "long bridge")) << seen;
    EXPECT_EQ(ellipses_drawn(), 2) << "the power-on row's subtitle and the save state's title";
    const std::string tip = DrawnTextGui::press(narrow, "Power on");
    EXPECT_TRUE(shows(tip, "The game starts as the console does.")) << "the tooltip holds the whole text\n" << tip;
}

// Given no height, the region is as tall as its rows, at most 330 pixels.
TEST_F(StartRowsGui, WithoutAHeightTheRegionFollowsItsRowsUpTo330) {
    const auto height_of = [this] {
        float height = 0.0f;
        DrawnTextGui::frames(
            [&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(600, 800));
                ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
                draw_start_from(m_.get(), &theme_, 560.0f, 0.0f);
                height = ImGui::GetItemRectSize().y;
                ImGui::End();
            },
            3);
        return height;
    };
    set({}, LauncherStartStatus{0, 0, 0, 0});
    const float few = height_of();
    EXPECT_GT(few, 100.0f);
    EXPECT_LT(few, 330.0f);
    std::vector<LauncherStartEntry> many;
    for (int i = 0; i < 12; ++i) many.push_back(entry(1 + i % 2, ("Entry " + std::to_string(i)).c_str(), 100 - i));
    set(many, LauncherStartStatus{0, 0, 0, 0});
    EXPECT_FLOAT_EQ(height_of(), 330.0f);
}

}  // namespace

}  // namespace start_rows_test
