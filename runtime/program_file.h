// The running program's own file, as the start-up's first argument and the system tell it.
#pragma once

#include <string>

// argv[0] unchanged when it holds a slash (the path the program was started by, absolute or from
// the working folder); else, for a bare name found on the search path or no name at all, the
// executable the system is running, its links resolved (empty when the system cannot say). A bare
// name never stands for a file in the working folder, which may be anyone's.
std::string program_file_from_argv(const char* argv0);
