// Overlay autocompile. The command runs with posix_spawn: a configured command text (game.toml's
// command, PSX_OVERLAY_AUTOCOMPILE_CMD) is handed whole to "/bin/sh -c" as its author wrote it, while
// the bundled toolchain's command is a word list run without a shell, so the paths it carries
// (--data-dir, the capture store) are never parsed as shell text. Its environment is built for the
// child at spawn time and the runtime's own is never changed. The emulation thread configures,
// requests, polls and shuts down; one watch thread per run reads the pipe under the output lock.
#include "runtime/coherence/autocompile.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "runtime/child_signals.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/host_span_hooks.h"
#include "runtime/overlay/compile/compile_output.h"

extern char** environ;

namespace {

constexpr size_t kCommandMax = 8191;
constexpr const char* kStateNames[] = {"idle", "running", "done"};

uint64_t steady_ms() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint64_t (*s_clock)(void) = steady_ms;

std::vector<std::string> s_command;
std::string s_working_folder;
std::string s_cache_folder;
std::string s_capture_path;
bool s_ready = false;
std::string s_degraded;

std::atomic<int> s_state{0};
std::atomic<int> s_last_exit{-1};
uint64_t s_retry_deadline = 0;
uint32_t s_runs = 0, s_runs_failed = 0, s_rescans = 0, s_consecutive = 0, s_runs_with_result = 0;
uint32_t s_total_ok = 0, s_total_failed = 0, s_total_skipped = 0, s_stopped_at_quit = 0;
bool s_warned = false;
// Never destroyed, so a process that exits while it runs is not aborted by its destructor.
std::thread& s_watch = *new std::thread();

std::mutex s_lock;  // the output lock
pid_t s_child = 0;
CompileOutput s_out;

void set_degraded(const std::string& reason) {
    if (s_degraded.empty()) s_degraded = reason.substr(0, 599);
}

bool shell_command() { return s_command.size() == 3 && s_command[0] == "/bin/sh" && s_command[1] == "-c"; }

// A shell command's own text; otherwise the words with single blanks between them.
std::string command_text() {
    if (shell_command()) return s_command[2];
    std::string text;
    for (const std::string& word : s_command) text += (text.empty() ? "" : " ") + word;
    return text;
}

// The child's environment: ours without the variables the command is given, then those.
std::vector<std::string> child_environment() {
    static const char* const kNames[] = {"PSX_OVERLAY_CACHE_DIR", "PSX_OVERLAY_CAPTURES", "PSX_OVERLAY_LIVE_AUTOCOMPILE",
                                         "PSX_OVERLAY_FLAVOR",    "PSX_OVERLAY_ARCH_ABI", "PSX_OVERLAY_TITLE",
                                         "PSX_OVERLAY_CONFIG_HASH"};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        bool ours = false;
        for (const char* name : kNames) {
            const size_t n = std::strlen(name);
            ours = ours || (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=');
        }
        if (!ours) env.push_back(*e);
    }
    if (!s_cache_folder.empty()) env.push_back("PSX_OVERLAY_CACHE_DIR=" + s_cache_folder);
    if (!s_capture_path.empty()) env.push_back("PSX_OVERLAY_CAPTURES=" + s_capture_path);
    env.push_back("PSX_OVERLAY_LIVE_AUTOCOMPILE=1");
    env.push_back("PSX_OVERLAY_FLAVOR=0");
    env.push_back(std::string("PSX_OVERLAY_ARCH_ABI=") + overlay_loader_arch_abi());
    // The title and configuration hash the loader reads its cache tag from, so units land there.
    if (overlay_loader_title()[0] != '\0') {
        char hash[48];
        std::snprintf(hash, sizeof hash, "PSX_OVERLAY_CONFIG_HASH=%08x", unsigned(overlay_loader_config_hash()));
        env.push_back(std::string("PSX_OVERLAY_TITLE=") + overlay_loader_title());
        env.push_back(hash);
    }
    return env;
}

void add_result_to_totals(const CompileResult& r) {
    s_total_ok += r.ok;
    s_total_failed += r.failed;
    s_total_skipped += r.skipped;
    ++s_runs_with_result;
}

void note_failure() {
    ++s_runs_failed;
    if (s_consecutive < 31) ++s_consecutive;
    const uint32_t exponent = std::min<uint32_t>(s_consecutive - 1, 18);
    s_retry_deadline = s_clock() + std::min<uint64_t>(1000ull << exponent, 300000);
    if (s_consecutive < 3 || s_warned) return;
    s_warned = true;
    const int last_exit = s_last_exit.load();
    char reason[600];
    std::snprintf(reason, sizeof reason,
                  "overlay autocompile failed %u consecutive runs (last exit %d); nothing is being compiled to native code, so "
                  "overlay execution stays in the interpreter. Check [runtime] overlay_autocompile_cmd in game.toml: every path "
                  "in it must resolve from the process working directory.",
                  unsigned(s_consecutive), last_exit);
    set_degraded(reason);
    std::string tail;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        tail = s_out.tail.size() > 8191 ? s_out.tail.substr(s_out.tail.size() - 8191) : s_out.tail;
    }
    std::printf("psxzorv: WARNING: overlay autocompile has failed %u consecutive runs (last exit %d).\n"
                "  Nothing is being compiled to native code, so overlay execution stays in the interpreter and\n"
                "  frame times will be far worse than this build is capable of.\n"
                "  Check [runtime] overlay_autocompile_cmd in game.toml: every path in it must resolve from the\n"
                "  process working directory, and the zorviler and tools/compile_overlays.py it names must exist.\n"
                "  Last compiler output:\n%s%s",
                unsigned(s_consecutive), last_exit, tail.empty() ? "    (no output captured)\n" : tail.c_str(),
                !tail.empty() && tail.back() != '\n' ? "\n" : "");
    std::fflush(stdout);
}

void watch_main(int fd, pid_t child) {
    char chunk[1024];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(s_lock);
        s_out.feed(chunk, size_t(n));
    }
    close(fd);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    int code = -1;
    if (waited == child && WIFEXITED(status)) code = WEXITSTATUS(status);
    else if (waited == child && WIFSIGNALED(status)) code = 128 + WTERMSIG(status);
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_out.finish();
        if (s_child == child) s_child = 0;
    }
    s_last_exit.store(code);
    s_state.store(2, std::memory_order_release);
}

void signal_group(pid_t child, int sig) {
    if (kill(-child, sig) != 0) kill(child, sig);
}

// The first word of a command text: up to the matching quote when it starts with one, else up to
// the first blank.
std::string first_word(const std::string& text) {
    if (!text.empty() && (text[0] == '"' || text[0] == '\'')) return text.substr(1, text.find(text[0], 1) - 1);
    return text.substr(0, text.find_first_of(" \t"));
}

void check_interpreter() {
    const std::string word = (shell_command() ? first_word(s_command[2]) : s_command.front()).substr(0, 1023);
    if (word.find('/') == std::string::npos) return;
    if (access(word.c_str(), X_OK) != 0) {
        set_degraded("overlay autocompile interpreter \"" + word.substr(0, 1023) +
                     "\" is missing or not executable; every compile run will fail and overlay execution will stay in the "
                     "interpreter.");
        std::printf("psxzorv: overlay autocompile interpreter '%s' is missing or not executable \xE2\x80\x94 every compile run "
                    "will fail.\n",
                    word.c_str());
    } else {
        std::printf("psxzorv: overlay autocompile interpreter: %s\n", word.c_str());
    }
}

}  // namespace

extern "C" int autocompile_check_toolchain_hash(const char* include_folder, unsigned hash) {
    if (include_folder == nullptr || *include_folder == '\0' || hash == 0) return 1;
    const std::string header = std::string(include_folder) + "/overlay_codegen_hash.h";
    FILE* f = std::fopen(header.c_str(), "rb");
    if (f == nullptr) return 1;
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    const char* name = std::strstr(text, "PSX_OVERLAY_CODEGEN_HASH");
    if (name == nullptr) return 1;
    char* end = nullptr;
    const char* number = name + std::strlen("PSX_OVERLAY_CODEGEN_HASH");
    const unsigned long found = std::strtoul(number, &end, 0);
    if (end == number || uint32_t(found) == hash) return 1;
    char reason[600];
    std::snprintf(reason, sizeof reason,
                  "stale overlay toolchain: %s names codegen hash 0x%08lx but this runtime was built with 0x%08x, so compiled "
                  "shards would land in a cache directory the runtime never reads and every overlay would stay interpreted. "
                  "Restage overlay_toolchain/ from the framework this runtime was built against (psxzorv_cli.py rebuild, or "
                  "tools/release_stage.py).",
                  header.c_str(), found, hash);
    set_degraded(reason);
    return 0;
}

extern "C" void autocompile_set_cache_paths(const char* cache_folder, const char* capture_store) {
    s_cache_folder = std::string(cache_folder ? cache_folder : "").substr(0, 511);
    s_capture_path = std::string(capture_store ? capture_store : "").substr(0, 511);
}

void autocompile_configure(const std::vector<std::string>& command, const std::string& working_folder) {
    s_command = command;
    s_working_folder = working_folder.substr(0, 511);
    const size_t length = command_text().size();
    if (length > kCommandMax) {
        std::fprintf(stderr,
                     "psxzorv: overlay autocompile command is %zu chars, over the %zu-char limit; autocompile DISABLED. Shorten "
                     "the command (an @file for long --force-interior lists) instead of relying on truncation.\n",
                     length, kCommandMax);
        s_command.clear();
        s_ready = false;
        return;
    }
    s_ready = !s_command.empty();
    if (s_ready) check_interpreter();
}

extern "C" int autocompile_configured(void) { return s_command.empty() ? 0 : 1; }

extern "C" int autocompile_busy(void) { return s_state.load(std::memory_order_acquire) != 0 ? 1 : 0; }

// Starts a compile run: 1 when the child runs.
static int start_run(void) {
    if (s_command.empty() || s_state.load(std::memory_order_acquire) != 0) return 0;
    if (s_retry_deadline != 0 && s_clock() < s_retry_deadline) return 0;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_out.begin_run();
    }
    s_last_exit.store(-1);
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        note_failure();
        return 0;
    }
    std::vector<std::string> env_text = child_environment();
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = s_command;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    if (!s_working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, s_working_folder.c_str());
    posix_spawnattr_t attr;
    child_spawnattr_init(&attr);
    short flags = 0;
    posix_spawnattr_getflags(&attr, &flags);
    posix_spawnattr_setflags(&attr, short(flags | POSIX_SPAWN_SETPGROUP));
    posix_spawnattr_setpgroup(&attr, 0);  // a group of its own, signalled whole at shutdown
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (error != 0) {
        close(pipe_fds[0]);
        // A working folder that cannot be entered counts as the shell's 126, a command that cannot
        // be run as its 127.
        struct stat folder {};
        const bool no_folder = !s_working_folder.empty() &&
                               (stat(s_working_folder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
                                access(s_working_folder.c_str(), X_OK) != 0);
        const std::string text = no_folder ? "psxzorv: overlay compiler could not enter its working folder (" +
                                                 s_working_folder + "): " + std::strerror(error) + "\n"
                                           : "psxzorv: overlay compiler could not start (" + s_command.front() +
                                                 "): " + std::strerror(error) + "\n";
        {
            std::lock_guard<std::mutex> lock(s_lock);
            s_out.feed(text.data(), text.size());
        }
        std::fputs(text.c_str(), stderr);
        s_last_exit.store(no_folder ? 126 : 127);
        note_failure();
        return 0;
    }
    setpriority(PRIO_PROCESS, id_t(child), 10);  // the compile never competes with the game
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_child = child;
    }
    s_state.store(1, std::memory_order_release);
    ++s_runs;
    try {
        s_watch = std::thread(watch_main, pipe_fds[0], child);
    } catch (const std::system_error&) {
        signal_group(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        close(pipe_fds[0]);
        {
            std::lock_guard<std::mutex> lock(s_lock);
            s_child = 0;
        }
        s_state.store(0, std::memory_order_release);
        note_failure();
        return 0;
    }
    return 1;
}

extern "C" int autocompile_request(void) {
    const uint64_t start = psx_host_span_begin();
    const int started = start_run();
    psx_host_span_end(PSX_HOST_SPAN_COMPILE_REQUEST, start, 0);
    return started;
}

extern "C" void autocompile_poll_main(void) {
    if (!s_ready || s_state.load(std::memory_order_acquire) != 2) return;
    if (s_watch.joinable()) s_watch.join();
    CompileResult result;
    uint32_t bad_lines = 0;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        if (!s_out.result.seen && !compile_find_result_in_tail(s_out.tail, &s_out.result)) s_out.result.seen = false;
        result = s_out.result;
        bad_lines = s_out.bad_lines;
    }
    if (result.seen) add_result_to_totals(result);
    s_state.store(0, std::memory_order_release);
    overlay_loader_rescan();
    ++s_rescans;
    if (s_last_exit.load() != 0 || !result.seen || result.failed != 0 || bad_lines != 0) {
        note_failure();
    } else {
        s_consecutive = 0;
        s_retry_deadline = 0;
    }
}

extern "C" void autocompile_shutdown(void) {
    if (!s_ready) return;
    const int entry_state = s_state.load(std::memory_order_acquire);
    pid_t child;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        child = s_child;
    }
    if (child != 0) {
        signal_group(child, SIGTERM);
        for (int i = 0; i < 30 && s_state.load(std::memory_order_acquire) == 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (s_state.load(std::memory_order_acquire) == 1) signal_group(child, SIGKILL);
    }
    if (s_watch.joinable()) s_watch.join();
    s_state.store(0, std::memory_order_release);
    if (entry_state == 1) ++s_stopped_at_quit;
    std::lock_guard<std::mutex> lock(s_lock);
    if (entry_state != 0 && s_out.result.seen) {
        add_result_to_totals(s_out.result);
        s_out.result.seen = false;
    }
}

extern "C" const char* autocompile_degraded_reason(void) { return s_degraded.empty() ? nullptr : s_degraded.c_str(); }

extern "C" int autocompile_status_json(char* buffer, int size) {
    char reason[720];
    json_escape_into(reason, sizeof reason, s_degraded.data(), s_degraded.size());
    char tail[2048] = "";
    CompileResult result;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        result = s_out.result;
        if (s_ready) {
            const size_t from = s_out.tail.size() > 900 ? s_out.tail.size() - 900 : 0;
            json_escape_into(tail, sizeof tail, s_out.tail.data() + from, s_out.tail.size() - from);
        }
    }
    const uint64_t now = s_clock();
    const uint64_t retry = s_retry_deadline > now ? s_retry_deadline - now : 0;
    return std::snprintf(buffer, buffer != nullptr && size > 0 ? size_t(size) : 0,
                         "{\"degraded\":%d,\"degraded_reason\":\"%s\",\"configured\":%d,\"state\":\"%s\",\"runs\":%u,\"fails\":%u,"
                         "\"rescans\":%u,\"last_exit\":%d,\"consecutive_fails\":%u,\"retry_ms\":%llu,\"shard_ok\":%u,\"shard_fail\":%u,"
                         "\"shard_skipped\":%u,\"shard_fail_total\":%u,\"shard_result_seen\":%d,\"publish_ready\":0,"
                         "\"publish_ready_highwater\":0,\"publish_preparing\":0,\"publish_prepare_count\":0,"
                         "\"publish_prepare_fail\":0,\"publish_prepare_retry\":0,\"publish_prepare_giveup\":0,"
                         "\"publish_prepare_total_us\":0,\"publish_prepare_max_us\":0,\"publish_prepare_last_us\":0,"
                         "\"output_tail\":\"%s\"}",
                         s_degraded.empty() ? 0 : 1, reason, autocompile_configured(), kStateNames[s_state.load() % 3],
                         unsigned(s_runs), unsigned(s_runs_failed), unsigned(s_rescans), s_last_exit.load(),
                         unsigned(s_consecutive), (unsigned long long)retry, unsigned(result.ok), unsigned(result.failed),
                         unsigned(result.skipped), unsigned(s_total_failed), result.seen ? 1 : 0, tail);
}

extern "C" int autocompile_report_json(char* buffer, int size) {
    if (buffer == nullptr || size < 3) return 0;
    std::unique_lock<std::mutex> lock(s_lock, std::try_to_lock);
    const bool consistent = !s_ready || lock.owns_lock();
    const int state = s_state.load();
    uint32_t ok = s_total_ok, failed = s_total_failed, skipped = s_total_skipped, with_result = s_runs_with_result;
    if (state != 0 && s_out.result.seen) {
        ok += s_out.result.ok;
        failed += s_out.result.failed;
        skipped += s_out.result.skipped;
        ++with_result;
    }
    std::string classes;
    for (int k = 0; k < s_out.class_count; ++k) {
        const CompileFailClass& c = s_out.classes[k];
        char name[80], first[600], error[600];
        json_escape_into(name, sizeof name, c.name.data(), c.name.size());
        json_escape_into(first, sizeof first, c.first.data(), c.first.size());
        json_escape_into(error, sizeof error, c.first_error.data(), c.first_error.size());
        char item[1400];
        std::snprintf(item, sizeof item, "%s{\"class\":\"%s\",\"count\":%u,\"first\":\"%s\",\"first_error\":\"%s\"}", k ? "," : "",
                      name, unsigned(c.count), first, error);
        classes += item;
    }
    char tail[8192];
    const size_t from = s_out.tail.size() > 2000 ? s_out.tail.size() - 2000 : 0;
    json_escape_into(tail, sizeof tail, s_out.tail.data() + from, s_out.tail.size() - from);
    const int n = std::snprintf(
        buffer, size_t(size),
        "{\"configured\":%d,\"consistent\":%d,\"state\":\"%s\",\"runs\":%u,\"runs_failed\":%u,\"runs_with_result\":%u,"
        "\"units_attempted\":%u,\"units_compiled\":%u,\"units_failed\":%u,\"units_skipped\":%u,\"fail_lines\":%u,"
        "\"runs_stopped_at_quit\":%u,\"failure_classes_max\":%d,\"failure_text_max\":%d,\"fail_lines_in_unnamed_classes\":%u,"
        "\"failure_classes\":[%s],\"output_tail_max\":2000,\"output_tail\":\"%s\"}",
        autocompile_configured(), consistent ? 1 : 0, kStateNames[state % 3], unsigned(s_runs), unsigned(s_runs_failed),
        unsigned(with_result), unsigned(ok + failed), unsigned(ok), unsigned(failed), unsigned(skipped),
        unsigned(s_out.fail_lines), unsigned(s_stopped_at_quit), int(COMPILE_CLASSES_MAX), int(COMPILE_TEXT_MAX),
        unsigned(s_out.unnamed_lines), classes.c_str(), tail);
    if (n < 0 || n >= size) {
        std::snprintf(buffer, size_t(size), "{}");
        return 2;
    }
    return n;
}

void autocompile_set_clock_for_test(uint64_t (*now_ms)(void)) { s_clock = now_ms != nullptr ? now_ms : steady_ms; }

void autocompile_reset_for_test(void) {
    autocompile_shutdown();
    if (s_watch.joinable()) s_watch.join();
    s_command.clear();
    s_working_folder.clear();
    s_cache_folder.clear();
    s_capture_path.clear();
    s_ready = false;
    s_degraded.clear();
    s_state.store(0);
    s_last_exit.store(-1);
    s_retry_deadline = 0;
    s_runs = s_runs_failed = s_rescans = s_consecutive = s_runs_with_result = 0;
    s_total_ok = s_total_failed = s_total_skipped = s_stopped_at_quit = 0;
    s_warned = false;
    s_clock = steady_ms;
    std::lock_guard<std::mutex> lock(s_lock);
    s_child = 0;
    s_out = CompileOutput{};
}

std::vector<std::string> autocompile_shell_command(const std::string& text) {
    if (text.find_first_not_of(" \t") == std::string::npos) return {};
    return {"/bin/sh", "-c", text};
}
