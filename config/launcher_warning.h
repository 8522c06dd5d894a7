// Start-up warnings: counted, remembered for the refusal that may follow, and printed; and the
// information messages of start-up.
#pragma once

#include <string>

// Counts the warning, remembers its title (empty for null) and text, prints "%s: %s", and shows
// a warning box unless the run is headless or its window is hidden.
void launcher_warning(const char* title, const std::string& text);
// The same without the box, for warnings whose box depends on more than the run's window.
void launcher_warning_without_box(const char* title, const std::string& text);
// Prints "%s: %s" and shows an information box unless the run is headless or its window is
// hidden; not counted as a warning.
void launcher_information(const std::string& title, const std::string& text);
// The count of warnings so far; a refusal compares it with the value its caller noted.
unsigned launcher_warning_generation(void);
const std::string& launcher_warning_title(void);
const std::string& launcher_warning_text(void);
