// Command line: the usage text and the early scan for help.
#pragma once

#include <cstdio>

// Prints the usage text with the program's file name to `out`.
void psx_print_usage(std::FILE* out, const char* program_name);

// Scans argv[1..] for "-h"/"--help", skipping the values of options that take one.
// Returns 1 when help was asked for, else 0.
int psx_help_requested(int argc, char** argv);

// True for an option whose next argument is its value.
bool takes_option_value(const char* arg);

// The final path component of argv[0] (the executable's file name).
const char* program_file_name(const char* argv0);
