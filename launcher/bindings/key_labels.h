// The text a keyboard binding code is shown as.
#pragma once

extern "C" {

// "(unbound)" for 0 and for a code SDL cannot name, "Mouse1".."Mouse5" for 513..517, else SDL's name
// of the scancode (1..511). The text is static.
const char* scancode_label(int code);

}  // extern "C"
