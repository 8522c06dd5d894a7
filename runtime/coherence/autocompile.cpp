// Overlay autocompile: the configured compile command, run with posix_spawn and never through a shell,
// so paths from game.toml, --data-dir or environment files cannot inject commands.
#include "runtime/coherence/autocompile.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/child_signals.h"

extern char** environ;

namespace {

std::vector<std::string> s_command;
std::string s_working_folder;
std::string s_cache_folder;
std::string s_capture_store;

}  // namespace

// No toolchain carries the hash of generated overlay code: there is no code-generation SDK.
extern "C" int autocompile_check_toolchain_hash(const char*, unsigned) { return 0; }

extern "C" void autocompile_set_cache_paths(const char* cache_folder, const char* capture_store) {
    s_cache_folder = cache_folder ? cache_folder : "";
    s_capture_store = capture_store ? capture_store : "";
}

extern "C" int autocompile_configured(void) { return s_command.empty() ? 0 : 1; }

// No background run exists in the stand-in: the state stays idle and every count 0.
extern "C" int autocompile_status_json(char* buffer, int size) {
    return std::snprintf(buffer, buffer != nullptr && size > 0 ? size_t(size) : 0,
                         "{\"degraded\":0,\"degraded_reason\":\"\",\"configured\":%d,\"state\":\"idle\",\"runs\":0,\"fails\":0,"
                         "\"rescans\":0,\"last_exit\":0,\"consecutive_fails\":0,\"retry_ms\":0,\"shard_ok\":0,\"shard_fail\":0,"
                         "\"shard_skipped\":0,\"shard_fail_total\":0,\"shard_result_seen\":0,\"publish_ready\":0,"
                         "\"publish_ready_highwater\":0,\"publish_preparing\":0,\"publish_prepare_count\":0,"
                         "\"publish_prepare_fail\":0,\"publish_prepare_retry\":0,\"publish_prepare_giveup\":0,"
                         "\"publish_prepare_total_us\":0,\"publish_prepare_max_us\":0,\"publish_prepare_last_us\":0,"
                         "\"output_tail\":\"\"}",
                         autocompile_configured());
}

void autocompile_configure(const std::vector<std::string>& command, const std::string& working_folder) {
    s_command = command;
    s_working_folder = working_folder;
}

int autocompile_run_compiler(void) {
    if (s_command.empty()) {
        std::fprintf(stderr, "psxzorv: overlay autocompile has no command\n");
        return -1;
    }
    std::vector<char*> argv;
    for (std::string& word : s_command) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!s_working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, s_working_folder.c_str());
    posix_spawnattr_t attr;
    child_spawnattr_init(&attr);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "psxzorv: overlay compiler could not start (%s): %s\n", argv[0], std::strerror(error));
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> autocompile_command_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (const char c : text) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}
