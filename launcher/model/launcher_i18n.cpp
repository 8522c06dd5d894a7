// Translation of the launcher's visible texts: the identity until the launcher's translations are
// built.
#include "launcher/model/launcher_i18n.h"

extern "C" const char* launcher_i18n_language(void) { return "en"; }

extern "C" const char* launcher_i18n_text(const char* text) { return text != nullptr ? text : ""; }
