// MDEC activity record kept for the host: the decode count and the last colour decode's cycle.
#pragma once

// A decode command started running.
void mdec_activity_note_decode(void);
// A colour decode command ended now.
void mdec_activity_note_colour(void);
// Back to "no decode since start".
void mdec_activity_reset(void);
