// Start refusal: recorded for the last-run report, logged, and the exit origin set.
#pragma once

#include <string>

// Records kind, title and message when no warning was shown since `generation` was noted, and
// shows them in a warning box over the launcher (never in a headless run); otherwise records the
// kind with the last warning's title and text and shows no box, since the player has just seen
// that warning. Prints "psxzorv: start refused (%s)" and sets the exit origin "start_refused".
// The caller then ends the start with status 1.
void refuse_start(const char* kind, const char* title, const std::string& message, unsigned generation);
// Records kind, title and the report text whatever warnings were shown, shows the box text over
// the launcher, then logs as above.
void refuse_start_reported(const char* kind, const char* title, const std::string& box_text,
                           const std::string& report_text);
