// First-run setup wizard: the "First-run setup" modal with its build-tools page and its main page
// (BIOS, image or disc roster, preparation, the continue row), worded by console family.
#include "launcher/setup_wizard/setup_wizard.h"

#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/bios_prompts.h"
#include "launcher/model/launcher_discs.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/prep_job.h"
#include "launcher/settings_pages/system_page.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/ui_browser.h"
#include "launcher/window/dashboard/ui_panel_disc.h"
#include "launcher/window/ui_widgets.h"

namespace {

constexpr const char* kPopup = "First-run setup";
constexpr const char* kRedumper = "https://github.com/superg/redumper";
const char* const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void wrapped(const ZuzColor& colour, const char* text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, vec(colour));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
}

void gap(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

void tooltip_when_hovered(const char* text) {
    if (text != nullptr && text[0] != '\0' && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", text);
    }
}

bool contains_ci(const char* haystack, const char* needle) {
    const size_t n = std::strlen(needle);
    for (const char* p = haystack; *p != '\0'; ++p) {
        size_t i = 0;
        while (i < n && p[i] != '\0' && SDL_toupper(static_cast<unsigned char>(p[i])) == needle[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

// The title as a sentence names it: a catalogue title with its article moved behind ("Quarrelmoor,
// The") gets the article in front again ("The Quarrelmoor").
std::string title_of(const LauncherModel* m) {
    const char* t = m->game != nullptr ? m->game->title : nullptr;
    if (t == nullptr || t[0] == '\0') return "this game";
    const std::string title = t;
    for (const char* article : {"The", "A", "An"}) {
        const std::string tail = std::string(", ") + article;
        if (title.size() > tail.size() && title.compare(title.size() - tail.size(), tail.size(), tail) == 0) {
            return std::string(article) + " " + title.substr(0, title.size() - tail.size());
        }
    }
    return title;
}

const char* noun_of(const LauncherModel* m) {
    const char* n = m->game != nullptr ? m->game->media_noun : nullptr;
    return n != nullptr && n[0] != '\0' ? n : "ROM";
}

bool flag(const LauncherModel* m, int32_t ZorvLauncherCGameInfo::*member) {
    return m->game != nullptr && m->game->*member != 0;
}

bool preparation(const LauncherModel* m) {
    return m->game != nullptr && (m->game->prepare_disc != nullptr || m->game->prepare_disc_progress != nullptr);
}

bool media_is_disc(const LauncherModel* m) { return m->profile != nullptr && m->profile->media_is_disc != 0; }

bool image_selected(const LauncherModel* m) { return m->image_path[0] != '\0'; }

bool image_readable(const LauncherModel* m) {
    return image_selected(m) && std::strcmp(m->image_size_text, "--") != 0;
}

// A running job replaces the wizard by the progress window within the same frame.
bool hand_to_progress(LauncherModel* m, const LauncherTheme* th) {
    if (!m->job_busy) return false;
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    draw_setup_progress_modal(m, th);
    return true;
}

void end_wizard(const LauncherModel* m) {
    ImGui::EndPopup();
    if (m->setup_open && !ImGui::IsPopupOpen(kPopup)) ImGui::OpenPopup(kPopup);
}

void setup_url_link(const LauncherTheme* th) {
    ImGui::TextColored(vec(th->accent), "Open redumper");
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", kRedumper);
    }
    if (ImGui::IsItemClicked()) SDL_OpenURL(kRedumper);  // a fixed address, no outside text
}

void status_lines(const LauncherModel* m, const LauncherTheme* th) {
    if (m->progress_text[0] != '\0') {
        gap(8.0f);
        wrapped(th->good, m->progress_text);
    }
    if (m->job_error[0] != '\0') {
        gap(6.0f);
        wrapped(th->warn, m->job_error);
    }
    gap(14.0f);
}

void mark(bool ok, const LauncherTheme* th) {
    if (ok) {
        ImGui::TextColored(vec(th->good), "OK");
    } else {
        ImGui::TextColored(vec(th->warn), "Needed");
    }
}

// Returns true when the wizard handed over to the progress window (the popup is ended).
bool build_tools_page(LauncherModel* m, const LauncherTheme* th) {
    char text[512];
    ImGui::TextColored(vec(th->accent), "Build tools");
    std::snprintf(text, sizeof text,
                  "%s builds game sources on your machine. Linux and macOS use build tools installed on your system.",
                  title_of(m).c_str());
    wrapped(th->text_muted, text);
    gap(12.0f);
    ImGui::TextUnformatted("1. Native build tools");
    wrapped(th->text_muted,
            "Install CMake, Ninja, Python 3, and either Clang or GCC with your package manager. Make sure they are on "
            "PATH, then select Check tools.");
    status_lines(m, th);
    if (ImGui::Button("Check tools##tc_next", ImVec2(140.0f, 34.0f))) {
        launcher_model_start_ensure_toolchain(m);
        if (hand_to_progress(m, th)) return true;
    }
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Quit"), ImVec2(100.0f, 34.0f))) m->exit_request = 2;
    return false;
}

void header(LauncherModel* m, const LauncherTheme* th, SetupFamily family, bool confirm_only, bool regen) {
    const std::string title_text = title_of(m);
    const char* title = title_text.c_str();
    const char* noun = noun_of(m);
    const bool bios = flag(m, &ZorvLauncherCGameInfo::bios_required);
    const bool openbios = launcher_model_bundled_bios_offered(m) != 0;
    char heading[192];
    char text[640];
    if (confirm_only && !regen) {
        std::snprintf(heading, sizeof heading, bios ? "Confirm BIOS and %s" : "Confirm %s", noun);
        if (family == kFamilyPlayStation && bios) {
            std::snprintf(text, sizeof text,
                          openbios ? "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and "
                                     "a Redump-style .cue with sibling .bin tracks so %s can launch. Your previous "
                                     "disc/BIOS picks were cleared from settings."
                                   : "This build is already generated. Select a PlayStation BIOS and a Redump-style .cue "
                                     "with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks were "
                                     "cleared from settings.",
                          title);
        } else if (bios) {
            std::snprintf(text, sizeof text,
                          "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 "
                          "previous picks were cleared from settings.",
                          noun);
        } else {
            std::snprintf(text, sizeof text,
                          "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick was "
                          "cleared from settings.",
                          noun);
        }
    } else if (!confirm_only && !regen) {
        std::snprintf(heading, sizeof heading, "Setup required");
        if (family == kFamilySnes) {
            std::snprintf(text, sizeof text,
                          "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must "
                          "legally own this dump).",
                          title, noun);
        } else if (family == kFamilyGba && bios) {
            std::snprintf(text, sizeof text,
                          "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both "
                          "below (you must legally own these dumps).",
                          title, noun);
        } else if (family == kFamilyPlayStation && bios) {
            std::snprintf(text, sizeof text, "%s needs a %s to launch. You must legally own the dumps.", title, noun);
        } else if (bios) {
            std::snprintf(text, sizeof text,
                          "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must "
                          "legally own these dumps).",
                          title, noun);
        } else {
            std::snprintf(text, sizeof text,
                          "%s needs a playable %s before you can launch. Pick your file below (you must legally own "
                          "this dump).",
                          title, noun);
        }
    } else if (launcher_model_bios_prepare_available(m) != 0) {
        std::snprintf(heading, sizeof heading, "%s", launcher_model_bios_prepare_title(m));
        std::snprintf(text, sizeof text, "%s", launcher_model_bios_prepare_note(m));
    } else {
        std::snprintf(heading, sizeof heading, "Rebuild required for this BIOS");
        std::snprintf(text, sizeof text,
                      openbios ? "%s was built against a different BIOS. Keep your selection below and choose Generate "
                                 "& rebuild to compile this one in (you need a disc image for that), or switch back to "
                                 "OpenBIOS to play now."
                               : "%s was built against a different BIOS. Keep your selection below and choose Generate "
                                 "& rebuild to compile this one in (you need a disc image for that).",
                      title);
    }
    ImGui::TextColored(vec(th->accent), "%s", heading);
    wrapped(th->text_muted, text);
    gap(10.0f);
}

void bios_section(LauncherModel* m, const LauncherTheme* th, SetupFamily family) {
    const bool openbios = launcher_model_bundled_bios_offered(m) != 0;
    const char* heading = "1. BIOS";
    const char* note = "Browse for a BIOS image required by this console.";
    const char* empty = "(none selected)";
    const char* picker = "Select BIOS file";
    if (family == kFamilyPlayStation) {
        picker = "Select PlayStation BIOS";
        if (openbios) {
            heading = "1. PlayStation BIOS (optional)";
            note = "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).";
            empty = "OpenBIOS";
        } else {
            heading = "1. PlayStation BIOS";
            note = "This build needs a PlayStation BIOS image (exactly 512 KB). Select your own dump.";
        }
    } else if (family == kFamilyGba) {
        heading = "1. GBA BIOS (required)";
        note = "Select gba_bios.bin (16 KB, SHA-1 starting 300c20df), dumped from your own Game Boy Advance. Setup "
               "packages do not ship a redistributable GBA BIOS.";
        picker = "Select GBA BIOS (gba_bios.bin)";
    }
    ImGui::TextUnformatted(heading);
    wrapped(th->text_muted, note);
    mark(m->bios_ready, th);
    ImGui::SameLine();
    const char* path = m->settings.bios_path;
    char shown[1024];
    elide_left(path[0] != '\0' ? path : empty, 300.0f, shown, sizeof shown);
    ImGui::TextColored(vec(path[0] != '\0' ? th->text : th->text_muted), "%s", shown);
    ImGui::SameLine();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
    if (ImGui::Button("Browse BIOS##setup", ImVec2(120.0f, 32.0f))) request_bios_picker(m, picker, true);
    if (family == kFamilyPlayStation && openbios) {
        ImGui::SameLine();
        const bool already = path[0] == '\0';
        ImGui::BeginDisabled(already);
        if (ImGui::Button("Use OpenBIOS##setup", ImVec2(128.0f, 32.0f))) launcher_model_request_bios_path(m, "");
        ImGui::EndDisabled();
        tooltip_when_hovered(already ? "OpenBIOS is already selected." : "Switch to bundled OpenBIOS (no rebuild).");
    }
    ImGui::PopStyleVar();
    if (m->bios_status_text[0] != '\0') {
        wrapped(m->bios_retail || m->bios_needs_regen ? th->warn : th->text_muted, m->bios_status_text);
    }
    gap(12.0f);
}

const char* image_hint(SetupFamily family) {
    switch (family) {
        case kFamilyGba: return "Select your verified Game Boy Advance ROM (.gba).";
        case kFamilySnes: return "Select your Super Nintendo ROM (.sfc / .smc).";
        default: return "Select your game ROM file.";
    }
}

void disc_note(const LauncherTheme* th) {
    wrapped(th->text_muted,
            "psxzorv games require a .cue + .bin dump of the disc, a .chd compressed dump, an .iso image of its data "
            "track, or an official re-release image (.car) of the store edition. Note the number of tracks required by this project; multitrack discs "
            "are often Redump-formatted dumps. You can make your own dump from the original disc with redumper. You "
            "cannot convert a single-track .bin or .iso to multitrack.");
}

void single_image_section(LauncherModel* m, const LauncherTheme* th, SetupFamily family, const char* step) {
    const char* noun = noun_of(m);
    ImGui::Text("%s. %s image", step, noun);
    if (family == kFamilyPlayStation) {
        disc_note(th);
        setup_url_link(th);
    } else {
        wrapped(th->text_muted, image_hint(family));
    }
    const bool ok = image_readable(m) && (!media_is_disc(m) || m->disc.verdict == 1 || m->disc.verdict == 2);
    mark(ok, th);
    ImGui::SameLine();
    char shown[1024];
    elide_left(image_selected(m) ? m->image_path : "(none selected)", 360.0f, shown, sizeof shown);
    ImGui::TextColored(vec(th->text), "%s", shown);
    ImGui::SameLine();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
    char label[96];
    std::snprintf(label, sizeof label, "Browse %s##setup", noun);
    if (ImGui::Button(label, ImVec2(128.0f, 32.0f))) {
        char title[128];
        std::snprintf(title, sizeof title,
                      family == kFamilyPlayStation ? "Select %s (.cue/.bin/.iso/.car/.chd)" : "Select %s", noun);
        const ZorvLauncherCGameInfo* g = m->game;
        if (g != nullptr && g->image_patterns != nullptr && g->image_pattern_count >= 1) {
            request_rom_picker(m, title, g->image_patterns, g->image_pattern_count, g->image_pattern_desc, true);
        } else if (m->profile != nullptr && m->profile->picker_patterns != nullptr &&
                   m->profile->picker_pattern_count >= 1) {
            request_rom_picker(m, title, m->profile->picker_patterns, m->profile->picker_pattern_count,
                               m->profile->picker_title, true);
        } else {
            request_rom_picker(m, title, nullptr, 0, nullptr, true);
        }
    }
    ImGui::PopStyleVar();
    if (media_is_disc(m)) draw_verdict_block(m, th, ImGui::GetContentRegionAvail().x, true, false);
    if (family == kFamilyPlayStation && image_selected(m)) {
        const char* dot = std::strrchr(m->image_path, '.');
        if (dot != nullptr && (lps_streq_ci(dot, ".bin") != 0 || lps_streq_ci(dot, ".img") != 0)) {
            char warning[256];
            std::snprintf(warning, sizeof warning,
                          "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack "
                          "discs are handled correctly.",
                          dot);
            wrapped(th->warn, warning);
        }
    }
}

void roster_section(LauncherModel* m, const LauncherTheme* th, const char* step) {
    const int count = launcher_model_disc_count(m);
    const int ready = launcher_model_discs_ready_count(m);
    ImGui::Text("%s. Disc images (%d)", step, count);
    ImGui::TextColored(vec(ready < count ? th->warn : th->good), "%d of %d located", ready, count);
    ImGui::SameLine();
    ImGui::TextColored(vec(th->text_muted), "- all discs are required.");
    ImGui::SameLine();
    ImGui::TextColored(vec(th->text_muted), "(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
        ImGui::TextUnformatted(
            "psxzorv games require a .cue + .bin dump of each disc, a .chd compressed dump, an .iso image of its "
            "data track, or an official "
            "re-release image (.car) of the store edition.\n\nA single-track .bin or .iso cannot be converted to "
            "multitrack. Redump-style dumps are the usual source; you can make your own dump from the original disc "
            "with redumper (https://github.com/superg/redumper).\n\nAlways point Generate at the .cue when one "
            "exists.");
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = 2.0f * style.WindowPadding.y + static_cast<float>(count) * ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("##setup_discs", ImVec2(0.0f, height), true, ImGuiWindowFlags_NoScrollbar);
    for (int i = 0; i < count; ++i) {
        ImGui::PushID(i);
        const char* label = launcher_model_disc_label(m, i);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(vec(th->text), "%s", label);
        ImGui::SameLine(72.0f);
        const char* suggested = launcher_model_disc_suggested_name(m, i);
        if (launcher_model_disc_ready(m, i) != 0) {
            char shown[1024];
            const char* path = launcher_model_disc_path(m, i);
            elide_left(path, ImGui::GetContentRegionAvail().x - 100.0f, shown, sizeof shown);
            ImGui::TextColored(vec(th->text), "%s", shown);
            tooltip_when_hovered(path);
        } else if (suggested != nullptr && suggested[0] != '\0') {
            ImGui::TextColored(vec(th->text_muted), "%s", suggested);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Look for a file named:\n%s", suggested);
        } else {
            ImGui::TextColored(vec(th->text_muted), "(not selected)");
        }
        ImGui::SameLine();
        const float room = ImGui::GetContentRegionAvail().x;
        if (room > 88.0f) {
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + room - 88.0f);
            if (ImGui::Button("Browse", ImVec2(88.0f, 0.0f))) {
                PickRequest r;
                char title[128];
                std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.iso/.car/.chd)", label);
                r.title = title;
                r.patterns.assign(std::begin(kDiscPatterns), std::end(kDiscPatterns));
                r.description = "Disc image (.cue .bin .img .iso .car .chd)";
                r.in_wizard = true;
                r.on_pick = disc_slot_pick_completion(m, i);
                ui_pick(m, std::move(r));
            }
        } else {
            ImGui::NewLine();
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    const bool some = ready >= 1 && ready < count;
    ImGui::BeginDisabled(!some);
    if (ImGui::Button("Find other discs", ImVec2(150.0f, 28.0f))) {
        const int found = launcher_model_autofill_sibling_discs(m);
        if (found >= 1) {
            std::snprintf(m->progress_text, sizeof m->progress_text, "Located %d more disc image(s).", found);
        } else {
            copy_str(m->progress_text, sizeof m->progress_text,
                     "No sibling disc images found next to the one you picked -- browse for them.");
        }
    }
    ImGui::EndDisabled();
    if (ready == 0) tooltip_when_hovered("Pick one disc first, then this looks for the rest.");
}

// Returns true when a job started and the progress window took over (the popup is ended).
bool preparation_section(LauncherModel* m, const LauncherTheme* th, SetupFamily family, const char* step) {
    const ZorvLauncherCGameInfo* g = m->game;
    const bool ps = family == kFamilyPlayStation;
    gap(12.0f);
    if (g->generate_label != nullptr && g->generate_label[0] != '\0') {
        ImGui::Text("%s. %s", step, g->generate_label);
    } else {
        ImGui::Text("%s. %s", step, ps ? "Generate from disc" : "Convert raw dump (optional)");
    }
    if (g->prepare_note != nullptr && g->prepare_note[0] != '\0') {
        wrapped(th->text_muted, g->prepare_note);
    } else {
        wrapped(th->text_muted,
                ps ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with the local "
                     "SDK, then verifies digests against the game identity. Always point Generate at the .cue when one "
                     "exists."
                   : "If your disc image is a raw dump that this game cannot boot directly, convert it here. Output is "
                     "written next to the game.");
    }
    const char* label = g->prepare_label != nullptr && g->prepare_label[0] != '\0' ? g->prepare_label
                        : g->auto_rebuild != 0 && g->rebuild != nullptr     ? "Generate & rebuild\xE2\x80\xA6"
                        : ps                                                ? "Prepare disc\xE2\x80\xA6"
                                                                            : "Convert raw dump\xE2\x80\xA6";
    if (g->generate_offered != 0) {
        const bool bios_blocks = launcher_model_setup_bios_blocks_generate(m) != 0;
        const bool enabled = image_readable(m) && !bios_blocks;
        ImGui::BeginDisabled(!enabled);
        const bool clicked = ImGui::Button(label, ImVec2(240.0f, 32.0f));
        ImGui::EndDisabled();
        if (!enabled) {
            char why[128];
            if (bios_blocks) {
                std::snprintf(why, sizeof why, "Select a PlayStation BIOS first");
            } else {
                std::snprintf(why, sizeof why, "Select a verified %s first", noun_of(m));
            }
            tooltip_when_hovered(why);
        }
        if (clicked) launcher_model_start_prepare_disc(m, m->image_path);
    } else if (ImGui::Button(label, ImVec2(240.0f, 32.0f))) {
        PickRequest r;
        r.title = ps ? "Select disc (.cue/.bin/.car)" : "Select raw disc dump to convert";
        if (ps) {
            r.patterns = {"*.cue", "*.bin", "*.car"};
            r.description = "PlayStation disc (.cue/.bin/.car)";
        } else {
            r.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
            r.description = "Disc dump";
        }
        r.in_wizard = true;
        r.on_pick = [m](const char* path) {
            if (path != nullptr) launcher_model_start_prepare_disc(m, path);
        };
        ui_pick(m, std::move(r));
    }
    return hand_to_progress(m, th);
}

void button_row(LauncherModel* m, bool confirm_only, bool regen) {
    const ZorvLauncherCGameInfo* g = m->game;
    const bool openbios = launcher_model_bundled_bios_offered(m) != 0;
    if (g != nullptr && g->toolchain_step != 0) {
        if (ImGui::Button(launcher_i18n_text("Back"), ImVec2(100.0f, 34.0f))) {
            m->setup_stage = 0;
            m->toolchain_keep_current = false;
            m->progress_text[0] = m->job_error[0] = '\0';
        }
        ImGui::SameLine();
    }
    if (regen && (confirm_only || !preparation(m))) {
        const bool prepare = launcher_model_bios_prepare_available(m) != 0;
        const char* blocker = launcher_model_setup_bios_regen_blocker(m);
        const bool blocked = blocker != nullptr && blocker[0] != '\0';
        ImGui::BeginDisabled(blocked);
        if (ImGui::Button(prepare ? launcher_model_bios_prepare_button(m) : "Generate & rebuild", ImVec2(220.0f, 34.0f))) {
            launcher_model_setup_start_bios_regen(m);
        }
        ImGui::EndDisabled();
        if (blocked) tooltip_when_hovered(blocker);
        ImGui::SameLine();
        if (openbios) {
            if (ImGui::Button("Use OpenBIOS", ImVec2(130.0f, 34.0f))) launcher_model_request_bios_path(m, "");
            tooltip_when_hovered("Play now with the bundled OpenBIOS (no rebuild).");
            ImGui::SameLine();
        }
    } else if (g != nullptr && g->sources_missing != 0) {
        // Setup completes by itself once the generation and build are done.
        if (launcher_model_can_finish_setup(m) != 0 && m->exit_request != 3) {
            launcher_model_finish_setup(m);
            ImGui::CloseCurrentPopup();
        }
    } else {
        char label[128];
        if (confirm_only) {
            std::snprintf(label, sizeof label, flag(m, &ZorvLauncherCGameInfo::bios_required) ? "Confirm BIOS and %s"
                                                                                                  : "Confirm %s",
                          noun_of(m));
        } else {
            std::snprintf(label, sizeof label, "Continue to launcher");
        }
        const bool can = launcher_model_can_finish_setup(m) != 0;
        ImGui::BeginDisabled(!can);
        if (ImGui::Button(label, ImVec2(220.0f, 34.0f))) {
            launcher_model_finish_setup(m);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndDisabled();
        if (!can) {
            const std::string why = setup_continue_blocker(m);
            tooltip_when_hovered(why.c_str());
        }
        ImGui::SameLine();
    }
    if (ImGui::Button(launcher_i18n_text("Quit"), ImVec2(100.0f, 34.0f))) m->exit_request = 2;
}

// Returns true when the progress window took over (the popup is ended).
bool main_page(LauncherModel* m, const LauncherTheme* th) {
    const SetupFamily family = setup_family(m->game != nullptr ? m->game->system_name : nullptr);
    const bool confirm_only = launcher_model_setup_media_confirm_only(m) != 0;
    const bool regen = launcher_model_setup_needs_bios_regen(m) != 0;
    const bool bios = flag(m, &ZorvLauncherCGameInfo::bios_required);
    header(m, th, family, confirm_only, regen);
    if (bios) bios_section(m, th, family);
    const char* image_step = bios ? "2" : "1";
    const char* prepare_step = bios ? "3" : "2";
    if (launcher_model_disc_count(m) < 2) {
        single_image_section(m, th, family, image_step);
    } else {
        roster_section(m, th, image_step);
    }
    if (!confirm_only && preparation(m) && preparation_section(m, th, family, prepare_step)) return true;
    status_lines(m, th);
    button_row(m, confirm_only, regen);
    return false;
}

}  // namespace

SetupFamily setup_family(const char* name) {
    if (name == nullptr) return kFamilyOther;
    if (contains_ci(name, "PLAYSTATION") || contains_ci(name, "PSX") || contains_ci(name, "PS1")) {
        return kFamilyPlayStation;
    }
    if (contains_ci(name, "GAME BOY ADVANCE") || contains_ci(name, "GBA")) return kFamilyGba;
    if (contains_ci(name, "SUPER NINTENDO") || contains_ci(name, "SNES")) return kFamilySnes;
    return kFamilyOther;
}

std::string setup_continue_blocker(const LauncherModel* m) {
    if (m == nullptr) return "";
    const char* noun = noun_of(m);
    char text[160];
    if (!image_selected(m)) {
        std::snprintf(text, sizeof text, "Select a %s first", noun);
        return text;
    }
    if (m->job_busy) return "Wait for the current job to finish";
    const bool bios = flag(m, &ZorvLauncherCGameInfo::bios_required);
    if (bios && m->bios_needs_regen) {
        const bool prepare = launcher_model_bios_prepare_available(m) != 0;
        if (launcher_model_bundled_bios_offered(m) != 0) {
            return prepare ? "Prepare this BIOS first, or switch to OpenBIOS"
                           : "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
        }
        return prepare ? "Prepare this BIOS first" : "Generate & rebuild with this BIOS first";
    }
    if (bios && !m->bios_ready) return "BIOS check required";
    const bool netplay = m->game != nullptr && m->game->netplay_enabled != 0 && m->game->netplay != nullptr;
    if (netplay && media_is_disc(m) && m->disc.tracks_ok == 0) return "Disc mount / track layout not accepted";
    return "";
}

void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    const bool host = m->game != nullptr && m->game->setup_host != 0;
    if (!((host || m->job_busy) && (m->setup_open || m->job_busy))) return;
    launcher_model_poll_prepare_disc(m);
    if (m->job_busy) {
        draw_setup_progress_modal(m, th);
        return;
    }
    if (!m->setup_open) return;  // the job that just ended closed setup
    if (!ImGui::IsPopupOpen(kPopup)) ImGui::OpenPopup(kPopup);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const bool browser = g_builtin_picker.open && g_builtin_picker.in_wizard;
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(browser ? 720.0f : 640.0f, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowSizeConstraints(ImVec2(520.0f, 0.0f), ImVec2(FLT_MAX, viewport->WorkSize.y * 0.92f));
    if (!ImGui::BeginPopupModal(kPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) return;
    if (browser) {
        draw_builtin_rom_picker_contents(m, th, false);
        ImGui::EndPopup();
        return;
    }
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        // Esc closes the wizard over a launcher that plays without it; where the generated sources
        // are missing there is nothing behind it to play, and Esc closes the window as Quit does.
        if (flag(m, &ZorvLauncherCGameInfo::sources_missing)) {
            m->exit_request = 2;
        } else {
            m->setup_open = false;
        }
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const bool tools_page = flag(m, &ZorvLauncherCGameInfo::toolchain_step) && m->setup_stage == 0;
    if (tools_page ? build_tools_page(m, th) : main_page(m, th)) return;
    if (!tools_page && launcher_model_setup_error_reveal(m) != 0) ImGui::SetScrollHereY(1.0f);
    end_wizard(m);
}

