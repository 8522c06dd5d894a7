// Derived disc images: the cue-sheet source lookup, the decoder run and the checked cache.
#include "mods/runtime/disc/derived_disc.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "config/disc_and_bios/disc_content.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/env_switch.h"
#include "runtime/path_trust.h"

namespace fs = std::filesystem;

namespace PSXZorvV4 {

namespace {

// Cached images whose digest this process has checked.
std::set<std::string>& checked_cache() {
    static std::set<std::string> paths;
    return paths;
}

std::string lower_extension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool file_digest(const std::string& path, std::string& digest, std::string& error) {
    return disc_content_sha256(path, digest, &error);
}

// The decoder runs with the player's rights on files they chose, so only places the player set up
// deliberately count: PSXZORV_XDELTA3, the program folder, and the system package's own path
// (root-owned, never a PATH search, which could reach a folder anyone may write).
constexpr char kSystemDecoder[] = "/usr/bin/xdelta3";

const char* decoder_from_environment() {
    const char* env = env_switch_text("PSXZORV_XDELTA3");
    return env != nullptr && env[0] != '\0' ? env : nullptr;
}

// The copy beside the program counts only when no other user could have put it there or changed it.
std::string decoder_path() {
    if (const char* env = decoder_from_environment()) return env;
    const fs::path program_folder = mod_runtime_root().parent_path();
    const std::string beside = (program_folder / "xdelta3").string();
    std::error_code ec;
    if (!fs::is_regular_file(beside, ec)) return fs::is_regular_file(kSystemDecoder, ec) ? kSystemDecoder : beside;
    const std::string why = path_trust_problem_below(program_folder.string(), "xdelta3", path_trust_user());
    if (why.empty()) return beside;
    std::fprintf(stderr, "psxzorv: passing over %s found in the program folder: %s\n", beside.c_str(), why.c_str());
    return kSystemDecoder;
}

}  // namespace

std::string raw_image_path(const std::string& disc_path, std::string& error) {
    if (lower_extension(disc_path) != ".cue") return disc_path;
    std::ifstream cue(disc_path);
    if (!cue) {
        error = "cannot open disc CUE: " + disc_path;
        return {};
    }
    std::string line;
    while (std::getline(cue, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line.size() - i < 4) continue;
        std::string word = line.substr(i, 4);
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (word != "FILE") continue;
        i = line.find_first_not_of(" \t", i + 4);
        if (i == std::string::npos) continue;
        std::string name;
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            if (close == std::string::npos) continue;
            name = line.substr(i + 1, close - i - 1);
        } else {
            const size_t end = line.find_first_of(" \t\r", i);
            name = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
        }
        if (name.empty()) continue;
        const fs::path file(name);
        return (file.is_absolute() ? file : fs::path(disc_path).parent_path() / file).lexically_normal().string();
    }
    error = "disc CUE has no source file: " + disc_path;
    return {};
}

bool valid_cached_disc(const std::string& path, const ModResolution::DerivedDisc& disc) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const uint64_t size = fs::file_size(path, ec);
    return !ec && size == disc.output_size;
}

bool run_xdelta_decode(const std::string& decoder, const std::string& source, const std::string& patch,
                       const std::string& output, uint64_t output_limit, bool& oversized, std::string& error) {
    oversized = false;
    const pid_t child = fork();
    if (child < 0) {
        error = "cannot start trusted xdelta3 decoder";
        return false;
    }
    if (child == 0) {
        // A delta may expand far beyond the size it declares: the kernel stops the decoder's writes
        // at that size (SIGXFSZ), and the stopped decoder leaves no core file.
        const rlimit size{output_limit, output_limit};
        const rlimit no_core{0, 0};
        if (setrlimit(RLIMIT_FSIZE, &size) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0) _exit(127);
        signal(SIGXFSZ, SIG_DFL);  // an ignored signal would be inherited and turn the stop into EFBIG
        const char* argv[] = {decoder.c_str(), "-f", "-n", "-d", "-s", source.c_str(), patch.c_str(), output.c_str(),
                              nullptr};
        execv(decoder.c_str(), const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) {
        oversized = true;
        return false;
    }
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "trusted xdelta3 decoder failed";
        return false;
    }
    return true;
}

bool build_derived_disc(const ModResolution& plan, const std::string& disc_path, std::string& effective,
                        std::string& error) {
    effective.clear();
    if (plan.derived_discs.empty()) return true;
    const ModResolution::DerivedDisc& disc = plan.derived_discs.front();
    std::string digest;
    std::string reason;
    if (!file_digest(disc.patch, digest, reason) || digest != disc.patch_sha256) {
        error = disc.patch_sha256.empty() && !reason.empty() ? reason
                                                             : disc.package + ": derived-disc patch checksum failed";
        return false;
    }
    const fs::path cache = mod_runtime_root() / "cache";
    const std::string cached = (cache / (plan.fingerprint + ".bin")).string();
    const std::string temporary = (cache / (plan.fingerprint + ".tmp." + std::to_string(getpid()))).string();
    std::error_code ec;
    if (valid_cached_disc(cached, disc)) {
        // A cache trusted by its size alone could hold any bytes: its digest is checked once per process.
        if (checked_cache().count(cached) != 0) {
            effective = cached;
            return true;
        }
        std::string cached_digest;
        if (file_digest(cached, cached_digest, reason) && cached_digest == disc.output_sha256) {
            checked_cache().insert(cached);
            effective = cached;
            return true;
        }
        std::fprintf(stderr, "psxzorv: derived-disc cache %s does not match its digest; rebuilding\n", cached.c_str());
        fs::remove(cached, ec);
    }
    fs::create_directories(cache, ec);
    if (ec) {
        error = "cannot create derived-disc cache: " + ec.message();
        return false;
    }
    const std::string decoder = decoder_path();
    if (!fs::is_regular_file(decoder, ec)) {
        error = "this mod needs the trusted xdelta3 decoder, but it is missing: " + decoder;
        if (!decoder_from_environment()) error.append(" (or ").append(kSystemDecoder).append(")");
        return false;
    }
    const std::string source = raw_image_path(disc_path, error);
    if (source.empty()) return false;
    // A delta made for another image of the game would fail in the decoder or give wrong bytes.
    if (!disc.disc_sha256.empty()) {
        if (!file_digest(source, digest, error)) return false;
        if (digest != disc.disc_sha256) {
            error = disc.package + ": derived disc needs the disc image with SHA-256 " + disc.disc_sha256 +
                    "; this image has " + digest;
            return false;
        }
    }
    fs::remove(temporary, ec);
    std::printf("psxzorv: building derived disc for %s...\n", disc.package.c_str());
    std::fflush(stdout);
    const auto fail = [&](const std::string& message) {
        fs::remove(temporary, ec);
        if (!message.empty()) error = message;
        return false;
    };
    const std::string wrong_size = disc.package + ": derived disc has the wrong output size";
    bool oversized = false;
    if (!run_xdelta_decode(decoder, source, disc.patch, temporary, disc.output_size, oversized, error))
        return fail(oversized ? wrong_size : std::string());
    if (!valid_cached_disc(temporary, disc)) return fail(wrong_size);
    if (!file_digest(temporary, digest, reason)) return fail(reason);
    if (digest != disc.output_sha256) return fail(disc.package + ": derived disc checksum failed");
    fs::rename(temporary, cached, ec);
    if (ec) {
        fs::remove(cached, ec);
        fs::rename(temporary, cached, ec);
        if (ec) return fail("cannot publish derived-disc cache: " + ec.message());
    }
    checked_cache().insert(cached);
    std::printf("psxzorv: cached derived disc %s\n", cached.c_str());
    effective = cached;
    return true;
}

void derived_disc_clear_checked_for_tests() { checked_cache().clear(); }

}  // namespace PSXZorvV4
