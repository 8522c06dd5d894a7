// Console system profiles: what differs between the consoles the launcher serves, one constant
// record per console, and the choice of one by the game's system name.
#include "launcher/model/system_profiles.h"

#include <cctype>

namespace {

constexpr LauncherPadButton kCdiPadButtons[] = {{"Left", nullptr},     {"Up", nullptr},      {"Right", nullptr},
                                                {"Down", nullptr},     {"Button 1", nullptr}, {"Button 2", nullptr}};
constexpr LauncherPadButton kPsxPadButtons[] = {
    {"Up", nullptr},          {"Down", nullptr},          {"Left", nullptr},         {"Right", nullptr},
    {"Triangle", nullptr},    {"Circle", nullptr},        {"Cross", nullptr},        {"Square", nullptr},
    {"L1", nullptr},          {"L2", nullptr},            {"R1", nullptr},           {"R2", nullptr},
    {"L3", nullptr},          {"R3", nullptr},            {"Start", nullptr},        {"Select", nullptr},
    {"L-Stick Up", nullptr},  {"L-Stick Down", nullptr},  {"L-Stick Left", nullptr}, {"L-Stick Right", nullptr},
    {"R-Stick Up", nullptr},  {"R-Stick Down", nullptr},  {"R-Stick Left", nullptr}, {"R-Stick Right", nullptr}};
constexpr LauncherPadButton kSnesPadButtons[] = {{"Up", nullptr}, {"Down", nullptr}, {"Left", nullptr},
                                                 {"Right", nullptr}, {"A", nullptr}, {"B", nullptr},
                                                 {"X", nullptr}, {"Y", nullptr}, {"L", nullptr},
                                                 {"R", nullptr}, {"Start", nullptr}, {"Select", nullptr}};
constexpr LauncherPadButton kNdsPadButtons[] = {{"Up", nullptr}, {"Down", nullptr}, {"Left", nullptr},
                                                {"Right", nullptr}, {"A", nullptr}, {"B", nullptr},
                                                {"X", nullptr}, {"Y", nullptr}, {"L", nullptr},
                                                {"R", nullptr}, {"Start", nullptr}, {"Select", nullptr}};
constexpr LauncherPadButton kN64PadButtons[] = {
    {"A", nullptr},          {"B", nullptr},          {"Z", nullptr},           {"Start", nullptr},
    {"D-Pad Up", nullptr},   {"D-Pad Down", nullptr}, {"D-Pad Left", nullptr},  {"D-Pad Right", nullptr},
    {"L", nullptr},          {"R", nullptr},          {"C-Up", nullptr},        {"C-Down", nullptr},
    {"C-Left", nullptr},     {"C-Right", nullptr},    {"Stick Up", nullptr},    {"Stick Down", nullptr},
    {"Stick Left", nullptr}, {"Stick Right", nullptr}};
constexpr LauncherPadButton kGenesisPadButtons[] = {{"Up", nullptr}, {"Down", nullptr}, {"Left", nullptr},
                                                    {"Right", nullptr}, {"A", nullptr}, {"B", nullptr},
                                                    {"C", nullptr}, {"Start", nullptr}, {"X", nullptr},
                                                    {"Y", nullptr}, {"Z", nullptr}, {"Mode", nullptr}};
constexpr LauncherPadButton kGbaPadButtons[] = {{"Up", nullptr}, {"Down", nullptr}, {"Left", nullptr},
                                                {"Right", nullptr}, {"A", nullptr}, {"B", nullptr},
                                                {"L", nullptr}, {"R", nullptr}, {"Start", nullptr},
                                                {"Select", nullptr}};
constexpr LauncherPadButton kNesPadButtons[] = {{"Up", nullptr}, {"Down", nullptr}, {"Left", nullptr},
                                                {"Right", nullptr}, {"A", nullptr}, {"B", nullptr},
                                                {"Start", nullptr}, {"Select", nullptr}};
constexpr LauncherPadButton kGbPadButtons[] = {{"Up", nullptr}, {"Down", nullptr}, {"Left", nullptr},
                                               {"Right", nullptr}, {"A", nullptr}, {"B", nullptr},
                                               {"Start", nullptr}, {"Select", nullptr}};
constexpr LauncherPadButton kVbPadButtons[] = {
    {"Left Up", nullptr},    {"Left Down", nullptr},  {"Left Left", nullptr},  {"Left Right", nullptr},
    {"Right Up", nullptr},   {"Right Down", nullptr}, {"Right Left", nullptr}, {"Right Right", nullptr},
    {"A", nullptr},          {"B", nullptr},          {"L", nullptr},          {"R", nullptr},
    {"Start", nullptr},      {"Select", nullptr}};

constexpr LauncherPadMode kPsxPadModes[] = {{1, "Auto", 24}};
constexpr LauncherPadMode kGenesisPadModes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

constexpr int32_t kSnesGamepadBindOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr int32_t kN64GamepadBindOrder[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};

constexpr const char* kPanelsDashboardPsx[] = {"game", "controller", "save", nullptr};
constexpr const char* kPanelsDashboardN64[] = {"game", "controller", "tpak", nullptr};
constexpr const char* kPanelsDashboardNds[] = {"game", "controller", "identity", nullptr};
constexpr const char* kPanelsDashboardCommon[] = {"game", "controller", nullptr};

constexpr const char* kCdiSettingsPanels[] = {"video", "audio", "system", nullptr};
constexpr const char* kPanelsSettingsPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
constexpr const char* kPanelsSettingsSnes[] = {"video", "audio", "hotkeys", nullptr};
constexpr const char* kPanelsSettingsN64[] = {"video", "audio", nullptr};
constexpr const char* kPanelsSettingsGenesis[] = {"video", "audio", nullptr};
constexpr const char* kPanelsSettingsGba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
constexpr const char* kPanelsSettingsNes[] = {"video", "audio", "system", nullptr};
constexpr const char* kPanelsSettingsGb[] = {"video", "audio", "system", nullptr};
constexpr const char* kPanelsSettingsNds[] = {"video", "audio", "input", nullptr};
constexpr const char* kPanelsSettingsStub[] = {"video", "audio", "hotkeys", nullptr};

constexpr const char* kPanelsControllerCommon[] = {"controller_config", nullptr};

constexpr const char* kGbaScreenKindNames[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
constexpr const char* kGbScreenKindNames[] = {"DMG",           "Game Boy Pocket",  "Game Boy Light",
                                              "Black & White", "Amber (Phosphor)", "Super Game Boy",
                                              "Super Game Boy (No Border)"};

constexpr const char* kNesRendererLabels[] = {"Accelerated", "Software"};

constexpr const char* kCdiRomPatterns[] = {"*.cue", "*.bin"};
constexpr const char* kPsxDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
constexpr const char* kSnesRomPatterns[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
constexpr const char* kN64RomPatterns[] = {"*.z64", "*.n64", "*.v64"};
constexpr const char* kGenesisRomPatterns[] = {"*.bin", "*.md", "*.gen", "*.smd"};
constexpr const char* kGbaRomPatterns[] = {"*.gba", "*.agb", "*.bin"};
constexpr const char* kNesRomPatterns[] = {"*.nes"};
constexpr const char* kGbRomPatterns[] = {"*.gb", "*.gbc", "*.sgb"};
constexpr const char* kNdsRomPatterns[] = {"*.nds", "*.srl"};
constexpr const char* kVbRomPatterns[] = {"*.vb", "*.vboy", "*.bin"};

template <typename T, int N>
constexpr int32_t count_of(const T (&)[N]) {
    return N;
}

bool same_name(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
}

// The Game Boy and the Game Boy Color differ only in their names and pictures.
constexpr LauncherSystemProfile game_boy_profile(const char* id, const char* system_name, const char* pad_image,
                                                 const char* picker_title, const char* brand_image) {
    return {.id = id, .system_name = system_name, .media_noun = "ROM",
            .buttons = kGbPadButtons, .button_count = count_of(kGbPadButtons), .pad_image = pad_image,
            .max_players = 1, .layout_code = 2,
            .card_layout = 1, .card_tabs = 1,
            .caps = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
            .dashboard_panels = kPanelsDashboardCommon, .settings_panels = kPanelsSettingsGb,
            .controller_panels = kPanelsControllerCommon,
            .screen_kinds = kGbScreenKindNames, .screen_kind_count = count_of(kGbScreenKindNames),
            .picker_patterns = kGbRomPatterns, .picker_pattern_count = count_of(kGbRomPatterns),
            .picker_title = picker_title, .brand_image = brand_image, .keyboard_slots = 2};
}

}  // namespace

const LauncherSystemProfile kSystemProfileCdi = {
    .id = "cdi", .system_name = "PHILIPS CD-I", .media_noun = "Disc",
    .buttons = kCdiPadButtons, .button_count = count_of(kCdiPadButtons), .pad_image = "",
    .max_players = 1, .layout_code = 1, .layout_flag = 1,
    .caps = {1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},
    .media_is_disc = 1, .flag_disc_console = 1,
    .dashboard_panels = kPanelsDashboardCommon, .settings_panels = kCdiSettingsPanels,
    .controller_panels = kPanelsControllerCommon,
    .picker_patterns = kCdiRomPatterns, .picker_pattern_count = count_of(kCdiRomPatterns),
    .picker_title = "CD-i disc (.cue .bin)", .fixed_sample_rate = 1, .brand_image = ""};

const LauncherSystemProfile kSystemProfilePsx = {
    .id = "psx", .system_name = "PLAYSTATION", .media_noun = "Disc",
    .buttons = kPsxPadButtons, .button_count = count_of(kPsxPadButtons), .pad_image = "pad.tga",
    .pad_image_analog = "pad_analog.tga", .pad_image_digital = "pad_digital.tga",
    .max_players = 8, .flag_pad_variants = 1, .layout_code = 2,
    .pad_modes = kPsxPadModes, .pad_mode_count = count_of(kPsxPadModes),
    .tabbed_dashboard = 1, .card_layout = 2, .card_tabs = 2,
    .caps = {0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1},
    .media_is_disc = 1, .hotkey_mask = 0xFFFC391,
    .dashboard_panels = kPanelsDashboardPsx, .settings_panels = kPanelsSettingsPsx,
    .controller_panels = kPanelsControllerCommon,
    .picker_patterns = kPsxDiscPatterns, .picker_pattern_count = count_of(kPsxDiscPatterns),
    .picker_title = "PlayStation disc (.cue .bin .img .iso .car .chd)", .fixed_sample_rate = 1,
    .brand_image = "brand_psx.tga", .start_from_offered = 1, .keyboard_slots = 2};

const LauncherSystemProfile kSystemProfileSnes = {
    .id = "snes", .system_name = "SUPER NINTENDO", .media_noun = "ROM",
    .buttons = kSnesPadButtons, .button_count = count_of(kSnesPadButtons), .pad_image = "pad.tga",
    .max_players = 8, .layout_code = 1, .layout_flag = 1,
    .gamepad_bind_order = kSnesGamepadBindOrder, .gamepad_bind_columns = 3, .gamepad_bind_rows = 4,
    .card_layout = 1, .card_tabs = 1,
    .caps = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    .hotkey_mask = 0xC7FF,
    .dashboard_panels = kPanelsDashboardCommon, .settings_panels = kPanelsSettingsSnes,
    .controller_panels = kPanelsControllerCommon,
    .picker_patterns = kSnesRomPatterns, .picker_pattern_count = count_of(kSnesRomPatterns),
    .picker_title = "SNES ROM (.sfc .smc .fig .swc)", .keyboard_slots = 1, .pad_binds_in_table = 1};

const LauncherSystemProfile kSystemProfileN64 = {
    .id = "n64", .system_name = "NINTENDO 64", .media_noun = "ROM",
    .buttons = kN64PadButtons, .button_count = count_of(kN64PadButtons), .pad_image = "pad_n64.tga",
    .max_players = 4, .layout_code = 1, .layout_flag = 1,
    .gamepad_bind_order = kN64GamepadBindOrder, .gamepad_bind_columns = 3, .gamepad_bind_rows = 6,
    .accessory_uncapped = 1, .card_layout = 1, .card_tabs = 1,
    .caps = {0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
    .dashboard_panels = kPanelsDashboardN64, .settings_panels = kPanelsSettingsN64,
    .controller_panels = kPanelsControllerCommon,
    .picker_patterns = kN64RomPatterns, .picker_pattern_count = count_of(kN64RomPatterns),
    .picker_title = "N64 ROM (.z64 .n64 .v64)", .brand_image = "", .wordmark_image = "wordmark_n64.tga",
    .keyboard_slots = 1, .pad_binds_in_table = 1};

const LauncherSystemProfile kSystemProfileGenesis = {
    .id = "genesis", .system_name = "SEGA GENESIS", .media_noun = "ROM",
    .buttons = kGenesisPadButtons, .button_count = count_of(kGenesisPadButtons), .pad_image = "pad_genesis.tga",
    .max_players = 4, .flag_pad_variants = 1, .layout_code = 1,
    .pad_modes = kGenesisPadModes, .pad_mode_count = count_of(kGenesisPadModes), .layout_flag = 1,
    .card_layout = 1, .card_tabs = 1,
    .caps = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    .ws_cells_offered = 1,
    .dashboard_panels = kPanelsDashboardCommon, .settings_panels = kPanelsSettingsGenesis,
    .controller_panels = kPanelsControllerCommon,
    .picker_patterns = kGenesisRomPatterns, .picker_pattern_count = count_of(kGenesisRomPatterns),
    .picker_title = "Sega Genesis ROM (.bin/.md/.gen/.smd)", .brand_image = "brand_genesis.tga",
    .keyboard_slots = 1, .pad_binds_in_table = 1};

const LauncherSystemProfile kSystemProfileGba = {
    .id = "gba", .system_name = "GAME BOY ADVANCE", .media_noun = "ROM",
    .buttons = kGbaPadButtons, .button_count = count_of(kGbaPadButtons), .pad_image = "pad_gba.tga",
    .max_players = 1, .layout_code = 1, .layout_flag = 1,
    .card_layout = 1, .card_tabs = 1,
    .caps = {1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    .hotkey_mask = 0x3F5,
    .dashboard_panels = kPanelsDashboardCommon, .settings_panels = kPanelsSettingsGba,
    .controller_panels = kPanelsControllerCommon,
    .screen_kinds = kGbaScreenKindNames, .screen_kind_count = count_of(kGbaScreenKindNames),
    .picker_patterns = kGbaRomPatterns, .picker_pattern_count = count_of(kGbaRomPatterns),
    .picker_title = "Game Boy Advance ROM (.gba)", .keyboard_slots = 1, .pad_binds_in_table = 1};

const LauncherSystemProfile kSystemProfileNes = {
    .id = "nes", .system_name = "NINTENDO ENTERTAINMENT SYSTEM", .media_noun = "ROM",
    .buttons = kNesPadButtons, .button_count = count_of(kNesPadButtons), .pad_image = "pad_nes.tga",
    .max_players = 4, .layout_code = 0,
    .card_layout = 1, .card_tabs = 1,
    .caps = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    .dashboard_panels = kPanelsDashboardCommon, .settings_panels = kPanelsSettingsNes,
    .controller_panels = kPanelsControllerCommon,
    .picker_patterns = kNesRomPatterns, .picker_pattern_count = count_of(kNesRomPatterns),
    .picker_title = "NES ROM (.nes)", .renderer_labels = kNesRendererLabels, .fixed_sample_rate = 1,
    .brand_image = "brand_nes.tga"};

const LauncherSystemProfile kSystemProfileGbc =
    game_boy_profile("gbc", "GAME BOY COLOR", "pad_gbc.tga", "Game Boy Color ROM (.gbc/.gb)", "brand_gbc.tga");

const LauncherSystemProfile kSystemProfileGb =
    game_boy_profile("gb", "GAME BOY", "pad_gb.tga", "Game Boy ROM (.gb/.gbc)", "brand_gb.tga");

const LauncherSystemProfile kSystemProfileNds = {
    .id = "nds", .system_name = "NINTENDO DS", .media_noun = "ROM",
    .buttons = kNdsPadButtons, .button_count = count_of(kNdsPadButtons), .pad_image = "pad_nds.tga",
    .max_players = 1, .layout_code = 0,
    .caps = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0},
    .dashboard_panels = kPanelsDashboardNds, .settings_panels = kPanelsSettingsNds,
    .controller_panels = kPanelsControllerCommon,
    .picker_patterns = kNdsRomPatterns, .picker_pattern_count = count_of(kNdsRomPatterns),
    .picker_title = "Nintendo DS ROM (.nds .srl)", .fixed_sample_rate = 1, .brand_image = "brand_nds.tga"};

const LauncherSystemProfile kSystemProfile_smsgg = {
    .id = "smsgg", .system_name = "MASTER SYSTEM", .media_noun = "ROM",
    .buttons = kSnesPadButtons, .button_count = count_of(kSnesPadButtons), .pad_image = "pad.tga",
    .max_players = 2, .layout_code = 0,
    .caps = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    .hotkey_mask = 0x7FF,
    .dashboard_panels = kPanelsDashboardCommon, .settings_panels = kPanelsSettingsStub,
    .controller_panels = kPanelsControllerCommon};

const LauncherSystemProfile kSystemProfile_vb = {
    .id = "vb", .system_name = "VIRTUAL BOY", .media_noun = "ROM",
    .buttons = kVbPadButtons, .button_count = count_of(kVbPadButtons), .pad_image = "pad.tga",
    .max_players = 4, .layout_code = 1, .layout_flag = 1,
    .card_layout = 1, .card_tabs = 1,
    .caps = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    .hotkey_mask = 0x7FF,
    .dashboard_panels = kPanelsDashboardCommon, .settings_panels = kPanelsSettingsStub,
    .controller_panels = kPanelsControllerCommon,
    .picker_patterns = kVbRomPatterns, .picker_pattern_count = count_of(kVbRomPatterns),
    .picker_title = "Virtual Boy ROM (.vb .vboy .bin)"};

namespace {

struct NamedProfile {
    const char* name;
    const LauncherSystemProfile* profile;
};

// The order of the choice; "NINTENDO" alone and the Famicom names pick the NES.
const NamedProfile kProfileNames[] = {
    {"SUPER NINTENDO", &kSystemProfileSnes},
    {"SEGA GENESIS", &kSystemProfileGenesis},
    {"GENESIS", &kSystemProfileGenesis},
    {"PLAYSTATION", &kSystemProfilePsx},
    {"PHILIPS CD-I", &kSystemProfileCdi},
    {"NINTENDO 64", &kSystemProfileN64},
    {"GAME BOY ADVANCE", &kSystemProfileGba},
    {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes},
    {"NINTENDO", &kSystemProfileNes},
    {"FAMICOM", &kSystemProfileNes},
    {"FAMICOM DISK SYSTEM", &kSystemProfileNes},
    {"GAME BOY COLOR", &kSystemProfileGbc},
    {"GAME BOY", &kSystemProfileGb},
    {"NINTENDO DS", &kSystemProfileNds},
    {"MASTER SYSTEM", &kSystemProfile_smsgg},
    {"VIRTUAL BOY", &kSystemProfile_vb},
};

}  // namespace

extern "C" const LauncherSystemProfile* launcher_system_profile_for(const char* system_name, int game_present,
                                                                    int psx_offers) {
    if (system_name != nullptr && system_name[0] != '\0') {
        for (const NamedProfile& named : kProfileNames) {
            if (same_name(system_name, named.name)) return named.profile;
        }
    }
    return game_present && psx_offers ? &kSystemProfilePsx : &kSystemProfileSnes;
}
