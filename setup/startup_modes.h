// Start-up modes of the setup host (self-check, diagnostics collection, headless prepare) and the
// hand-over to a built product.
#pragma once

#include <string>
#include <vector>

#include "setup/host_state.h"

extern "C" {
// Runs a mode to its exit, replaces the process with the built product, or returns when the
// setup host itself must run.
void psx_game_codegen_forward_if_built(int argc, char** argv);
}

void psxzorv_codegen_host_forward_if_built(const PsxZorvCodegenConfig* config, int argc, char** argv);

// The product's argument vector: the product path, the arguments except "--diagnostic" (a
// relative "--data-dir" value joined to `working_folder`, the setup program's working folder), and
// "--launcher" when asked for.
std::vector<std::string> build_handover_argv(const std::string& product, int argc, char** argv,
                                             const std::string& working_folder);

// The setup program's usage text on standard output.
void psxzorv_codegen_host_print_usage(const char* program);

// Prints "progress %.2f %s" for a stage fraction, never decreasing; a line the same as the one
// before is not printed again.
void headless_progress(double offset, double span, const char* message, float fraction);
