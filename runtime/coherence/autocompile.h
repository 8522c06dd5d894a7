// Overlay autocompile: the compile command for captured code and its run as a child process.
#pragma once

#include <string>
#include <vector>

extern "C" {

// True when the toolchain whose headers are in `include_folder` was built for `hash`.
int autocompile_check_toolchain_hash(const char* include_folder, unsigned hash);
// The cache folder compiled units go to and the capture store they are compiled from.
void autocompile_set_cache_paths(const char* cache_folder, const char* capture_store);
// Non-zero when a compile command is configured.
int autocompile_configured(void);
// The compile status as one JSON object in the caller's buffer (cut at its size); the length the
// whole text needs.
int autocompile_status_json(char* buffer, int size);

}  // extern "C"

// The compile command as an argument vector (argv[0] is the program, looked up on PATH when it has
// no '/') and the working folder it runs in. An empty vector configures no command.
void autocompile_configure(const std::vector<std::string>& command, const std::string& working_folder);
// Runs the configured command once, without a shell, and waits for it: its exit status, or -1 with
// a line on standard error when no command is configured or it could not be started.
int autocompile_run_compiler(void);
// Splits a configured command text into words at blanks; single or double quotation marks group a
// word and are removed. Nothing is expanded: "$", "`", ";" and the like are plain characters.
std::vector<std::string> autocompile_command_words(const std::string& text);
