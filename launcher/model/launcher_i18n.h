// Translation of the launcher's visible texts: the identity until the launcher's translations are
// built.
#pragma once

extern "C" {

// "en".
const char* launcher_i18n_language(void);
// `text` unchanged; "" for null.
const char* launcher_i18n_text(const char* text);

}  // extern "C"
