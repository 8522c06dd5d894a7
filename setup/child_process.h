// Child processes of the setup host: always posix_spawn from an argument vector, never a shell.
#pragma once

#include <string>
#include <vector>

// Runs argv[0] (searched on PATH when it holds no slash) and waits. Quiet runs send both output
// streams to /dev/null. Returns the exit status, 1 when killed by a signal, -1 when it did not start.
int run_program(const std::vector<std::string>& argv, bool quiet);

// True when `name` is an executable file on PATH (a name with a slash: when it is executable).
bool program_on_path(const std::string& name);

// Starts argv with both output streams on one pipe; *read_fd gets the read end. Returns the pid,
// or -1 with errno-style code in *error.
int spawn_with_pipe(const std::vector<std::string>& argv, int* read_fd, int* error);

// Waits for a child; the exit status, 1 when killed by a signal, -1 when waitpid failed.
int wait_child(int pid);
