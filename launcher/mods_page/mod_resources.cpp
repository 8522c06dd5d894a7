// Mod resources: picking, verifying and importing the files and folders of a mod feature.
#include "launcher/mods_page/mod_resources.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/setup/prep_job.h"
#include "launcher/window/ui_browser.h"
#include "launcher/window/views/ui_mod_options.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

const ZorvLauncherCModProvider* provider_of(const LauncherModel* m) {
    return m != nullptr && m->game != nullptr ? m->game->mod_provider : nullptr;
}

std::vector<std::string> split_patterns(const char* text) {
    std::vector<std::string> out;
    std::string piece;
    for (const char* c = text; ; ++c) {
        if (*c == ',' || *c == '\0') {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
            if (*c == '\0') break;
        } else {
            piece += *c;
        }
    }
    return out;
}

}  // namespace

bool mod_resource_is_directory(const ZorvLauncherCModResource* r) {
    return r != nullptr && (std::strcmp(r->kind, "directory") == 0 || std::strcmp(r->kind, "folder") == 0);
}

void ui_pick_folder(LauncherModel* model, const char* title, std::function<void(const char*)> completion) {
    PickRequest request;
    request.kind = 2;
    if (title != nullptr) request.title = title;
    request.on_pick = std::move(completion);
    ui_pick(model, std::move(request));
}

void pick_mod_feature_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                               const ZorvLauncherCModResource* r, ModResourceDone done) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    if (p == nullptr || p->feature_resource_set_path == nullptr || r == nullptr) return;
    const bool import = r->import != 0 && p->import_resource != nullptr;
    const std::string package = package_id != nullptr ? package_id : "";
    const std::string feature = feature_id != nullptr ? feature_id : "";
    const std::string resource = r->id;
    const std::string label = r->label;
    auto handler = [m, p, package, feature, resource, label, import, done = std::move(done)](const char* path) {
        bool accepted = false;
        if (path != nullptr && import) {
            launcher_model_import_mod_resource(m, package.c_str(), feature.c_str(), resource.c_str(), path);
        } else if (path != nullptr) {
            if (p->feature_resource_set_path(p->context, package.c_str(), feature.c_str(), resource.c_str(), path) != 0) {
                std::snprintf(m->mod_status, sizeof m->mod_status, "%s verified. Changes apply on PLAY.", label.c_str());
                accepted = true;
            } else {
                mod_note_error(m);
            }
        }
        if (done) done(path, accepted);
    };
    if (mod_resource_is_directory(r)) {
        ui_pick_folder(m, r->label, std::move(handler));
    } else {
        ui_pick_file(m, r->label, split_patterns(r->patterns), r->file_description[0] != '\0' ? r->file_description : nullptr,
                     std::move(handler));
    }
}

void prompt_missing_mod_resources(LauncherModel* m, const char* package_id, const char* feature_id, int first) {
    const ZorvLauncherCModProvider* p = provider_of(m);
    if (p == nullptr || p->feature_resource_count == nullptr || p->feature_resource_get == nullptr ||
        p->feature_resource_set_path == nullptr) {
        return;
    }
    const int n = p->feature_resource_count(p->context, package_id, feature_id);
    for (int i = first; i < n; ++i) {
        ZorvLauncherCModResource r{};
        if (p->feature_resource_get(p->context, package_id, feature_id, i, &r) == 0 || r.required == 0 ||
            r.path[0] != '\0') {
            continue;
        }
        const std::string package = package_id != nullptr ? package_id : "";
        const std::string feature = feature_id != nullptr ? feature_id : "";
        const std::string label = r.label;
        pick_mod_feature_resource(m, package_id, feature_id, &r,
                                  [m, package, feature, label, i](const char* path, bool accepted) {
                                      if (accepted) {
                                          prompt_missing_mod_resources(m, package.c_str(), feature.c_str(), i + 1);
                                      } else if (path == nullptr) {
                                          std::snprintf(m->mod_status, sizeof m->mod_status,
                                                        "%s not selected. Select it under Files before PLAY.",
                                                        label.c_str());
                                      }
                                  });
        return;
    }
}
