// A disc the BIOS could not start in a run that the launcher window started: the run goes back to
// that launcher, which shows the disc refused with the BIOS's reason.
#pragma once

#include <string>

// Runs the program again as the launcher showing `disc`, handing it the reason through the
// environment. Returns only when the program could not be run again.
void return_to_launcher_refusing(const std::string& disc, const std::string& reason);
// In the launcher's process: takes the refusal a run handed over (the environment is cleared, so a
// later run does not see it) and gives it to the launcher's disc check.
void take_boot_refusal(void);
