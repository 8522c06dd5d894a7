// The hint printed when a path the run needs cannot be asked for: headless runs and windows
// without a file picker name the command-line option instead.
#pragma once

#include <string>

void print_path_prompt_hint(const std::string& prompt, const char* option);
