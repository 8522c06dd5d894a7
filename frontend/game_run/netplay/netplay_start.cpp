// Netplay start checks of a game run: the disc for online play, the bind address, the seat, the
// content fingerprint and the transport, which this program does not have.
#include "frontend/game_run/netplay/netplay_start.h"

#include <cstdio>
#include <cstring>

#include "config/disc_and_bios/disc_roster.h"
#include "config/disc_and_bios/disc_roster_run.h"
#include "config/launcher_warning.h"
#include "devices/cdrom/disc_identity.h"
#include "devices/input/pads/player_devices.h"
#include "frontend/game_run/netplay/netplay_glue.h"
#include "frontend/startup/reports/start_refusal.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/clock/clock_scale.h"
#include "state/netplay.h"
#include "state/netplay/netplay_agreement.h"

namespace {

// Every peer shares these: the filler of a missing plan fingerprint and the scale tag's markers.
constexpr char kFingerprintFiller[] = "5053585a4f5256204e4554504c415920434f4e54454e5420504c414e00000000";
constexpr uint32_t kScaleMarker = 0x5A000000u;
constexpr uint32_t kScaleMarkerBatch = 0xB0000000u;
static_assert(sizeof kFingerprintFiller == 65);

std::string s_toc_fp;
bool s_toc_verified = false;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

constexpr const char* kDiscTitle = "Disc not valid for online play";
constexpr const char* kMatchTitle = "Match could not start";

// Step 1 or 2: the disc must carry a verified TOC fingerprint. False after the refusal.
bool check_disc(const StartupState& state, const RunMedia& media) {
    if (!media.disc.empty()) {
        const PSXZorvV4::GameConfig* config = state.config ? &*state.config : nullptr;
        const DiscRosterRun& roster = front_end_disc_roster();
        const std::string expected = PSXZorvV4::disc_roster_expected_serial(
            roster.paths, roster.serials, roster.booted, media.disc, config ? config->id : std::string());
        netplay_set_session_expect(config ? config->netplay_disc_expect : PSXZorvV4::NetplayDiscExpect{});
        const PSXZorvV4::NetplayDiscExpect expect = netplay_expect_for_disc(media.disc);
        const PSXZorvV4::DiscIdentity identity =
            PSXZorvV4::identify_disc(media.disc, expected, config ? config->disc_crc : 0,
                                     config && config->has_disc_crc, false, &expect);
        s_toc_fp = identity.toc_fingerprint;
        s_toc_verified = !s_toc_fp.empty() && identity.netplay_ok;
        psx_lobby_set_disc_fp(s_toc_fp.c_str());
        if (s_toc_verified) return true;
        std::fprintf(stderr, "psxzorv: netplay refused \u2014 disc mount not valid for online (%s)\n",
                     identity.netplay_message.empty() ? "TOC fingerprint missing or policy failed"
                                                      : identity.netplay_message.c_str());
        refuse_start("netplay_disc", kDiscTitle,
                     std::string("This disc image cannot be used for online play, so the match cannot start.\n\n") +
                         (identity.netplay_message.empty()
                              ? "Its track list could not be read or does not match the disc this build needs."
                              : identity.netplay_message),
                     launcher_warning_generation());
        return false;
    }
    if (s_toc_verified && !s_toc_fp.empty()) return true;
    std::fprintf(stderr,
                 "psxzorv: netplay refused \u2014 no verified disc TOC fingerprint (mount the supported .cue dump)\n");
    refuse_start("netplay_disc", kDiscTitle,
                 "Online play needs a verified disc image and none is selected, so the match cannot start. Select "
                 "the disc image this build needs: its .cue file, or a .chd.",
                 launcher_warning_generation());
    return false;
}

void fill_content_fingerprint(PsxNetplayConfig& config) {
    std::string fp;
    const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
    const bool lobby_caps = caps != nullptr && caps->valid != 0 && config.mode != 2;
    if (PSXZorvV4::mod_runtime_netplay_content_negotiation() && !lobby_caps) {
        fp = PSXZorvV4::mod_runtime_session_plan_fp();
    }
    const uint32_t scale = psx_guest_cycle_scale_config();
    if (scale != 1) {
        fp = netplay_content_fingerprint(fp, scale, g_psx_gcs_batch != 0);
        std::printf("psxzorv: netplay requires guest_cycle_scale %u, batch profile %d on every peer\n", scale,
                    g_psx_gcs_batch != 0 ? 1 : 0);
    }
    std::snprintf(config.content_fp, sizeof config.content_fp, "%s", fp.c_str());
}

}  // namespace

std::string netplay_content_fingerprint(const std::string& plan_fp, uint32_t scale, bool batch) {
    if (scale < 2) return plan_fp;
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", unsigned(scale | (batch ? kScaleMarkerBatch : kScaleMarker)));
    std::string fp = plan_fp.size() == 64 ? plan_fp : std::string(kFingerprintFiller);
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) fp[56 + i] = kDigits[hex_value(fp[56 + i]) ^ hex_value(tag[i])];
    return fp;
}

int netplay_seat_type(int32_t device, int32_t pad_mode) {
    switch (device) {
    case PLAYER_DEVICE_KEYBOARD:
    case PLAYER_DEVICE_GAMEPAD: return pad_mode == PAD_MODE_NEGCON ? 2 : 0;
    case PLAYER_DEVICE_MOUSE: return 1;
    case PLAYER_DEVICE_GUNCON: return 3;
    default: return 0;
    }
}

NetplayStartFailure netplay_start_failure(int code, const PsxNetplayConfig& config) {
    char text[192];
    char report[192];
    // No netplay library: there is no system error behind a failed start.
    netplay_start_failure_text(code, 0, config.bind, config.peer, 0, 0, "", text, sizeof text);
    netplay_start_failure_report_text(code, 0, config.bind, config.peer, 0, 0, "", report, sizeof report);
    std::fprintf(stderr, "psxzorv: netplay start failed (%d) \u2014 %s%s%s%s (slot=%d bind=%s peer=%s)\n", code, text,
                 "", "", "", config.local_slot, config.bind, config.peer);
    return NetplayStartFailure{text, report};
}

int netplay_start_checks(StartupState& state, const RunMedia& media) {
    PsxNetplayConfig& config = state.options.netplay;
    netplay_set_lobby_run(state.return_to_lobby);
    if (!check_disc(state, media)) return 1;
    if (config.bind[0] == '\0') {
        std::fprintf(stderr, "psxzorv: netplay refused \u2014 empty bind (bind='%s' peer='%s' session=%u)\n",
                     config.bind, config.peer, config.session_id);
        refuse_start("netplay_address", kMatchTitle,
                     "No address to listen on was given for this match, so it cannot start.",
                     launcher_warning_generation());
        return 1;
    }
    config.input_player = 0;
    if (config.launcher_seat_count > 1) {
        config.launcher_seat_count = 1;
    } else {
        const int players = state.config ? state.config->players : 1;
        const int limit = PSXZorvV4::mod_runtime_netplay_player_limit(players < 2 ? 2 : players);
        config.launcher_seat_count = limit < 1 ? limit : 1;
    }
    fill_content_fingerprint(config);
    const PlayerInput& player = input_players()[0];
    char refusal[160];
    if (netplay_seat_refusal(netplay_seat_type(player.device, player.pad_mode), 1, refusal, sizeof refusal) != 0) {
        std::fprintf(stderr, "psxzorv: netplay refused \u2014 %s\n", refusal);
        if (!state.return_to_lobby) {
            refuse_start("netplay_seat", kMatchTitle, refusal, launcher_warning_generation());
            return 1;
        }
    }
    return netplay_start_transport(state);
}

int netplay_start_transport(StartupState& state) {
    const int code = psx_netplay_start();
    const NetplayStartFailure failure = netplay_start_failure(code, state.options.netplay);
    if (!state.return_to_lobby) {
        refuse_start_reported("netplay_start", kMatchTitle, failure.text, failure.report);
        return 1;
    }
    netplay_set_lobby_run(true);
    netplay_soft_exit("netplay_start_failed");
    netplay_set_exit_text(failure.text);
    return -1;
}

void netplay_take_launcher_session(StartupState& state, const ZorvLauncherCNetplaySession& session) {
    if (session.active == 0) return;
    PsxNetplayConfig& config = state.options.netplay;
    config.enabled = 1;
    config.local_slot = session.local_slot;
    config.session_id = session.session_id;
    const char* data = reinterpret_cast<const char*>(session.product_data);
    std::snprintf(config.bind, sizeof config.bind, "%.*s", int(strnlen(data, 64)), data);
    std::snprintf(config.peer, sizeof config.peer, "%.*s", int(strnlen(data + 64, 64)), data + 64);
    ZorvLauncherCNetplayLaunch launch;
    static_assert(sizeof launch == sizeof session);
    std::memcpy(&launch, &session, sizeof launch);
    config.ice_hub_session = ae_np_launch_is_ice_hub(&launch);
    state.return_to_lobby = true;
}
