// The message boxes of start-up, warnings and information, shown with no parent window.
#pragma once

// Shows a box of the warning kind with the title and the text and waits for the player to close
// it; a failure to show one (no display) is ignored.
void show_warning_box(const char* title, const char* text);
// The same with a box of the information kind.
void show_information_box(const char* title, const char* text);

// Puts another presenter in place of SDL's box of that kind (tests record the boxes); null puts
// SDL's back.
using WarningBoxPresenter = void (*)(const char* title, const char* text);
void set_warning_box_presenter(WarningBoxPresenter presenter);
void set_information_box_presenter(WarningBoxPresenter presenter);

// Called after every box has closed (null: nothing), on the thread that showed it: a box closed
// because the process is ending must not let that thread go on.
void set_box_closed_hook(void (*hook)(void));
