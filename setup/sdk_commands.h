// The SDK's generate and rebuild commands and the JSON-lines progress protocol.
#pragma once

#include <string>
#include <vector>

// A fraction of -1 means that only the message is new.
using HostProgressFn = void (*)(void* caller, const char* message, float fraction);

bool host_prepare_generate(const std::string& disc, std::string* out, std::string* error, HostProgressFn progress,
                           void* caller);
bool host_rebuild_game(const std::string& disc, std::string* out, std::string* error, HostProgressFn progress,
                       void* caller);
bool host_pgo_optimize(const std::string& disc, std::string* out, std::string* error, HostProgressFn progress,
                       void* caller);
bool host_rebuild_game_ex(const std::string& disc, bool pgo, bool diagnostic, std::string* out, std::string* error,
                          HostProgressFn progress, void* caller);
// Runs a command, turning its JSON lines into progress; on failure *error gets the one-line reason.
bool run_cli_posix(const std::vector<std::string>& argv, HostProgressFn progress, void* caller, std::string* error,
                   const char* label);
// True when a non-empty value of the string member `name` was copied (at most out_size - 1 bytes).
bool json_get_string(const std::string& line, const char* name, std::string* out, size_t out_size);
void host_update_disc_set(HostProgressFn progress, void* caller);
void psx_setup_refusal_after_prepare(const std::string& disc, int status, bool refused);
