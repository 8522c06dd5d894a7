// SNES and N64 gamepad descriptions and the gamepad binding store's operations bound to them.
#include "launcher/bindings/sibling_pad_binds.h"

namespace {

const char* const kSnesPadKeyName[12] = {"up", "down", "left", "right", "select", "start", "a", "b", "x", "y", "l", "r"};
const char* const kSnesPadDefaults[12] = {"dpup", "dpdown", "dpleft", "dpright", "back", "start",
                                          "b", "a", "y", "x", "leftshoulder", "rightshoulder"};

const char* const kN64PadKeyName[18] = {"a",       "b",       "z",       "start",    "dpad_up",  "dpad_down",
                                        "dpad_left", "dpad_right", "l",    "r",        "c_up",     "c_down",
                                        "c_left",  "c_right", "stick_up", "stick_down", "stick_left", "stick_right"};
const char* const kN64PadDefaults[18] = {"a",         "b",        "lefttrigger+", "start",   "dpup",    "dpdown",
                                         "dpleft",    "dpright",  "leftshoulder", "rightshoulder", "righty-", "righty+",
                                         "rightx-",   "rightx+",  "lefty-",       "lefty+",  "leftx-",  "leftx+"};

const char* const kVuiGbaPadKeys[20] = {"up",     "down",     "left",     "right",     "a",     "b",     "l",
                                        "r",      "start",    "select",   "up_alt",    "down_alt", "left_alt",
                                        "right_alt", "a_alt", "b_alt",    "l_alt",     "r_alt", "start_alt", "select_alt"};
const char* const kVuiGbaPadDefaults[20] = {"dpup", "dpdown", "dpleft", "dpright", "a", "b", "leftshoulder",
                                            "rightshoulder", "start", "back"};

}  // namespace

const PadBindsSpec kVuiGbaPadSpec = {kVuiGbaPadKeys, kVuiGbaPadDefaults, 20, 4, 20, 0, nullptr, nullptr, 0};

const PadBindsSpec kSnesPadSpec = {kSnesPadKeyName,
                                   kSnesPadDefaults,
                                   12,
                                   4,
                                   10,
                                   0,
                                   "; sneszorv input mapping. A SNES button is active when any listed\n"
                                   "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
                                   "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
                                   "; [gamepads] lists previously used pads (guid = display name).\n"
                                   "\n",
                                   nullptr,
                                   0};

const PadBindsSpec kN64PadSpec = {kN64PadKeyName,
                                  kN64PadDefaults,
                                  18,
                                  4,
                                  15,
                                  0,
                                  "; torvane input mapping. An N64 input is active when its listed source is\n"
                                  "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
                                  "; joystick GUID so each controller keeps its own layout.\n"
                                  "; [gamepads] lists previously used pads (guid = display name).\n"
                                  "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
                                  "\n",
                                  nullptr,
                                  4};


extern "C" void vui_snes_pad_binds_init(const char* path) { vui_pad_binds_init(&kSnesPadSpec, path); }
extern "C" void vui_snes_pad_binds_label(const char* path, const char* guid, int slot, char* out, int size) { vui_pad_binds_label(&kSnesPadSpec, path, guid, slot, out, size); }
extern "C" int vui_snes_pad_binds_set(const char* path, const char* guid, int slot, int kind, int index, int sign) { return vui_pad_binds_set(&kSnesPadSpec, path, guid, slot, kind, index, sign); }
extern "C" int vui_snes_pad_binds_reset(const char* path, const char* guid) { return vui_pad_binds_reset(&kSnesPadSpec, path, guid); }
extern "C" int vui_snes_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) { return vui_pad_binds_remember(&kSnesPadSpec, path, guid, name, deadzone); }
extern "C" int vui_snes_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone) { return vui_pad_binds_save_profile(&kSnesPadSpec, path, guid, name, custom, deadzone); }
extern "C" int vui_snes_pad_binds_rename(const char* path, const char* guid, const char* name) { return vui_pad_binds_rename(&kSnesPadSpec, path, guid, name); }
extern "C" int vui_snes_pad_binds_delete(const char* path, const char* guid) { return vui_pad_binds_delete(&kSnesPadSpec, path, guid); }
extern "C" int vui_snes_pad_binds_known_count(const char* path) { return vui_pad_binds_known_count(&kSnesPadSpec, path); }
extern "C" int vui_snes_pad_binds_known_at(const char* path, int index, char* guid, int guid_size, char* name, int name_size) { return vui_pad_binds_known_at(&kSnesPadSpec, path, index, guid, guid_size, name, name_size); }
extern "C" void vui_snes_pad_binds_name(const char* path, const char* guid, char* out, int size) { vui_pad_binds_name(&kSnesPadSpec, path, guid, out, size); }
extern "C" int vui_snes_pad_binds_name_is_custom(const char* path, const char* guid) { return vui_pad_binds_name_is_custom(&kSnesPadSpec, path, guid); }
extern "C" int vui_snes_pad_binds_deadzone(const char* path, const char* guid) { return vui_pad_binds_deadzone(&kSnesPadSpec, path, guid); }

extern "C" void vui_n64_pad_binds_init(const char* path) { vui_pad_binds_init(&kN64PadSpec, path); }
extern "C" void vui_n64_pad_binds_source(const char* path, const char* guid, int slot, char* out, int size) { vui_pad_binds_label(&kN64PadSpec, path, guid, slot, out, size); }
extern "C" int vui_n64_pad_binds_set(const char* path, const char* guid, int slot, int kind, int index, int sign) { return vui_pad_binds_set(&kN64PadSpec, path, guid, slot, kind, index, sign); }
extern "C" int vui_n64_pad_binds_reset(const char* path, const char* guid) { return vui_pad_binds_reset(&kN64PadSpec, path, guid); }
extern "C" int vui_n64_pad_binds_remember(const char* path, const char* guid, const char* name, int deadzone) { return vui_pad_binds_remember(&kN64PadSpec, path, guid, name, deadzone); }
extern "C" int vui_n64_pad_binds_save_profile(const char* path, const char* guid, const char* name, int custom, int deadzone) { return vui_pad_binds_save_profile(&kN64PadSpec, path, guid, name, custom, deadzone); }
extern "C" int vui_n64_pad_binds_rename(const char* path, const char* guid, const char* name) { return vui_pad_binds_rename(&kN64PadSpec, path, guid, name); }
extern "C" int vui_n64_pad_binds_delete(const char* path, const char* guid) { return vui_pad_binds_delete(&kN64PadSpec, path, guid); }
extern "C" int vui_n64_pad_binds_known_count(const char* path) { return vui_pad_binds_known_count(&kN64PadSpec, path); }
extern "C" int vui_n64_pad_binds_known_at(const char* path, int index, char* guid, int guid_size, char* name, int name_size) { return vui_pad_binds_known_at(&kN64PadSpec, path, index, guid, guid_size, name, name_size); }
extern "C" void vui_n64_pad_binds_name(const char* path, const char* guid, char* out, int size) { vui_pad_binds_name(&kN64PadSpec, path, guid, out, size); }
extern "C" int vui_n64_pad_binds_name_is_custom(const char* path, const char* guid) { return vui_pad_binds_name_is_custom(&kN64PadSpec, path, guid); }
extern "C" int vui_n64_pad_binds_deadzone(const char* path, const char* guid) { return vui_pad_binds_deadzone(&kN64PadSpec, path, guid); }

extern "C" void vui_n64_pad_binds_path(const char* path, char* out, int size) {
    vui_pad_binds_sibling_path(path, "input.ini", out, size);
}
