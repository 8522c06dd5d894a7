// The debug server's eight byte watchpoints, edited by "watch" and "unwatch".
#pragma once

// Marks every slot inactive (server start).
void debug_watchpoints_clear(void);
