// Disc check for the launcher: whether a picked image is the right disc for this build, with the
// texts the player sees.
#include "frontend/game_run/launcher_services/launcher_disc_check.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/disc_and_bios/disc_content.h"
#include "config/disc_and_bios/disc_roster.h"
#include "config/disc_and_bios/disc_roster_run.h"
#include "devices/cdrom/disc_identity.h"
#include "frontend/startup/config_steps/regional.h"
#include "runtime/trace/fntrace.h"
#include "state/start_refusal_record.h"

namespace {

std::string s_title_serial;
uint32_t s_expected_crc = 0;
bool s_crc_check = false;
std::string s_boot_refused_disc;
std::string s_boot_refusal;

// Whether `path` names the file the BIOS could not start.
bool boot_refused(const char* path) {
    if (s_boot_refused_disc.empty()) return false;
    std::error_code ec;
    return path == s_boot_refused_disc || std::filesystem::equivalent(path, s_boot_refused_disc, ec);
}

void copy_text(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

const char* verdict_word(int verdict) { return verdict == 1 ? "ok" : verdict == 2 ? "warning" : "refused"; }

}  // namespace

extern "C" void ae_disc_check_configure(const char* title_serial, uint32_t expected_crc, int crc_check) {
    s_title_serial = title_serial != nullptr ? title_serial : "";
    s_expected_crc = expected_crc;
    s_crc_check = crc_check != 0;
}

extern "C" void ae_disc_check_refuse_boot(const char* path, const char* reason) {
    s_boot_refused_disc = path != nullptr ? path : "";
    s_boot_refusal = s_boot_refused_disc.empty() || reason == nullptr ? "" : reason;
}

extern "C" int ae_disc_verify(const char* path, ZorvLauncherCDiscVerify* out) {
    if (path == nullptr || path[0] == '\0' || out == nullptr) return 0;
    std::memset(out, 0, sizeof *out);
    // Before the game starts, a disc of another regional backend is handed over to it.
    if (fntrace_is_game_started() == 0) {
        const int picked = PSXZorvV4::regional::picked(path);
        if (picked == 1) {
            out->verdict = 1;
            out->quit_now = 1;
            return 1;
        }
        if (picked == -1) {
            out->verdict = 3;
            return 1;
        }
    }
    const DiscRosterRun& roster = front_end_disc_roster();
    const std::string expected =
        PSXZorvV4::disc_roster_expected_serial(roster.paths, roster.serials, roster.booted, path, s_title_serial);
    const PSXZorvV4::DiscIdentity identity =
        PSXZorvV4::identify_disc(path, expected, s_expected_crc, s_crc_check, s_crc_check);
    copy_text(out->serial, sizeof out->serial, identity.boot_serial.empty() ? expected : identity.boot_serial);
    copy_text(out->region, sizeof out->region, identity.region);
    // The launcher's ISO header row shows this flag: a readable volume, whether or not it names a serial.
    out->serial_found = identity.opened && identity.iso_found ? 1 : 0;
    out->track_count = static_cast<int32_t>(identity.track_count);
    copy_text(out->toc_fingerprint, sizeof out->toc_fingerprint, identity.toc_fingerprint);

    int judgement = 0;
    if (expected.empty() && identity.opened && identity.iso_found &&
        PSXZorvV4::disc_roster_index(roster.paths, path) < 0) {
        const std::string judged = serial_for_list_judgement(path, identity);
        judgement = PSXZorvV4::disc_roster_judge_serial(roster.serials, roster.paths.size(), judged);
        if (judgement == 1 && identity.boot_serial.empty()) copy_text(out->serial, sizeof out->serial, judged);
    }
    const std::string roster_list = PSXZorvV4::disc_roster_serial_list(roster.serials);
    if (!expected.empty()) {
        if (!identity.serial_matched) copy_text(out->serial, sizeof out->serial, identity.boot_serial);
        if (identity.opened && identity.iso_found) {
            out->serial_verdict = identity.serial_matched ? 1 : 2;
            copy_text(out->expected_serials, sizeof out->expected_serials, expected);
        }
    } else if (judgement != 0) {
        out->serial_verdict = judgement;
        copy_text(out->expected_serials, sizeof out->expected_serials, roster_list);
    }
    out->tracks_ok = 1;

    const bool serial_refused = (!expected.empty() && !identity.serial_matched) || judgement == 2;
    // An image the drive cannot mount (a truncated track, a cue sheet naming no usable file) is refused.
    if (!identity.opened || !identity.iso_found || !identity.toc_opened || identity.cut_short || serial_refused) {
        out->verdict = 3;
    } else if (identity.expected_crc_given && identity.crc_computed && !identity.crc_matched) {
        out->verdict = 2;
    } else {
        out->verdict = 1;
    }
    std::string content_reason;
    if (!PSXZorvV4::required_disc_content_matches(path, PSXZorvV4::required_disc_sha256(), &content_reason,
                                                  PSXZorvV4::required_disc_fps())) {
        out->verdict = 3;
        out->tracks_ok = 0;
        copy_text(out->message, sizeof out->message, content_reason);
    }

    // A disc that passes every check here but that the BIOS could not start is refused with its reason.
    if (boot_refused(path)) {
        out->verdict = 3;
        content_reason = "The BIOS could not start this disc: " + s_boot_refusal;
        copy_text(out->message, sizeof out->message, content_reason);
    }

    // The line of the last-run report.
    const std::string expected_text = !expected.empty() ? expected : judgement != 0 ? roster_list : std::string();
    std::string reason = content_reason;
    if (reason.empty()) reason = identity.message;
    if (reason.empty() && serial_refused) {
        reason = "the disc does not carry the expected serial";
    }
    if (out->verdict == 3 && out->message[0] == '\0') copy_text(out->message, sizeof out->message, reason);
    if (reason.empty()) reason = identity.netplay_message;
    char note[320];
    std::snprintf(note, sizeof note, "verdict=%s serial=%s expected=%s tracks=%d%s%s", verdict_word(out->verdict),
                  identity.boot_serial.c_str(), expected_text.c_str(), static_cast<int>(identity.track_count),
                  reason.empty() ? "" : "; ", reason.c_str());
    psx_start_note_launcher("disc", note);
    return 1;
}
