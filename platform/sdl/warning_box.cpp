// The warning message box of start-up, shown with no parent window.
#include "platform/sdl/warning_box.h"

#include "platform/sdl/sdl3.h"

namespace {

void sdl_warning_box(const char* title, const char* text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr);
}

WarningBoxPresenter s_presenter = sdl_warning_box;

}  // namespace

void show_warning_box(const char* title, const char* text) { s_presenter(title, text); }

void set_warning_box_presenter(WarningBoxPresenter presenter) {
    s_presenter = presenter != nullptr ? presenter : sdl_warning_box;
}
