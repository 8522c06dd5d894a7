// The message boxes of start-up, warnings and information, shown with no parent window.
#include "platform/sdl/warning_box.h"

#include "platform/sdl/sdl3.h"

namespace {

void sdl_warning_box(const char* title, const char* text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr);
}

void sdl_information_box(const char* title, const char* text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr);
}

WarningBoxPresenter s_presenter = sdl_warning_box;
WarningBoxPresenter s_information_presenter = sdl_information_box;
void (*s_closed_hook)(void) = nullptr;

}  // namespace

void show_warning_box(const char* title, const char* text) {
    s_presenter(title, text);
    if (s_closed_hook != nullptr) s_closed_hook();
}
void show_information_box(const char* title, const char* text) {
    s_information_presenter(title, text);
    if (s_closed_hook != nullptr) s_closed_hook();
}

void set_box_closed_hook(void (*hook)(void)) { s_closed_hook = hook; }

void set_warning_box_presenter(WarningBoxPresenter presenter) {
    s_presenter = presenter != nullptr ? presenter : sdl_warning_box;
}

void set_information_box_presenter(WarningBoxPresenter presenter) {
    s_information_presenter = presenter != nullptr ? presenter : sdl_information_box;
}
