// First-run setup wizard and its progress window: the modal windows that lead a setup-host build
// through build tools, BIOS and disc to generated sources, and show the background job meanwhile.
#pragma once

#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

// The wording family of a console, from its system name.
enum SetupFamily { kFamilyPlayStation, kFamilyGba, kFamilySnes, kFamilyOther };

// Case-insensitive substring search of the system name, first family that matches wins; an empty
// or null name is the other family.
SetupFamily setup_family(const char* system_name);

// Draws the wizard, or the progress window while the background job runs; does nothing when the
// model is not in setup and no job runs. Polls the job every frame it is called.
void draw_setup_wizard_modal(LauncherModel* model, const LauncherTheme* theme);
void draw_setup_progress_modal(LauncherModel* model, const LauncherTheme* theme);

// The continue button's tooltip while it is disabled; empty when no reason applies.
std::string setup_continue_blocker(const LauncherModel* model);

// True when the progress text is shown in the warning colour.
bool setup_progress_is_warning(const char* text);
// The progress line shortened to fit: `fits` tells whether a candidate text fits the two-line slot.
// The cut never ends inside a UTF-8 character; the shortened text ends in "…".
template <typename Fits>
std::string setup_progress_fit(const char* text, Fits fits);

template <typename Fits>
std::string setup_progress_fit(const char* text, Fits fits) {
    std::string line = text != nullptr && text[0] != '\0' ? text : "Working\xE2\x80\xA6";
    if (line.size() > 259) {  // the 260-byte slot, cut before a split character
        size_t n = 259;
        while (n > 0 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) --n;
        line.resize(n);
    }
    if (fits(line)) return line;
    // Cut points: the starts of characters, never a continuation byte.
    std::vector<size_t> cuts{0};
    for (size_t i = 1; i < line.size(); ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) cuts.push_back(i);
    }
    // The longest prefix that fits with the ellipsis, by bisection; the empty prefix is the floor.
    size_t lo = 0, hi = cuts.size() - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (fits(line.substr(0, cuts[mid]) + "\xE2\x80\xA6")) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return line.substr(0, cuts[lo]) + "\xE2\x80\xA6";
}
