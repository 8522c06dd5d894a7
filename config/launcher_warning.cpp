// Start-up warnings: counted, remembered for the refusal that may follow, and printed; and the
// information messages of start-up.
#include "config/launcher_warning.h"

#include <cstdio>

#include "config/run_flags.h"
#include "platform/sdl/warning_box.h"

namespace {
unsigned s_generation = 0;
std::string s_title;
std::string s_text;

bool boxes_shown() { return !psx_frontend_headless() && !psx_frontend_hidden_window(); }

}  // namespace

void launcher_warning_without_box(const char* title, const std::string& text) {
    ++s_generation;
    s_title = title != nullptr ? title : "";
    s_text = text;
    std::fprintf(stderr, "%s: %s\n", s_title.c_str(), s_text.c_str());
}

void launcher_warning(const char* title, const std::string& text) {
    launcher_warning_without_box(title, text);
    if (boxes_shown()) show_warning_box(s_title.c_str(), s_text.c_str());
}

void launcher_information(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    if (boxes_shown()) show_information_box(title.c_str(), text.c_str());
}

unsigned launcher_warning_generation(void) { return s_generation; }
const std::string& launcher_warning_title(void) { return s_title; }
const std::string& launcher_warning_text(void) { return s_text; }
