// Mods page: the ROM patch, load failures, Install, the view switch and the Installed packages view
// with versions, removal and package-level options.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/mod_listing.h"
#include "launcher/mods_page/mod_links.h"
#include "launcher/mods_page/mods_page.h"
#include "launcher/model/rom_patch_ops.h"
#include "launcher/window/ui_browser.h"
#include "launcher/window/views/ui_mod_options.h"
#include "launcher/window/views/ui_views.h"
#include "launcher/window/ui_widgets.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

const char* tr(const char* text) { return launcher_i18n_text(text); }

ImVec4 v4(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const ZorvLauncherCModProvider* provider_of(const LauncherModel* m) {
    return m != nullptr && m->game != nullptr ? m->game->mod_provider : nullptr;
}

bool feature_style(const ZorvLauncherCModProvider* p) {
    return p->feature_count != nullptr && p->feature_get != nullptr && p->feature_option_get != nullptr &&
           p->feature_enable != nullptr && p->feature_set_option != nullptr;
}

void refresh_bios(LauncherModel* m) {
    const ZorvLauncherCGameInfo* g = m->game;
    if (g != nullptr && g->bios_required != 0 && (g->bios_verify != nullptr || g->bios_verify_ex != nullptr)) {
        launcher_model_refresh_bios_status(m);
    }
}

void rom_patch_section(LauncherModel* m, const LauncherTheme* th) {
    ImGui::BeginChild("##rom_patch", ImVec2(0.0f, 170.0f), true);
    eyebrow_tracked(tr("ROM PATCH"));
    bool enabled = m->settings.rom_patch_enabled != 0;
    if (ImGui::Checkbox(tr("Enable ROM patch"), &enabled)) launcher_model_toggle_rom_patch(m);
    ImGui::SameLine(ImGui::GetContentRegionAvail().x - 95.0f - 70.0f - 8.0f);
    if (ImGui::Button(tr("Browse..."), ImVec2(95.0f, 28.0f))) {
        ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches", [m](const char* path) {
            if (path != nullptr) launcher_model_set_rom_patch(m, path);
        });
    }
    ImGui::SameLine(0.0f, 8.0f);
    ImGui::BeginDisabled(m->settings.rom_patch_path[0] == '\0');
    if (ImGui::Button(tr("Clear"), ImVec2(70.0f, 28.0f))) launcher_model_clear_rom_patch(m);
    ImGui::EndDisabled();
    char shown[384];
    const bool has_path = m->settings.rom_patch_path[0] != '\0';
    elide_left(has_path ? m->settings.rom_patch_path : tr("No patch selected"), ImGui::GetContentRegionAvail().x, shown,
               sizeof shown);
    ImGui::TextColored(v4(th->text_muted), "%s", shown);
    if (has_path && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", m->settings.rom_patch_path);
    if (m->patch_status[0] != '\0') ImGui::TextColored(v4(th->accent), "%s", m->patch_status);
    ImGui::EndChild();
}

void load_failures(const ZorvLauncherCModProvider* p, const LauncherTheme* th) {
    if (p->load_failure_count == nullptr || p->load_failure_get == nullptr) return;
    const int n = p->load_failure_count(p->context);
    if (n <= 0) return;
    char title[128];
    std::snprintf(title, sizeof title,
                  tr(n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded"), n);
    if (ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::TextColored(v4(th->text_muted), "%s",
                           tr("These are not installed. Fix the manifest and restart."));
        for (int i = 0; i < n; ++i) {
            ZorvLauncherCModDiagnostic d{};
            if (p->load_failure_get(p->context, i, &d) == 0) continue;
            ImGui::TextColored(v4(th->warn), "%s", d.message);
            if (d.location[0] != '\0') ImGui::TextWrapped("%s", d.location);
        }
    }
    ImGui::Separator();
    ImGui::Spacing();
}

// A package option drawn with the controls of a feature option, stored through set_option.
void package_option(LauncherModel* m, const ZorvLauncherCModProvider* p, const ZorvLauncherCModPackage& pkg,
                    const ZorvLauncherCModOption& o) {
    ImGui::PushID(o.id);
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s", o.value);
    bool changed = false;
    ImGui::BeginDisabled(o.disabled != 0);
    switch (o.kind) {
    case 0: {
        bool checked = std::strcmp(o.value, "true") == 0;
        if (ImGui::Checkbox(o.label, &checked)) {
            std::snprintf(buffer, sizeof buffer, "%s", checked ? "true" : "false");
            changed = true;
        }
        break;
    }
    case 1: {
        mod_option_control(o.label);
        ZorvLauncherCModChoice c{};
        const auto choice = [&](int i) {
            c = ZorvLauncherCModChoice{};
            return p->choice_get != nullptr && p->choice_get(p->context, pkg.id, o.id, i, &c) != 0;
        };
        std::string preview = o.value;
        for (int i = 0; i < o.choice_count && choice(i); ++i) {
            if (std::strcmp(c.value, o.value) == 0) {
                preview = c.label[0] != '\0' ? c.label : c.value;
                break;
            }
        }
        if (ImGui::BeginCombo("##choice", preview.c_str())) {
            for (int i = 0; i < o.choice_count && choice(i); ++i) {
                ImGui::PushID(i);
                const bool selected = std::strcmp(c.value, o.value) == 0;
                if (ImGui::Selectable(c.label[0] != '\0' ? c.label : c.value, selected)) {
                    std::snprintf(buffer, sizeof buffer, "%s", c.value);
                    changed = true;
                }
                if (selected) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        break;
    }
    case 3: changed = draw_mod_text_option(m, pkg.id, nullptr, &o, buffer); break;
    case 4: changed = draw_mod_binding_option(&o, buffer); break;
    default: changed = draw_mod_integer_option(&o, buffer); break;
    }
    if (o.help[0] != '\0' && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(420.0f);
        ImGui::TextUnformatted(o.help);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    ImGui::EndDisabled();
    if (changed && o.disabled == 0) {
        if (p->set_option == nullptr || p->set_option(p->context, pkg.id, o.id, buffer) == 0) mod_note_error(m);
        refresh_bios(m);
    }
    ImGui::PopID();
}

void package_details(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCModPackage& pkg, bool features) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    ImGui::TextColored(v4(th->highlight), "%s", pkg.name);
    ImGui::SameLine();
    ImGui::TextColored(v4(th->text_muted), "%s", pkg.version);
    if (pkg.author[0] != '\0') draw_linkified_mod_author(pkg.author, pkg.links, pkg.link_count, th);
    if (pkg.description[0] != '\0') ImGui::TextWrapped("%s", pkg.description);
    if (pkg.source_url[0] != '\0') {
        ImGui::TextColored(v4(th->text_muted), "%s", tr("Source: "));
        ImGui::SameLine(0.0f, 0.0f);
        draw_mod_url_link(pkg.source_name[0] != '\0' ? pkg.source_name : tr("Project page"), pkg.source_url);
    }
    if (pkg.license[0] != '\0') ImGui::TextColored(v4(th->text_muted), tr("License: %s"), pkg.license);
    ImGui::Spacing();
    if (!features) {
        bool enabled = pkg.enabled != 0;
        if (ImGui::Checkbox(tr("Enabled"), &enabled)) {
            if (p->enable == nullptr || p->enable(p->context, pkg.id, enabled ? 1 : 0) == 0) mod_note_error(m);
            refresh_bios(m);
        }
    }
    if (p->version_count != nullptr && p->version_get != nullptr && p->select != nullptr &&
        p->version_count(p->context, pkg.id) > 1) {
        if (!features) ImGui::SameLine();
        ImGui::SetNextItemWidth(170.0f);
        if (ImGui::BeginCombo("##mod_version", pkg.version)) {
            const int count = p->version_count(p->context, pkg.id);
            for (int i = 0; i < count; ++i) {
                ZorvLauncherCModVersion v{};
                if (p->version_get(p->context, pkg.id, i, &v) == 0) continue;
                ImGui::PushID(i);
                if (ImGui::Selectable(v.version, v.current != 0) && p->select(p->context, pkg.id, v.version) == 0) {
                    mod_note_error(m);
                }
                if (v.current != 0) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Select an installed version (rollback)"));
    }
    if (pkg.removable != 0) {
        ImGui::SameLine();
        if (ImGui::Button(tr("Remove"))) ImGui::OpenPopup("Remove mod package?");
        if (ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::TextWrapped(tr("Remove %s %s from this installation?"), pkg.name, pkg.version);
            if (ImGui::Button(tr("Cancel"), ImVec2(110.0f, 0.0f))) ImGui::CloseCurrentPopup();
            ImGui::SameLine();
            if (ImGui::Button(tr("Remove"), ImVec2(110.0f, 0.0f))) {
                if (p->remove != nullptr && p->remove(p->context, pkg.id, pkg.version) != 0) {
                    if (m->mod_package_index > 0) --m->mod_package_index;
                } else {
                    mod_note_error(m);
                }
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
    }
    ImGui::Separator();
    if (features || pkg.option_count <= 0 || p->option_get == nullptr) return;
    std::string heading;
    for (int i = 0; i < pkg.option_count; ++i) {
        ZorvLauncherCModOption o{};
        if (p->option_get(p->context, pkg.id, i, &o) == 0) continue;
        if (m->mod_search[0] != '\0') {
            ZorvLauncherCModPackage probe = pkg;
            std::snprintf(probe.name, sizeof probe.name, "%s", o.label);
            copy_str(probe.description, sizeof probe.description, (std::string(o.help) + " " + o.group).c_str());
            if (!mod_text_matches(m->mod_search, &probe)) continue;
        }
        if (heading != o.group) {
            heading = o.group;
            ImGui::Spacing();
            ImGui::TextColored(v4(th->accent), "%s", heading.empty() ? tr("General") : heading.c_str());
            ImGui::Separator();
        }
        package_option(m, p, pkg, o);
    }
}

void installed_packages(LauncherModel* m, const LauncherTheme* th, bool features) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    if (p->package_count == nullptr || p->package_get == nullptr) return;
    draw_mod_install_button(m, false);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300.0f);
    ImGui::InputTextWithHint("##mod_search", tr("Search mods and options..."), m->mod_search, sizeof m->mod_search);
    if (m->mod_status[0] != '\0') {
        ImGui::SameLine();
        ImGui::TextColored(v4(th->warn), "%s", m->mod_status);
    }
    const int n = p->package_count(p->context);
    ImGui::BeginChild("##mod_list", ImVec2(300.0f, 0.0f), true);
    int first_listed = -1;
    bool selected_listed = false;
    bool drawn = false;
    for (int i = 0; i < n; ++i) {
        ZorvLauncherCModPackage pkg{};
        if (p->package_get(p->context, i, &pkg) == 0 || launcher_mod_package_listed(p, pkg.id) == 0 ||
            mod_package_hidden(pkg.id)) {
            continue;
        }
        if (first_listed < 0) first_listed = i;
        if (i == m->mod_package_index) selected_listed = true;
        if (!mod_text_matches(m->mod_search, &pkg)) continue;
        drawn = true;
        ImGui::PushID(i);
        char label[196];
        if (features) {
            std::snprintf(label, sizeof label, "%s\n%s", pkg.name, pkg.version);
        } else {
            std::snprintf(label, sizeof label, "%s\n%s  %s", pkg.name, pkg.version,
                          tr(pkg.enabled != 0 ? "[enabled]" : "[disabled]"));
        }
        if (ImGui::Selectable(label, i == m->mod_package_index, 0, ImVec2(0.0f, 52.0f))) m->mod_package_index = i;
        if (pkg.has_notice != 0) ImGui::TextColored(v4(th->warn), "%s", pkg.notice);
        ImGui::PopID();
    }
    if (!drawn) ImGui::TextColored(v4(th->text_muted), "%s", tr("No matching packages."));
    if (!selected_listed && first_listed >= 0) m->mod_package_index = first_listed;
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##mod_detail", ImVec2(0.0f, 0.0f), true);
    ZorvLauncherCModPackage pkg{};
    if (p->package_get(p->context, m->mod_package_index, &pkg) == 0 || launcher_mod_package_listed(p, pkg.id) == 0 ||
        mod_package_hidden(pkg.id)) {
        ImGui::TextColored(v4(th->text_muted), "%s", tr("Install or select a package to configure it."));
    } else {
        package_details(m, th, pkg, features);
    }
    ImGui::EndChild();
}

}  // namespace

void draw_mod_install_button(LauncherModel* m, bool feature_view) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    const char* extension = p->package_extension != nullptr && p->package_extension[0] != '\0' ? p->package_extension : ".dezevu";
    const char* file_type = p->package_file_type != nullptr && p->package_file_type[0] != '\0'
                                ? p->package_file_type
                                : "PSXZorv mod package (.dezevu)";
    char label[96];
    if (feature_view) {
        std::snprintf(label, sizeof label, tr("Install %s"), extension);
    } else {
        std::snprintf(label, sizeof label, "%s %s", tr("Install"), extension);
    }
    if (!ImGui::Button(label)) return;
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "*%s", extension);
    ui_pick_file(m, "Install Mod Package", {pattern}, file_type, [m, p](const char* path) {
        if (path == nullptr) return;
        if (p->install != nullptr && p->install(p->context, path) != 0) {
            std::snprintf(m->mod_status, sizeof m->mod_status, "%s", "Package installed. Changes apply when you press PLAY.");
        } else {
            mod_note_error(m);
        }
    });
}

void draw_mods(LauncherModel* m, const LauncherTheme* th) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    const bool rom_patch = m->game != nullptr && m->game->rom_patch_offered != 0;
    if (p == nullptr && !rom_patch) return;
    if (rom_patch) {
        rom_patch_section(m, th);
        if (p == nullptr) return;
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
    }
    load_failures(p, th);
    const bool features = feature_style(p);
    if (features) {
        int view = m->mod_view;
        ImGui::RadioButton(tr("Features"), &view, 0);
        ImGui::SameLine();
        ImGui::RadioButton(tr("Installed packages"), &view, 1);
        m->mod_view = static_cast<uint8_t>(view);
    } else {
        m->mod_view = 1;
    }
    if (m->job_busy) return;
    if (m->mod_view == 0) {
        draw_mod_feature_view(m, th);
    } else {
        installed_packages(m, th, features);
    }
}
