// Title netplay profiles: registration, the selected profile and its session values, the session
// hash and the content identity every peer must reproduce.
#include "mods/runtime/netplay_profiles.h"

#include <cstring>
#include <string>
#include <vector>

#include "mods/runtime/runtime_mods.h"
#include "runtime/sha256.h"

namespace PSXZorvV4 {

namespace {

constexpr size_t kMaxProfiles = 8;

std::vector<const DEZEvuNetplayProfile*> s_profiles;
const DEZEvuNetplayProfile* s_selected = nullptr;
PsxModNetplayProfileSelector s_profile_selector = nullptr;
PsxModNetplayPlayerCountSelector s_player_selector = nullptr;
uint32_t s_aspect = 0;
bool s_active = false;
bool s_loading = false;
std::string s_options_identity;

bool given(const char* text) { return text != nullptr; }
bool empty(const char* text) { return text == nullptr || text[0] == '\0'; }
const char* or_empty(const char* text) { return text != nullptr ? text : ""; }

uint32_t default_aspect(const DEZEvuNetplayProfile* profile) {
    const uint32_t aspects = profile->aspects;
    if ((aspects & 1u) != 0 || aspects == 0) return 0;
    return (aspects & 2u) != 0 ? 1 : 2;
}

void select(const DEZEvuNetplayProfile* profile) {
    s_selected = profile;
    s_aspect = default_aspect(profile);
}

bool registered(const DEZEvuNetplayProfile* profile) {
    for (const DEZEvuNetplayProfile* p : s_profiles) {
        if (p == profile) return true;
    }
    return false;
}

void reselect() {
    if (s_active || s_profile_selector == nullptr) return;
    const DEZEvuNetplayProfile* wanted = s_profile_selector();
    if (wanted == nullptr || !registered(wanted) || wanted == s_selected) return;
    select(wanted);
    s_options_identity.clear();
}

bool valid_descriptor(const DEZEvuNetplayProfile* p) {
    if (p == nullptr || empty(p->plugin_id) || empty(p->id) || std::strlen(p->id) >= 64 || p->aspects > 7) return false;
    if (given(p->renderer_plugin_id) && empty(p->renderer_plugin_id)) return false;
    if (given(p->settings_package) != given(p->settings_feature)) return false;
    if (given(p->settings_package) && (empty(p->settings_package) || empty(p->settings_feature))) return false;
    if (given(p->renderer_option) != given(p->renderer_option_value)) return false;
    if (given(p->renderer_option) && (empty(p->renderer_option) || empty(p->renderer_option_value) ||
                                      !given(p->renderer_plugin_id) || !given(p->settings_package)))
        return false;
    if (p->opt_in != 0 && !given(p->settings_package)) return false;
    if (p->max_players > 8 || p->min_players > p->max_players) return false;
    if (given(p->players_option) && (empty(p->players_option) || p->max_players < 3 || !given(p->settings_package)))
        return false;
    const int loading = int(given(p->loading_package)) + int(given(p->loading_feature)) + int(given(p->loading_plugin_id));
    if (loading != 0 && loading != 3) return false;
    if (loading == 3 && (empty(p->loading_package) || empty(p->loading_feature) || empty(p->loading_plugin_id)))
        return false;
    return !(loading == 3 && given(p->settings_package));
}

bool hex64(const char* text) {
    if (std::strlen(text) != 64) return false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F'))) return false;
    }
    return true;
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

// A text and its terminating zero byte.
void put_text(std::string& bytes, const char* text) { bytes.append(or_empty(text)).push_back('\0'); }

}  // namespace

const DEZEvuNetplayProfile* requested_netplay_profile() {
    const RuntimeMods& mods = runtime_mods();
    if (mods.initialized) {
        for (const DEZEvuNetplayProfile* p : s_profiles) {
            if (p->opt_in != 0 && mods.manager.feature_enabled(p->settings_package, p->settings_feature)) return p;
        }
    }
    for (const DEZEvuNetplayProfile* p : s_profiles) {
        if (p->opt_in == 0) return p;
    }
    return nullptr;
}

uint32_t requested_netplay_players() {
    const DEZEvuNetplayProfile* p = s_selected;
    const uint32_t most = p != nullptr ? p->max_players : 0;
    if (most == 0 || empty(p->players_option)) return most;
    const RuntimeMods& mods = runtime_mods();
    const std::string value =
        s_active ? mods.manager.feature_option_value(mods.plan, p->settings_package, p->settings_feature,
                                                     p->players_option)
                 : mods.manager.feature_option_value(p->settings_package, p->settings_feature, p->players_option);
    return value == "none" ? most - 1 : most;
}

void mod_clear_netplay_profiles_for_tests() {
    s_profiles.clear();
    s_selected = nullptr;
    s_aspect = 0;
    s_active = false;
    s_loading = false;
    s_options_identity.clear();
}

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

extern "C" {

int psx_mod_register_netplay_profile(const DEZEvuNetplayProfile* profile) {
    if (!valid_descriptor(profile)) return 0;
    for (const DEZEvuNetplayProfile* p : s_profiles) {
        if (std::strcmp(p->plugin_id, profile->plugin_id) == 0) return p == profile ? 1 : 0;
    }
    if (s_profiles.size() >= kMaxProfiles) return 0;
    s_profiles.push_back(profile);
    if (s_selected == nullptr || (profile->opt_in == 0 && s_selected->opt_in != 0)) select(profile);
    return 1;
}

uint32_t psx_mod_netplay_profile_count(void) { return uint32_t(s_profiles.size()); }

const DEZEvuNetplayProfile* psx_mod_netplay_profile_at(uint32_t index) {
    return index < s_profiles.size() ? s_profiles[index] : nullptr;
}

void psx_mod_netplay_set_profile_selector(PsxModNetplayProfileSelector selector) { s_profile_selector = selector; }
void psx_mod_netplay_set_player_count_selector(PsxModNetplayPlayerCountSelector selector) {
    s_player_selector = selector;
}

const DEZEvuNetplayProfile* psx_mod_netplay_profile(void) {
    reselect();
    return s_selected;
}

uint32_t psx_mod_netplay_player_count(void) {
    reselect();
    if (s_player_selector != nullptr) return s_player_selector();
    return s_selected != nullptr ? s_selected->max_players : 0;
}

const char* psx_mod_netplay_version(const char* fallback) {
    reselect();
    return s_selected != nullptr ? s_selected->id : fallback;
}

int psx_mod_netplay_rollback_supported(void) { return s_selected == nullptr || s_selected->rollback_supported != 0; }

int psx_mod_netplay_savestates_supported(void) {
    return !(s_active && s_selected != nullptr && s_selected->savestates_supported == 0);
}

void psx_mod_netplay_set_active(int active) { s_active = active != 0 && s_selected != nullptr; }
int psx_mod_netplay_is_active(void) { return s_active ? 1 : 0; }

uint32_t psx_mod_netplay_session_id(uint32_t value) {
    if (s_selected == nullptr) return value;
    constexpr uint32_t kPrime = 16777619u;
    uint32_t h = 0x811C9DC5u;
    for (const char* c = s_selected->id; *c != '\0'; ++c) h = (h ^ uint8_t(*c)) * kPrime;
    if (s_selected->aspects != 0) h = (h ^ s_aspect) * kPrime;
    if (given(s_selected->loading_plugin_id)) h = (h ^ (s_loading ? 1u : 0u)) * kPrime;
    return value ^ h;
}

int psx_mod_netplay_set_options_identity(const char* text) {
    if (text == nullptr) return 0;
    if (text[0] == '\0') {
        s_options_identity.clear();
        return 1;
    }
    if (s_selected == nullptr || (!given(s_selected->settings_package) && !given(s_selected->loading_plugin_id)) ||
        !hex64(text))
        return 0;
    s_options_identity = lower(text);
    return 1;
}

int psx_mod_netplay_content_identity(const char* options_identity, char* out) {
    const char* text = or_empty(options_identity);
    if (out == nullptr || (text[0] != '\0' && !hex64(text))) return 0;
    const std::string options = lower(text);
    const DEZEvuNetplayProfile* p = s_selected;
    if (p == nullptr) {
        std::memcpy(out, options.c_str(), options.size() + 1);
        return 1;
    }
    std::string bytes;
    put_text(bytes, "psx-trusted-netplay-profile-v1");
    put_text(bytes, options.c_str());
    put_text(bytes, p->plugin_id);
    put_text(bytes, p->id);
    const uint8_t aspects = uint8_t(p->aspects);
    bytes.push_back(char(aspects));
    bytes.push_back(char(aspects != 0 ? s_aspect : 0));
    bytes.push_back(char(p->rollback_supported != 0));
    bytes.push_back(char(p->savestates_supported != 0));
    bytes.push_back(char(p->requires_bios_hle != 0));
    bytes.push_back(char(p->requires_texture_banks != 0));
    if (p->max_players != 0) {
        bytes.push_back(char(uint8_t(p->min_players)));
        bytes.push_back(char(uint8_t(p->max_players)));
        bytes.push_back(char(uint8_t(psx_mod_netplay_player_count())));
        p = s_selected;
        put_text(bytes, p->players_option);
    }
    put_text(bytes, s_aspect != 0 ? p->renderer_plugin_id : nullptr);
    if (given(p->settings_package)) {
        put_text(bytes, p->settings_package);
        put_text(bytes, p->settings_feature);
        put_text(bytes, s_options_identity.c_str());
        put_text(bytes, p->renderer_plugin_id);
        put_text(bytes, p->renderer_option);
        put_text(bytes, p->renderer_option_value);
    }
    if (given(p->loading_plugin_id)) {
        bytes.push_back(char(s_loading ? 1 : 0));
        put_text(bytes, p->loading_package);
        put_text(bytes, p->loading_feature);
        put_text(bytes, p->loading_plugin_id);
        put_text(bytes, s_options_identity.c_str());
    }
    uint8_t digest[32];
    psx_sha256_compute(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), digest);
    psx_sha256_hex(digest, out);
    return 1;
}

int psx_mod_netplay_set_aspect(uint32_t index) {
    if (index > 2 || s_selected == nullptr || (s_selected->aspects & (1u << index)) == 0) return 0;
    s_aspect = index;
    return 1;
}

uint32_t psx_mod_netplay_aspect(void) { return s_aspect; }

int psx_mod_netplay_has_state_digest(void) { return s_selected != nullptr && s_selected->state_digest != nullptr; }

uint64_t psx_mod_netplay_state_digest(void) {
    return psx_mod_netplay_has_state_digest() ? s_selected->state_digest() : 0;
}

int psx_mod_netplay_requires_texture_banks(void) {
    return s_selected != nullptr && s_selected->requires_texture_banks != 0 ? 1 : 0;
}

int psx_mod_netplay_renderer_allowed(int renderer) {
    return psx_mod_netplay_requires_texture_banks() == 0 || renderer == 1 ? 1 : 0;
}

int psx_mod_netplay_loading_feature(const char* package, const char* feature) {
    const DEZEvuNetplayProfile* p = s_selected;
    return p != nullptr && package != nullptr && feature != nullptr && given(p->loading_package) &&
           std::strcmp(p->loading_package, package) == 0 && std::strcmp(p->loading_feature, feature) == 0;
}

void psx_mod_netplay_set_loading(int loading) { s_loading = loading != 0; }
int psx_mod_netplay_loading(void) { return s_loading ? 1 : 0; }

}  // extern "C"
