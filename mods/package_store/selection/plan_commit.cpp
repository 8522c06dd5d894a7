// Committing a plan: the disc check, resource preparation, resolution, stock-byte verification of
// the overlays, the derived disc, and installing the plan in the runtime state.
#include "mods/runtime/mod_commit.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "config/disc_and_bios/disc_content.h"
#include "devices/cdrom/boot_image.h"
#include "devices/cdrom/iso_reader.h"
#include "mods/runtime/disc/derived_disc.h"
#include "mods/runtime/disc/disc_request.h"
#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/patches/guarded_writes.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/mod_counters.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/mod_services.h"
#include "mods/runtime/netplay/netplay_commit.h"
#include "mods/runtime/netplay_profiles.h"
#include "mods/package_store/selection/plan_fingerprint.h"
#include "mods/runtime/runtime_mods.h"
#include "mods/runtime/video/texture_install_check.h"
#include "runtime/sha256.h"

namespace fs = std::filesystem;

namespace PSXZorvV4 {

namespace {

constexpr uint32_t kRawSector = 2352;
constexpr uint32_t kUserSector = 2048;

// Set only while mod_runtime_prepare_for_launcher runs.
const ModPrepareProgress* s_active_prepare_progress = nullptr;

// False with "Preparation canceled." when the launcher's progress callback cancels.
bool preparation_continues(float fraction, const std::string& text, std::string* error) {
    if (s_active_prepare_progress == nullptr || !*s_active_prepare_progress) return true;
    if ((*s_active_prepare_progress)(fraction, text)) return true;
    if (error) *error = "Preparation canceled.";
    return false;
}

bool offline_disc_independent(const RuntimeMods& mods) {
    if (!required_disc_sha256().empty()) return false;
    const ModPackageManager& store = mods.manager;
    for (const auto& entry : store.packages) {
        const std::string& id = entry.first;
        const ModPackage* package = store.selected_package(id);
        if (package == nullptr || package->targets.empty()) continue;
        for (const ModTarget& target : package->targets) {
            if ((target.game_id == mods.game_id || target.game_id == "*") && !target.disc_sha256.empty()) return false;
        }
        const auto on = [&](const std::string& feature) {
            return store.feature_enabled(id, feature) || store.feature_implicitly_enabled(id, feature);
        };
        bool any = false;
        for (const ModFeature& feature : package->features) any = any || on(feature.id);
        if (!any) continue;
        if (package->resolver != "declarative" || !package->prepare.empty() || !package->derived_discs.empty())
            return false;
        for (const ModResource& resource : package->resources) {
            if (on(resource.feature) && store.feature_resource_active(id, resource.feature, resource.id)) return false;
        }
        for (const ModOverlay& overlay : package->overlays) {
            if (on(overlay.feature)) return false;
        }
        for (const ModPatch& patch : package->patches) {
            if (on(patch.feature) && patch.target != ModPatchTarget::main_exe) return false;
        }
    }
    return true;
}

std::string imports_folder() {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME")) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME")) {
        base = fs::path(home) / ".cache";
    }
    if (base.empty()) {
        std::error_code ec;
        base = fs::temp_directory_path(ec);
    }
    return (base / "psxzorv" / "imports").string();
}

bool prepare_resources_step(RuntimeMods& mods, const std::string& disc, std::string* error, bool measure) {
    if (!mods.initialized) return true;
    if (measure && !disc.empty() && (disc != mods.disc_path || mods.measured_disc_sha256.empty())) {
        std::string digest;
        if (!measured_disc_digest(disc, digest, mods.last_error)) {
            if (error) *error = mods.last_error;
            return false;
        }
        mods.disc_path = disc;
        mods.measured_disc_sha256 = digest;
    }
    const ModPrepareProgress progress = s_active_prepare_progress ? *s_active_prepare_progress : ModPrepareProgress{};
    if (!mods.manager.prepare_resources(mods.game_id, disc, imports_folder(), &mods.last_error, false, progress)) {
        if (error) *error = mods.last_error;
        return false;
    }
    return true;
}

bool prepare_resources(RuntimeMods& mods, const std::string& disc, std::string* error, bool measure) {
    return mod_timed_call(ModTimedStage::prepare_resources, "", "",
                          [&] { return prepare_resources_step(mods, disc, error, measure); });
}

std::string lower_extension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Hashes the stock bytes an overlay replaces; false with a message (possibly empty) on a failure.
bool stock_overlay_digest(const std::string& disc_path, const ModResolution::Overlay& overlay, std::string& hex,
                          std::string& error) {
    const bool raw_target = overlay.target == ModPatchTarget::disc_raw;
    const uint32_t size = raw_target ? kRawSector : kUserSector;
    const uint64_t length = overlay.payload.size();
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    if (lower_extension(disc_path) == ".chd") {
        auto reader = std::make_unique<PS1::ISOReader>();
        if (!reader->Open(disc_path)) {
            error = "cannot open stock CHD range: " + disc_path;
            return false;
        }
        std::vector<uint8_t> sector(kRawSector);
        for (uint64_t position = overlay.offset; position < overlay.offset + length;) {
            const uint64_t lba = position / size;
            if (lba >= reader->GetSectorCount()) {
                error = "overlay expected range exceeds stock CHD";
                return false;
            }
            const bool read = raw_target ? reader->ReadRawSector(uint32_t(lba), sector.data())
                                         : reader->ReadSector(uint32_t(lba), sector.data());
            if (!read) {
                error = "cannot decode stock CHD overlay range";
                return false;
            }
            const uint64_t from = position - lba * size;
            const uint64_t take = std::min<uint64_t>(size - from, overlay.offset + length - position);
            psx_sha256_update(&ctx, sector.data() + from, size_t(take));
            position += take;
        }
    } else {
        const std::string image = raw_image_path(disc_path, error);
        if (image.empty()) return false;
        std::ifstream file(image, std::ios::binary);
        if (!file) {
            error = "cannot open stock image range: " + image;
            return false;
        }
        file.seekg(0, std::ios::end);
        const std::streamoff file_size = file.tellg();
        if (file_size < 0) {
            error = "cannot size stock image: " + image;
            return false;
        }
        bool raw_image = false;
        if (!raw_target && !PS1::ISOReader::FirstFileIsRaw(disc_path, &raw_image)) {
            error = "cannot determine stock image sector geometry: " + disc_path;
            return false;
        }
        std::vector<char> chunk(kUserSector);
        for (uint64_t position = overlay.offset; position < overlay.offset + length;) {
            uint64_t at = position;
            uint64_t take = std::min<uint64_t>(kUserSector, overlay.offset + length - position);
            if (!raw_target && raw_image) {
                take = std::min<uint64_t>(take, kUserSector - (position & 0x7FF));
                at = (position & 0x7FF) + (position >> 11) * kRawSector + 24;
            }
            if (at + take > uint64_t(file_size)) {
                error = "overlay expected range exceeds stock image";
                return false;
            }
            file.seekg(std::streamoff(at));
            if (!file.read(chunk.data(), std::streamsize(take))) {
                error = "cannot read stock image overlay range";
                return false;
            }
            psx_sha256_update(&ctx, chunk.data(), size_t(take));
            position += take;
        }
    }
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    char text[65];
    psx_sha256_hex(digest, text);
    hex.assign(text, 64);
    return true;
}

void build_disc_index(RuntimeMods& mods) {
    mods.raw_write_index.clear();
    mods.user_write_index.clear();
    mods.raw_overlay_index.clear();
    mods.user_overlay_index.clear();
    for (size_t i = 0; i < mods.plan.writes.size(); ++i) {
        const ModResolution::Write& write = mods.plan.writes[i];
        if (write.target == ModPatchTarget::disc_raw) mods.raw_write_index[uint32_t(write.address / kRawSector)].push_back(i);
        if (write.target == ModPatchTarget::disc_user) mods.user_write_index[uint32_t(write.address >> 11)].push_back(i);
    }
    for (size_t i = 0; i < mods.plan.overlays.size(); ++i) {
        const ModResolution::Overlay& overlay = mods.plan.overlays[i];
        if (overlay.payload.empty()) continue;
        const bool raw = overlay.target == ModPatchTarget::disc_raw;
        const uint64_t size = raw ? kRawSector : kUserSector;
        auto& index = raw ? mods.raw_overlay_index : mods.user_overlay_index;
        const uint64_t last = (overlay.offset + overlay.payload.size() - 1) / size;
        for (uint64_t lba = overlay.offset / size; lba <= last; ++lba) index[uint32_t(lba)].push_back(i);
    }
}

}  // namespace

bool measured_disc_digest(const std::string& path, std::string& digest, std::string& error) {
    if (!path.empty()) psx_mod_counter_add("startup.disc_hash", 1);
    return mod_timed_call(ModTimedStage::disc_hash, "", "", [&] { return disc_content_sha256(path, digest, &error); });
}

bool install_plan(RuntimeMods& mods, const ModResolution& plan, bool persist, bool verify_session,
                  std::string* error) {
    const auto fail = [&] {
        if (error) *error = mods.last_error;
        return false;
    };
    mods.last_plan = plan;
    for (const ModResolution::ImplicitFeature& f : plan.implicit_features) {
        std::printf("psxzorv: mod feature %s/%s activated implicitly (required by %s/%s)\n", f.package.c_str(),
                    f.feature.c_str(), f.required_by_package.c_str(), f.required_by_feature.c_str());
    }
    if (!plan.ok) {
        mods.last_error.clear();
        for (size_t i = 0; i < plan.errors.size(); ++i) mods.last_error += (i ? "\n" : "") + plan.errors[i];
        return fail();
    }
    for (const ModResolution::Plugin& plugin : plan.plugins) {
        if (plugin.id != "psx.hd-textures") continue;
        const ModPackage* package = mods.manager.selected_package(plugin.package);
        if (package != nullptr && !texture_install_check(mods.manager, *package, plugin.feature, &mods.last_error, true))
            return fail();
    }
    if (verify_session && (!netplay_resources_verified(plan, &mods.last_error) ||
                           !mod_runtime_verify_session_plan_fp(&mods.last_error)))
        return fail();
    const bool verified = mod_timed_call(ModTimedStage::overlay_verify, "", "", [&] {
        for (const ModResolution::Overlay& overlay : plan.overlays) {
            if (overlay.expected_sha256.empty()) continue;
            std::string digest, reason;
            if (!stock_overlay_digest(mods.disc_path, overlay, digest, reason) || digest != overlay.expected_sha256) {
                mods.last_error = !reason.empty() ? reason
                                                  : overlay.package + "/" + overlay.feature +
                                                        ": stock overlay range checksum failed";
                return false;
            }
        }
        return true;
    });
    if (!verified) return fail();
    std::string effective;
    if (!mod_timed_call(ModTimedStage::derived_disc, "", "",
                        [&] { return build_derived_disc(plan, mods.disc_path, effective, mods.last_error); }))
        return fail();
    if (!preparation_continues(1.0f, "Content ready", &mods.last_error)) return fail();
    if (persist && !mod_timed_call(ModTimedStage::save_state, "", "",
                                   [&] { return mods.manager.save_state(&mods.last_error); })) {
        // A data folder that cannot hold state.toml (read-only, say) does not stop the game: it
        // starts with the choices made, which are not kept for the next run.
        std::fprintf(stderr, "mods: %s; the mod choices apply to this run only\n", mods.last_error.c_str());
        mods.last_error.clear();
    }

    forget_disc_request_provider();
    clear_function_entry_hooks();
    clear_disc_additions(mods);
    mods.plan = plan;
    mods.plan_committed = true;
    reset_live_option_overrides();
    psx_mod_clear_function_replacements();
    mod_timed_call(ModTimedStage::build_disc_index, "", "", [&] {
        build_disc_index(mods);
        return true;
    });
    mods.effective_disc_path = effective;
    // A plan without RAM writes has nothing to apply at the game's entry: the dispatch hook stays off.
    mods.main_writes_decided = mods.plan.writes.empty();
    mods.main_writes_rejected = false;
    arm_main_writes(!mods.plan.writes.empty());
    note_main_writes_waiting();
    note_plan_fingerprint();
    mods.last_error.clear();
    return true;
}

bool mod_runtime_prepare_resources(const std::string& disc, std::string* error) {
    return prepare_resources(runtime_mods(), disc, error, true);
}

namespace {

bool commit_step(const std::string& disc, std::string* error, bool persist) {
    if (!required_disc_content_matches(disc, required_disc_sha256(), error, required_disc_fps())) return false;
    RuntimeMods& mods = runtime_mods();
    mods.netplay_view = false;
    if (!mods.initialized) return true;
    // Without a game.toml entry the guarded writes wait for the entry of the disc's boot executable.
    if (mods.main_entry == 0 && !disc.empty()) mods.main_entry = psx_read_disc_boot_entry(disc) & 0x1FFFFFFFu;
    if (!preparation_continues(-1.0f, "Checking selected content", error)) return false;
    bool measure = false;
    // A netplay commit always checks the session's fingerprint, also over an already measured disc.
    const bool verify = !persist;
    if (persist && psx_mod_netplay_is_active() == 0 && mod_runtime_session_plan_fp().empty() && offline_disc_independent(mods)) {
        mods.disc_path = disc;
        mods.measured_disc_sha256.clear();
    } else if (disc == mods.disc_path && !mods.measured_disc_sha256.empty()) {
        measure = true;
    } else {
        std::string digest, ignored;
        if (!measured_disc_digest(disc, digest, ignored)) digest.clear();
        mods.disc_path = disc;
        mods.measured_disc_sha256 = digest;
        measure = true;
    }
    if (!prepare_resources(mods, disc, error, measure)) return false;
    ModResolution plan;
    mod_timed_call(ModTimedStage::resolve, "", "", [&] {
        plan = mods.manager.resolve(mods.game_id, mods.disc_sha256, mods.measured_disc_sha256, false);
        return plan.ok;
    });
    return install_plan(mods, plan, persist, verify, error);
}

}  // namespace

bool mod_runtime_commit(const std::string& disc, std::string* error, bool persist) {
    return mod_timed_call(ModTimedStage::commit, "", "", [&] { return commit_step(disc, error, persist); });
}

bool mod_runtime_prepare_for_launcher(const std::string& disc, std::string* error, const ModPrepareProgress& progress) {
    const ModPrepareProgress* previous = s_active_prepare_progress;
    s_active_prepare_progress = &progress;
    const bool ok = mod_runtime_commit(disc, error, true);
    s_active_prepare_progress = previous;
    return ok;
}

}  // namespace PSXZorvV4
