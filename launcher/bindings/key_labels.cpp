// Key labels: keyboard binding codes as the controller cards show them.
#include "launcher/bindings/key_labels.h"

#include <SDL.h>

namespace {

constexpr const char* kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};

}  // namespace

extern "C" const char* scancode_label(int code) {
    if (code >= 513 && code <= 517) return kMouseNames[code - 513];
    // SDL complains about codes outside its table, so those never reach it.
    if (code <= 0 || code >= SDL_NUM_SCANCODES) return "(unbound)";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    return name != nullptr && name[0] != '\0' ? name : "(unbound)";
}
