// Netplay hand-off: read the launch record, let the game parse and settle it, report in a status file.
#include "launcher/setup/netplay_handoff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/package_store/selection/launcher_provider.h"
#include "runtime/path_trust.h"

namespace {

constexpr long kMaxRecord = 4L * 1024 * 1024;
constexpr size_t kCommitNetplaySlot = 24;

typedef void (*LaunchSettledFn)(void* user);
typedef int (*SettleLaunchFn)(void* user, ZorvLauncherCNetplaySession* out);
typedef const char* (*LastErrorFn)(void* user);
typedef int (*ParseLaunchRecordFn)(void* user, const char* record, char* message, size_t size);
typedef int (*CommitNetplayFn)(void* context, const char* image_path);

void* slot(const ZorvLauncherCNetplayCallbacks* table, size_t index) {
    return reinterpret_cast<void* const*>(table)[index];
}

void copy_out(char* out, size_t size, const char* text) {
    if (out != nullptr && size > 0) std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

// Reads the whole record; fills the message on failure.
bool read_record(const std::string& path, std::vector<char>* text, std::string* why) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *why = "cannot read the launch record " + path;
        return false;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::rewind(file);
    if (size < 1 || size > kMaxRecord) {
        std::fclose(file);
        *why = "the launch record " + path + " is empty or too large";
        return false;
    }
    text->assign(static_cast<size_t>(size) + 1, '\0');
    const size_t got = std::fread(text->data(), 1, static_cast<size_t>(size), file);
    std::fclose(file);
    if (got != static_cast<size_t>(size)) {
        *why = "cannot read the launch record " + path;
        return false;
    }
    return true;
}

bool settle(const std::string& record_path, ZorvLauncherCSettings* settings, const ZorvLauncherCGameInfo* game,
            const char* initial_image, char* out_path, size_t out_size, std::string* why,
            ZorvLauncherCNetplaySession* session) {
    const ZorvLauncherCNetplayCallbacks* table = game != nullptr ? game->netplay : nullptr;
    auto parse = table ? reinterpret_cast<ParseLaunchRecordFn>(slot(table, ZORV_NETPLAY_SLOT_PARSE_LAUNCH_RECORD))
                       : nullptr;
    auto settle_launch = table ? reinterpret_cast<SettleLaunchFn>(slot(table, ZORV_NETPLAY_SLOT_SETTLE_LAUNCH)) : nullptr;
    if (parse == nullptr || settle_launch == nullptr) {
        *why = "this build of the game cannot start a match it did not negotiate itself; update the game";
        return false;
    }
    std::vector<char> text;
    if (!read_record(record_path, &text, why)) return false;
    void* user = slot(table, 0);
    char message[512] = {};
    if (parse(user, text.data(), message, sizeof message) != 0) {
        *why = message[0] != '\0' ? message : "the game refused the launch record";
        return false;
    }
    *session = ZorvLauncherCNetplaySession{};
    if (settle_launch(user, session) == 0 || session->active == 0) {
        auto last_error = reinterpret_cast<LastErrorFn>(slot(table, ZORV_NETPLAY_SLOT_LAST_ERROR));
        const char* error = last_error != nullptr ? last_error(user) : nullptr;
        const bool said = error != nullptr && error[0] != '\0';
        *why = std::string("the game could not settle the match") + (said ? ": " : "") + (said ? error : "");
        return false;
    }
    const ZorvLauncherCModProvider* mods = game->mod_provider;
    if (mods != nullptr) {
        auto commit = reinterpret_cast<CommitNetplayFn>(reinterpret_cast<void* const*>(mods)[kCommitNetplaySlot]);
        if (commit != nullptr && commit(mods->context, initial_image != nullptr ? initial_image : "") == 0) {
            *why = "the game's mods could not be cleared for the match";
            return false;
        }
    }
    if (auto settled = reinterpret_cast<LaunchSettledFn>(slot(table, ZORV_NETPLAY_SLOT_LAUNCH_SETTLED))) settled(user);
    if (settings != nullptr) settings->netplay_session = *session;
    copy_out(out_path, out_size, initial_image);
    return true;
}

}  // namespace

extern "C" void handoff_status(const char* record_path, int ok, const char* message) {
    if (record_path == nullptr || record_path[0] == '\0') return;
    char path[1100];
    std::snprintf(path, sizeof path, "%s.status", record_path);
    FILE* file = path_create_file(path, "wb");
    if (file == nullptr) return;
    if (ok) {
        std::fputs("{\"ok\":true}\n", file);
    } else {
        std::string text = "{\"ok\":false,\"why\":\"";
        for (const char* p = message != nullptr ? message : ""; *p != '\0'; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '\\' || c == '"') text += '\\';
            text += c <= 0x20 ? ' ' : static_cast<char>(c);
        }
        text += "\"}\n";
        std::fputs(text.c_str(), file);
    }
    std::fclose(file);
}

int launcher_netplay_handoff(const char* variable_value, ZorvLauncherCSettings* settings,
                             const ZorvLauncherCGameInfo* game, const char* initial_image, char* out_path,
                             size_t out_size) {
    char record[1024];
    std::snprintf(record, sizeof record, "%s", variable_value != nullptr ? variable_value : "");
    unsetenv("ZORV_NETPLAY_LAUNCH");
    std::string why;
    ZorvLauncherCNetplaySession session{};
    if (!settle(record, settings, game, initial_image, out_path, out_size, &why, &session)) {
        std::fprintf(stderr, "netplay handoff: %s\n", why.c_str());
        handoff_status(record, 0, why.c_str());
        return 1;
    }
    std::fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", record, session.session_id,
                 session.local_slot);
    handoff_status(record, 1, nullptr);
    return 0;
}
