// Mods page Features view: the grouped, searchable feature list with switches and the selected
// feature's details, options, files and validation messages; "Disable all".
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/mod_listing.h"
#include "launcher/mods_page/mod_links.h"
#include "launcher/mods_page/mod_resources.h"
#include "launcher/mods_page/mods_page.h"
#include "launcher/mods_page/post_processing_card.h"
#include "launcher/window/views/ui_mod_options.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

constexpr const char* kHidden[] = {"psx.enhancement.crt-filter", "psx.enhancement.image-filtering",
                                   "psx.enhancement.internal-resolution", "psx.enhancement.pgxp",
                                   "psx.enhancement.enhanced-audio", "psx.feature.rewind", "psx.runtime.settings"};
constexpr const char* kExperimentalNote =
    "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks wrong.";
constexpr const char* kDeveloperNote =
    "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you are "
    "seeing it because this is a local build.";

const char* tr(const char* text) { return launcher_i18n_text(text); }

ImVec4 v4(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const ZorvLauncherCModProvider* provider_of(const LauncherModel* m) {
    return m != nullptr && m->game != nullptr ? m->game->mod_provider : nullptr;
}

void refresh_bios(LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m->game;
    if (g != nullptr && g->bios_required != 0 && (g->bios_verify != nullptr || g->bios_verify_ex != nullptr)) {
        launcher_model_refresh_bios_status(m);
    }
}

bool feature_matches(const char* query, const ZorvLauncherCModFeature& f) {
    std::string hay = std::string(f.name) + " " + f.id + " " + f.group + " " + f.author + " " + f.description + " " +
                      f.package_name + " " + f.package_id + " " + f.note;
    if (f.channel == 1) hay += std::string(" ") + tr("EXPERIMENTAL");
    if (f.channel == 2) hay += std::string(" ") + tr("DEVELOPER");
    return mod_text_contains(query, hay);
}

void source_line(const char* name, const char* url, const LauncherTheme* th) {
    if (url[0] == '\0') return;
    ImGui::TextColored(v4(th->text_muted), "%s", tr("Source: "));
    ImGui::SameLine(0.0f, 0.0f);
    draw_mod_url_link(name[0] != '\0' ? name : tr("Project page"), url);
}

void resource_row(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCModFeature& f,
                  const ZorvLauncherCModResource& r) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    if (r.required == 0) {
        ImGui::Text("%s %s", r.label, tr("(optional)"));
    } else {
        ImGui::TextUnformatted(r.label);
    }
    if (r.description[0] != '\0') ImGui::TextWrapped("%s", r.description);
    const char* status = r.status[0] != '\0' ? r.status : tr("Not selected");
    const bool texture_pack = std::strcmp(r.file_description, "HD texture pack") == 0;
    ImVec4 colour = v4(th->text_muted);
    if (r.verified != 0) {
        colour = texture_pack ? ImVec4(0.25f, 0.8f, 0.35f, 1.0f) : v4(th->highlight);
    } else if (std::strncmp(status, "Not installed", 13) == 0 || std::strncmp(status, "No texture pack installed", 25) == 0) {
        colour = v4(th->text_muted);
    } else if (r.required != 0 || r.path[0] != '\0') {
        colour = v4(th->warn);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", status);
    ImGui::PopStyleColor();
    const bool folder = mod_resource_is_directory(&r);
    if (r.path[0] != '\0') {
        const std::string path = r.path;
        const size_t slash = path.find_last_of("/\\");
        ImGui::TextColored(v4(th->text_muted), "%s", slash != std::string::npos ? r.path + slash + 1 : r.path);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", r.path);
    }
    const char* button = texture_pack           ? "Select Texture Pack Folder"
                         : r.path[0] != '\0'    ? (folder ? "Change folder" : "Change file")
                                                : (folder ? "Select folder" : "Select file");
    if (ImGui::Button(tr(button))) pick_mod_feature_resource(m, f.package_id, f.id, &r, nullptr);
    if (r.required == 0 && r.path[0] != '\0') {
        ImGui::SameLine();
        if (ImGui::Button(tr("Clear selection"))) {
            if (p->feature_resource_set_path(p->context, f.package_id, f.id, r.id, "") != 0) {
                std::snprintf(m->mod_status, sizeof m->mod_status, "%s selection cleared. Changes apply on PLAY.", r.label);
            } else {
                mod_note_error(m);
            }
        }
    }
    if (folder && r.path[0] != '\0') {
        ImGui::SameLine();
        if (ImGui::Button(tr("Open folder"))) {
            std::string url;
            std::string error;
            if (launcher_directory_url(r.path, url, error)) {
                if (SDL_OpenURL(url.c_str()) == 0) {
                    std::snprintf(m->mod_status, sizeof m->mod_status, "%s opened.", r.label);
                    return;
                }
                error = SDL_GetError();
                if (error.empty()) error = "The system folder opener failed.";
            }
            std::snprintf(m->mod_status, sizeof m->mod_status, "Could not open folder: %s", error.c_str());
        }
    }
}

void feature_details(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCModFeature& f) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    ImGui::TextColored(v4(th->highlight), "%s", f.name);
    bool first_on_line = true;
    if (m->game->quick_mods_offered != 0 && p->feature_set_quick != nullptr) {
        bool quick = f.quick_visible != 0;
        if (ImGui::Checkbox(tr("Show in Quick Mods"), &quick) &&
            p->feature_set_quick(p->context, f.package_id, f.id, quick ? 1 : 0) == 0) {
            mod_note_error(m);
        }
        first_on_line = false;
    }
    if (f.channel == 1 || f.channel == 2) {
        if (!first_on_line) ImGui::SameLine();
        ImGui::TextColored(v4(f.channel == 1 ? th->warn : th->highlight), "%s", tr(f.channel == 1 ? "EXPERIMENTAL" : "DEVELOPER"));
        first_on_line = false;
    }
    if (f.group[0] != '\0') {
        if (!first_on_line) ImGui::SameLine();
        ImGui::TextColored(v4(th->text_muted), "%s", f.group);
    }
    ImGui::TextColored(v4(th->text_muted), "%s %s%s%s", tr("From"), f.package_name[0] != '\0' ? f.package_name : f.package_id,
                       f.package_version[0] != '\0' ? " " : "", f.package_version);
    if (f.author[0] != '\0') draw_linkified_mod_author(f.author, f.links, f.link_count, th);
    source_line(f.source_name, f.source_url, th);
    if (f.channel == 1 || f.channel == 2) {
        ImGui::PushStyleColor(ImGuiCol_Text, v4(f.channel == 1 ? th->warn : th->highlight));
        ImGui::TextWrapped("%s", tr(f.channel == 1 ? kExperimentalNote : kDeveloperNote));
        ImGui::PopStyleColor();
        ImGui::Spacing();
    }
    if (f.description[0] != '\0') ImGui::TextWrapped("%s", f.description);
    ImGui::Spacing();
    if (f.camera_input != 0) {
        ImGui::Separator();
        ImGui::TextColored(v4(th->accent), "%s", tr("3D camera controls"));
        if (f.enabled != 0) {
            ImGui::TextWrapped("%s", tr("This mod adds live camera input. Review the current right-stick and keyboard "
                                        "bindings before playing."));
            if (ImGui::Button(tr("Review Camera Bindings"))) launcher_model_open_config(m, 0);
        } else {
            ImGui::TextWrapped("%s", tr("Enable this feature to expose its camera bindings on the Controller page."));
        }
    }
    if (post_processing_settings_apply(f)) {
        draw_post_processing_settings(m, th);
    } else if (f.option_count >= 1 && p->feature_option_get != nullptr) {
        ImGui::Spacing();
        ImGui::Separator();
        std::string heading;
        for (int i = 0; i < f.option_count; ++i) {
            ZorvLauncherCModOption o{};
            if (p->feature_option_get(p->context, f.package_id, f.id, i, &o) == 0) continue;
            if (heading != o.group) {
                heading = o.group;
                ImGui::Spacing();
                ImGui::TextColored(v4(th->accent), "%s", heading.empty() ? tr("Configuration") : heading.c_str());
                ImGui::Separator();
            }
            draw_mod_feature_option(m, &f, &o);
        }
    }
    if (p->feature_resource_count != nullptr && p->feature_resource_get != nullptr && p->feature_resource_set_path != nullptr) {
        const int n = p->feature_resource_count(p->context, f.package_id, f.id);
        if (n > 0) {
            ImGui::Spacing();
            ImGui::Separator();
            ImGui::Spacing();
            ImGui::TextColored(v4(th->accent), "%s", tr("Files"));
            for (int i = 0; i < n; ++i) {
                ZorvLauncherCModResource r{};
                if (p->feature_resource_get(p->context, f.package_id, f.id, i, &r) == 0) continue;
                ImGui::PushID(r.id);
                resource_row(m, th, f, r);
                ImGui::Spacing();
                ImGui::PopID();
            }
        }
    }
    draw_mod_feature_diagnostics(p, th, &f);
}

void feature_row(LauncherModel* m, const LauncherTheme* th, const ModFeatureListItem& item) {
    const ZorvLauncherCModFeature& f = *item.feature;
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("##enabled", &on)) change_mod_feature(m, &f, on);
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s %s\n%s%s%s", tr(f.enabled != 0 ? "Disable" : "Enable"), f.name, f.description,
                          f.note[0] != '\0' ? "\n" : "", f.note);
    }
    if (f.has_note != 0) {
        ImGui::SameLine();
        ImGui::TextColored(v4(th->warn), "!");
        if (f.note[0] != '\0' && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.note);
    }
    if (f.channel == 1 || f.channel == 2) {
        ImGui::SameLine();
        ImGui::TextColored(v4(f.channel == 1 ? th->warn : th->highlight), "%s", f.channel == 1 ? "EXP" : "DEV");
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s\n%s", tr(f.channel == 1 ? "EXPERIMENTAL" : "DEVELOPER"),
                              tr(f.channel == 1 ? kExperimentalNote : kDeveloperNote));
        }
    }
    ImGui::SameLine();
    char label[320];
    std::snprintf(label, sizeof label, "%s\n%s%s%s", f.name, f.package_name[0] != '\0' ? f.package_name : f.package_id,
                  f.package_version[0] != '\0' ? "  " : "", f.package_version);
    if (ImGui::Selectable(label, item.index == m->mod_feature_index, 0, ImVec2(0.0f, 44.0f))) {
        m->mod_feature_index = item.index;
    }
    ImGui::PopID();
    ImGui::PopID();
}

}  // namespace

bool mod_package_hidden(const char* package_id) {
    if (package_id == nullptr) return false;
    for (const char* hidden : kHidden) {
        if (std::strcmp(package_id, hidden) == 0) return true;
    }
    return false;
}

bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b) {
    const ZorvLauncherCModFeature& x = *a.feature;
    const ZorvLauncherCModFeature& y = *b.feature;
    if (int c = std::strcmp(x.group, y.group)) return c < 0;
    if (int c = std::strcmp(x.name, y.name)) return c < 0;
    if (int c = std::strcmp(x.package_id, y.package_id)) return c < 0;
    return std::strcmp(x.id, y.id) < 0;
}

void disable_all_mod_features(LauncherModel* m) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    if (p == nullptr || p->feature_count == nullptr || p->feature_get == nullptr || p->feature_enable == nullptr) return;
    const int n = p->feature_count(p->context);
    std::vector<ZorvLauncherCModFeature> snapshot(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        if (p->feature_get(p->context, i, &snapshot[static_cast<size_t>(i)]) == 0) {
            mod_note_error(m);
            return;
        }
    }
    std::vector<size_t> switched;
    for (size_t i = 0; i < snapshot.size(); ++i) {
        const ZorvLauncherCModFeature& f = snapshot[i];
        if (mod_package_hidden(f.package_id) || launcher_mod_feature_concealed(p, &f) != 0 || f.enabled == 0) continue;
        if (p->feature_enable(p->context, f.package_id, f.id, 0) != 0) {
            switched.push_back(i);
            continue;
        }
        const char* refusal = p->error != nullptr ? p->error(p->context) : nullptr;
        const std::string kept = refusal != nullptr ? refusal : "";
        for (auto it = switched.rbegin(); it != switched.rend(); ++it) {
            p->feature_enable(p->context, snapshot[*it].package_id, snapshot[*it].id, 1);
        }
        if (kept.empty()) {
            mod_note_error(m);
        } else {
            std::snprintf(m->mod_status, sizeof m->mod_status, "%s", kept.c_str());
        }
        return;
    }
    refresh_bios(m);
    std::snprintf(m->mod_status, sizeof m->mod_status, "%s", "All mod features disabled. Changes apply on PLAY.");
}

void draw_mod_feature_diagnostics(const ZorvLauncherCModProvider* p, const LauncherTheme* th,
                                  const ZorvLauncherCModFeature* f) {
    if (f->note[0] != '\0') {
        ImGui::Spacing();
        ImGui::TextColored(v4(f->has_note != 0 ? th->warn : th->text_muted), "%s", f->note);
    }
    if (p == nullptr || p->diagnostic_count == nullptr || p->diagnostic_get == nullptr) return;
    const int n = p->diagnostic_count(p->context, f->package_id, f->id);
    if (n <= 0) return;
    ImGui::Spacing();
    ImGui::TextColored(v4(th->accent), "%s", tr("Validation"));
    ImGui::Separator();
    for (int i = 0; i < n; ++i) {
        ZorvLauncherCModDiagnostic d{};
        if (p->diagnostic_get(p->context, f->package_id, f->id, i, &d) == 0) continue;
        ImGui::PushID(i);
        ImGui::TextColored(v4(d.severity == 2 ? th->warn : th->text_muted), "%s", d.message);
        if (d.location[0] != '\0') ImGui::TextColored(v4(th->text_muted), tr("Resource: %s"), d.location);
        if (d.other_feature[0] != '\0') {
            ImGui::TextColored(v4(th->text_muted), tr("Also involved: %s%s%s"), d.other_package,
                               d.other_package[0] != '\0' ? " / " : "", d.other_feature);
        }
        ImGui::PopID();
    }
}

void draw_mod_feature_view(LauncherModel* m, const LauncherTheme* th) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    const int n = p->feature_count(p->context);
    draw_mod_install_button(m, true);
    ImGui::SameLine();
    if (ImGui::Button(tr("Disable all"))) disable_all_mod_features(m);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Disable every installed mod feature"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300.0f);
    ImGui::InputTextWithHint("##mod_search", tr("Search features, groups, packages..."), m->mod_search, sizeof m->mod_search);
    if (m->mod_status[0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, v4(th->warn));
        ImGui::TextWrapped("%s", m->mod_status);
        ImGui::PopStyleColor();
    }
    if (n < 1) m->mod_feature_index = 0;
    if (n >= 1 && m->mod_feature_index >= n) m->mod_feature_index = n - 1;

    std::vector<ZorvLauncherCModFeature> features(static_cast<size_t>(std::max(n, 0)));
    std::vector<ModFeatureListItem> rows;
    int first_listed = -1;
    bool selected_listed = false;
    for (int i = 0; i < n; ++i) {
        ZorvLauncherCModFeature& f = features[static_cast<size_t>(i)];
        if (p->feature_get(p->context, i, &f) == 0 || launcher_mod_feature_listed(p, &f) == 0 ||
            mod_package_hidden(f.package_id)) {
            continue;
        }
        if (first_listed < 0) first_listed = i;
        if (i == m->mod_feature_index) selected_listed = true;
        if (m->mod_search[0] == '\0' || feature_matches(m->mod_search, f)) rows.push_back({i, &f});
    }
    std::stable_sort(rows.begin(), rows.end(), mod_feature_less);
    if (!selected_listed && first_listed >= 0) m->mod_feature_index = rows.empty() ? first_listed : rows.front().index;

    ImGui::BeginChild("##mod_feature_list", ImVec2(330.0f, 0.0f), true);
    for (size_t r = 0; r < rows.size();) {
        const char* group = rows[r].feature->group;
        size_t end = r;
        while (end < rows.size() && std::strcmp(rows[end].feature->group, group) == 0) ++end;
        ImGui::PushID(group[0] != '\0' ? group : "##general");
        if (m->mod_search[0] != '\0') ImGui::SetNextItemOpen(true);
        if (ImGui::CollapsingHeader(group[0] != '\0' ? group : tr("General"), ImGuiTreeNodeFlags_DefaultOpen)) {
            for (size_t i = r; i < end; ++i) feature_row(m, th, rows[i]);
        }
        ImGui::PopID();
        r = end;
    }
    if (rows.empty()) {
        ImGui::TextColored(v4(th->text_muted), "%s", tr(first_listed >= 0 ? "No matching features." : "No mod features installed."));
    }
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0.0f, 0.0f), true);
    ZorvLauncherCModFeature f{};
    if (n > 0 && p->feature_get(p->context, m->mod_feature_index, &f) != 0 && launcher_mod_feature_listed(p, &f) != 0 &&
        !mod_package_hidden(f.package_id)) {
        feature_details(m, th, f);
    } else {
        ImGui::TextColored(v4(th->text_muted), "%s", tr("Install or select a feature to configure it."));
    }
    ImGui::EndChild();
}
