// Mod option controls: one option of a mod feature drawn as an editable control whose value
// crosses the mod provider as text ("true"/"false", decimal integers, a choice's value, texts and
// binding lists).
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherModel;
struct ZorvLauncherCModFeature;
struct ZorvLauncherCModOption;

// The model's mod status text becomes the provider's error text, or "The mod operation failed."
// when the provider gives none.
void mod_note_error(LauncherModel* model);
// Clears the refusal banner: a later change was saved.
void mod_note_saved(LauncherModel* model);
// Switches one feature on or off through the provider; a refusal (no provider, mods not open, a
// feature not listed, the provider's own) goes to the mod status text. Switching on asks for the
// feature's missing required files; the BIOS status is refreshed afterwards in every case. True
// when switched.
bool change_mod_feature(LauncherModel* model, const ZorvLauncherCModFeature* feature, bool enable);
// Draws one option of `feature` (disabled when the option says so) and stores a change through the
// provider's feature_set_option; a refusal goes to the mod status text. Needs a model with a provider.
void draw_mod_feature_option(LauncherModel* model, const ZorvLauncherCModFeature* feature,
                             const ZorvLauncherCModOption* option);
// Draws an option's label and sets the width of the control that follows.
void mod_option_control(const char* label);
// Each returns true when `buffer` (128 bytes) holds a new value to store.
bool draw_mod_text_option(LauncherModel* model, const char* package_id, const char* feature_id,
                          const ZorvLauncherCModOption* option, char* buffer);
bool draw_mod_integer_option(const ZorvLauncherCModOption* option, char* buffer);
bool draw_mod_binding_option(const ZorvLauncherCModOption* option, char* buffer);
// The text field of a text option: bit 0 set when `buffer` holds new text, bit 8 (0x100) when
// Browse was clicked; with `browse`, Browse and Clear buttons follow the field as room allows.
int vui_mod_text_control(const char* value, char* buffer, size_t size, bool browse);
// The integer control "##integer" (scaled slider, plain slider or number field); true when the
// control changed `*value` this frame.
bool vui_mod_integer_control(int64_t* value, int64_t minimum, int64_t maximum, int64_t step, bool slider,
                             int64_t divisor);
// The Browse pick's completion: a non-empty path is stored as the option's value through the
// provider (refusals go to the mod status text); a cancelled or empty pick does nothing.
void vui_mod_text_browse(LauncherModel* model, const char* package_id, const char* feature_id, const char* option_id,
                         const char* path);

// The value an integer option shows: `text` as a decimal signed 64-bit number (leading white space
// and a sign accepted; empty reads 0), `minimum` when it does not parse whole, clamped to the range.
int64_t mod_integer_shown(const char* text, int64_t minimum, int64_t maximum);
// The value an integer option stores: clamped, then snapped down onto the step grid from `minimum`.
int64_t mod_integer_committed(int64_t value, int64_t minimum, int64_t maximum, int64_t step);
// Decimals of a scaled slider: 1 for divisors up to 19, one more for each further factor of ten.
int mod_integer_decimals(int64_t divisor);
// The three slots of a binding list ("none" where the list has none; a fourth entry is ignored).
void mod_binding_slots(const char* value, char slots[3][128]);
// The list of three slots with trailing "none" slots dropped.
void mod_binding_join(const char slots[3][128], char* out, size_t size);
// The button text of a slot: "Add...", "Wheel up", "Left mouse", a key's name, or the slot itself.
const char* mod_binding_label(const char* slot);
