// Where the run's reports go, chosen at start-up, and the warning about folders other users can write.
#pragma once

// Warns (one line each on standard error) when the data folder or the working folder can be written
// by another user, and points the report folder at the data folder when the working folder is not
// the user's alone: a report then goes where nobody else can plant a name, and a line says where.
void settle_report_folder(const char* argv0);
