// Translation of the launcher's visible texts: the identity in this build.
#pragma once

extern "C" {

// "en".
const char* launcher_i18n_language(void);
// `text` unchanged; "" for null.
const char* launcher_i18n_text(const char* text);

}  // extern "C"
