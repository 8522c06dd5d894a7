// Title netplay profiles that plugins register, the selected profile and its session values, and
// the identities derived from them.
#pragma once

#include <cstdint>

extern "C" {

struct DEZEvuNetplayProfile {
    const char* plugin_id;
    const char* id;
    uint32_t rollback_supported;
    uint32_t savestates_supported;
    uint32_t requires_bios_hle;
    uint32_t aspects;  // bit n: aspect index n allowed; 0 = not negotiated
    const char* renderer_plugin_id;
    uint64_t (*state_digest)(void);
    uint32_t requires_texture_banks;
    const char* settings_package;
    const char* settings_feature;
    const char* renderer_option;
    const char* renderer_option_value;
    const char* loading_package;
    const char* loading_feature;
    const char* loading_plugin_id;
    uint32_t opt_in;
    uint32_t min_players;
    uint32_t max_players;
    const char* players_option;
};

typedef const DEZEvuNetplayProfile* (*PsxModNetplayProfileSelector)(void);
typedef uint32_t (*PsxModNetplayPlayerCountSelector)(void);

int psx_mod_register_netplay_profile(const DEZEvuNetplayProfile* profile);
uint32_t psx_mod_netplay_profile_count(void);
const DEZEvuNetplayProfile* psx_mod_netplay_profile_at(uint32_t index);
void psx_mod_netplay_set_profile_selector(PsxModNetplayProfileSelector selector);
void psx_mod_netplay_set_player_count_selector(PsxModNetplayPlayerCountSelector selector);
const DEZEvuNetplayProfile* psx_mod_netplay_profile(void);
uint32_t psx_mod_netplay_player_count(void);
const char* psx_mod_netplay_version(const char* fallback);
int psx_mod_netplay_rollback_supported(void);
int psx_mod_netplay_savestates_supported(void);
void psx_mod_netplay_set_active(int active);
int psx_mod_netplay_is_active(void);
uint32_t psx_mod_netplay_session_id(uint32_t value);
int psx_mod_netplay_set_options_identity(const char* text);
// out: 65 bytes, 64 lower-case hex digits and a NUL.
int psx_mod_netplay_content_identity(const char* options_identity, char* out);
int psx_mod_netplay_set_aspect(uint32_t index);
uint32_t psx_mod_netplay_aspect(void);
int psx_mod_netplay_has_state_digest(void);
uint64_t psx_mod_netplay_state_digest(void);
int psx_mod_netplay_requires_texture_banks(void);
// 1 unless texture banks are required and the renderer is not OpenGL (1).
int psx_mod_netplay_renderer_allowed(int renderer);
int psx_mod_netplay_loading_feature(const char* package, const char* feature);
void psx_mod_netplay_set_loading(int loading);
int psx_mod_netplay_loading(void);

}  // extern "C"

namespace PSXZorvV4 {

// The profile selectors the runtime's initialisation installs.
const DEZEvuNetplayProfile* requested_netplay_profile();
uint32_t requested_netplay_players();
// Tests reset the registered profiles and the selection through it.
void mod_clear_netplay_profiles_for_tests();

}  // namespace PSXZorvV4
