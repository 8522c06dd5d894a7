// Savestate slot files: configuration, names, the cross-disc search and whole-slot I/O.
#include "state/savestates/savestate_slots.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

#include "devices/sio/memcard.h"
#include "runtime/atomic_write.h"
#include "runtime/bounded_file.h"
#include "state/savestates/boot_state.h"
#include "state/netplay.h"
#include "state/rewind/rewind.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slot_writer.h"

namespace {

// The errno of the first folder of `path` that is not there and cannot be made (a read-only or
// foreign folder above it); 0 once the whole path is a folder.
int folder_failure(const char* path) {
    struct stat info {};
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return 0;
    const std::string folders = path;
    for (size_t end = 1; end <= folders.size(); ++end) {
        if (end < folders.size() && folders[end] != '/') continue;
        const std::string prefix = folders.substr(0, end);
        if (stat(prefix.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return ENOTDIR;
            continue;
        }
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

constexpr int kMaxRoster = 8;
constexpr size_t kMaxSlotRead = 16u * 1024 * 1024;

bool s_configured = false;
uint32_t s_integrity = 0;
uint32_t s_entry = 0;
char s_header_reason[160] = "";  // why the last header check refused its file
char s_root[512];
char s_token[32];
char s_dir[512];
uint32_t s_openbios_wordsum = 0;
int s_disc = 0;
int s_roster[kMaxRoster];
int s_roster_count = 0;
bool s_cross_disc = true;
char s_scope_suffix[72];
bool s_scope_valid = true;

bool is_lower_hex64(const char* text) {
    if (std::strlen(text) != 64) return false;
    for (const char* p = text; *p; ++p) {
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) return false;
    }
    return true;
}

// Size of a non-empty regular file, and its modification time; false otherwise.
bool nonempty_file(const char* path, int64_t* mtime) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    if (mtime != nullptr) *mtime = int64_t(st.st_mtime);
    return true;
}

bool slot_pst_exists(int slot, int disc, int64_t* mtime) {
    char path[SAVESTATE_PATH_BYTES];
    return slot_file_path(slot, disc, "pst", path, sizeof path) && nonempty_file(path, mtime);
}

// Counts "state_*.pst" files without "_disc" in the slot folder, saved before per-disc names.
void report_undisced_slots() {
    if (s_disc <= 0) return;
    DIR* dir = opendir(s_dir);
    if (dir == nullptr) return;
    int count = 0;
    while (const dirent* e = readdir(dir)) {
        const size_t n = std::strlen(e->d_name);
        if (n >= 10 && std::strncmp(e->d_name, "state_", 6) == 0 && std::strcmp(e->d_name + n - 4, ".pst") == 0 &&
            std::strstr(e->d_name, "_disc") == nullptr) {
            ++count;
        }
    }
    closedir(dir);
    if (count > 0) {
        std::printf(
            "psxzorv: %d savestate(s) in %s predate per-disc naming and are not listed; nothing in them says which "
            "disc they were taken on, so rename with the disc token to use one.\n",
            count, s_dir);
    }
}

// Every file of the slot folder is a state or a part of one, named "state_..." by slot_file_path:
// the unmarked temporaries of earlier versions with such a base were this program's.
int slot_file_name(const char* base) { return std::strncmp(base, "state_", 6) == 0 ? 1 : 0; }

// State temporaries of earlier versions had one fixed name, "<state>.pst.tmp", that names no
// writer; a save of this version never makes one, so any left in the slot folder is stale.
void remove_fixed_name_temporaries() {
    DIR* dir = opendir(s_dir);
    if (dir == nullptr) return;
    while (const dirent* e = readdir(dir)) {
        const size_t n = std::strlen(e->d_name);
        if (n <= 8 || std::strcmp(e->d_name + n - 8, ".pst.tmp") != 0) continue;
        const std::string path = std::string(s_dir) + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
    }
    closedir(dir);
}

}  // namespace

void savestate_configure(const char* root, uint32_t integrity, uint32_t entry, const char* bios_token,
                         uint32_t openbios_wordsum) {
    s_integrity = integrity;
    s_entry = entry;
    s_openbios_wordsum = openbios_wordsum;
    std::string folder = root != nullptr ? root : "";
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    // A folder too long to keep is not cut to the name of another: the store stays unconfigured,
    // so every slot path is refused.
    if (folder.size() >= sizeof s_root) {
        std::fprintf(stderr, "psxzorv: savestates are off: their folder is longer than %zu characters: %s\n",
                     sizeof s_root - 1, folder.c_str());
        s_root[0] = s_dir[0] = '\0';
        s_configured = false;
        return;
    }
    std::memcpy(s_root, folder.c_str(), folder.size() + 1);
    std::snprintf(s_token, sizeof s_token, "%s", bios_token != nullptr ? bios_token : "");
    s_dir[0] = '\0';
    if (s_root[0] != '\0') {
        const std::string joined = std::string(s_root) + "/" + s_token;
        if (s_token[0] != '\0' && joined.size() < sizeof s_dir) {
            std::memcpy(s_dir, joined.c_str(), joined.size() + 1);
        } else {
            std::snprintf(s_dir, sizeof s_dir, "%s", s_root);
        }
    }
    s_configured = true;
    if (s_token[0] != '\0' && s_root[0] != '\0') savestate_isolate_legacy(s_root, openbios_wordsum);
    if (s_dir[0] != '\0') {
        ensure_dir(s_dir);
        atomic_write_remove_stale(s_dir, slot_file_name);
        remove_fixed_name_temporaries();
        report_undisced_slots();
    }
}

int savestate_is_configured(void) { return s_configured ? 1 : 0; }
const char* savestate_dir(void) { return s_dir; }
const char* savestate_root_dir(void) { return s_root; }
const char* savestate_bios_token(void) { return s_token; }
uint32_t savestate_openbios_wordsum(void) { return s_openbios_wordsum; }

void savestate_get_integrity(uint32_t* integrity, uint32_t* entry) {
    if (integrity != nullptr) *integrity = s_integrity;
    if (entry != nullptr) *entry = s_entry;
}

void savestate_set_disc_scope(int disc) { s_disc = disc > 0 ? disc : 0; }
int savestate_disc_scope(void) { return s_disc; }

void savestate_set_disc_roster(const int* numbers, int count) {
    s_roster_count = 0;
    for (int i = 0; numbers != nullptr && i < count && s_roster_count < kMaxRoster; ++i) {
        if (numbers[i] > 0) s_roster[s_roster_count++] = numbers[i];
    }
}

void savestate_set_cross_disc(int on) { s_cross_disc = on != 0; }

int savestate_set_content_scope(const char* text) {
    const std::string before = s_scope_suffix;
    const bool valid_before = s_scope_valid;
    int accepted = 1;
    if (text == nullptr || text[0] == '\0') {
        s_scope_suffix[0] = '\0';
        s_scope_valid = true;
    } else if (is_lower_hex64(text)) {
        std::snprintf(s_scope_suffix, sizeof s_scope_suffix, "_mods_%s", text);
        s_scope_valid = true;
    } else {
        s_scope_suffix[0] = '\0';
        s_scope_valid = false;
        accepted = 0;
    }
    if (before != s_scope_suffix || valid_before != s_scope_valid) savestate_cancel_requests();
    return accepted;
}

int savestate_content_scope_valid(void) { return s_scope_valid ? 1 : 0; }

void savestate_note_disc_mounted(int disc) {
    if (disc > 0 && s_disc > 0) s_disc = disc;
    psx_rewind_discard_history();
}

int slot_file_path(int slot, int disc, const char* extension, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    if (!s_configured || !s_scope_valid || slot < 0 || slot > SAVESTATE_QUICK_SLOT || extension == nullptr) return 0;
    char disc_part[16] = "";
    if (disc > 0) std::snprintf(disc_part, sizeof disc_part, "_disc%d", disc);
    const char* sep = s_dir[0] != '\0' ? "/" : "";
    int n;
    if (slot == SAVESTATE_QUICK_SLOT) {
        n = std::snprintf(buffer, size, "%s%sstate_%08X%s%s_quick.%s", s_dir, sep, s_entry, disc_part, s_scope_suffix,
                          extension);
    } else {
        n = std::snprintf(buffer, size, "%s%sstate_%08X%s%s_slot%02d.%s", s_dir, sep, s_entry, disc_part,
                          s_scope_suffix, slot, extension);
    }
    if (n < 0 || size_t(n) >= size) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

int savestate_slot_path(int slot, char* buffer, size_t size) { return slot_file_path(slot, s_disc, "pst", buffer, size); }

int savestate_slot_disc(int slot) {
    if (s_disc <= 0) return 0;
    if (slot_pst_exists(slot, s_disc, nullptr)) return s_disc;
    if (!s_cross_disc || psx_netplay_active()) return 0;
    int best = 0;
    int64_t best_time = 0;
    for (int i = 0; i < s_roster_count; ++i) {
        int64_t t = 0;
        if (s_roster[i] == s_disc || !slot_pst_exists(slot, s_roster[i], &t)) continue;
        if (best == 0 || t > best_time) {
            best = s_roster[i];
            best_time = t;
        }
    }
    return best;
}

static int reading_disc(int slot) {
    const int disc = savestate_slot_disc(slot);
    return disc != 0 ? disc : s_disc;
}

// Slot queries see a save that is still being written as done.
int savestate_slot_exists(int slot) {
    savestate_slot_writes_wait();
    return slot_pst_exists(slot, reading_disc(slot), nullptr) ? 1 : 0;
}

int savestate_slot_mtime(int slot, int64_t* seconds) {
    savestate_slot_writes_wait();
    int64_t t = 0;
    if (!slot_pst_exists(slot, reading_disc(slot), &t)) return 0;
    if (seconds != nullptr) *seconds = t;
    return 1;
}

int state_file_header_ok(const char* path) {
    s_header_reason[0] = '\0';
    // A FIFO or a device as the state is refused by name, without waiting on it.
    std::string why;
    FILE* file = path != nullptr ? bounded_file_open(path, UINT64_MAX, &why) : nullptr;
    if (file == nullptr) {
        const bool missing = path == nullptr || errno == ENOENT || errno == ENOTDIR;
        std::snprintf(s_header_reason, sizeof s_header_reason, "%s", missing ? "unreadable" : why.c_str());
        return 0;
    }
    uint8_t head[256];
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return boot_state_check_buffer(head, n, s_integrity, s_entry, s_header_reason, sizeof s_header_reason);
}

const char* state_file_header_reason(void) { return s_header_reason; }

int savestate_slot_compatible(int slot, char* reason, size_t size) {
    if (reason != nullptr && size > 0) reason[0] = '\0';
    if (!s_configured) {
        if (reason != nullptr) std::snprintf(reason, size, "not_configured");
        return 0;
    }
    savestate_slot_writes_wait();
    char path[SAVESTATE_PATH_BYTES];
    FILE* file = savestate_slot_path(slot, path, sizeof path) ? bounded_file_open(path, UINT64_MAX, nullptr) : nullptr;
    if (file == nullptr) {
        if (reason != nullptr) std::snprintf(reason, size, "missing");
        return 0;
    }
    uint8_t head[256];
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return boot_state_check_buffer(head, n, s_integrity, s_entry, reason, size);
}

int savestate_read_slot(int slot, uint8_t** bytes, SavestateSlotInfo* info) {
    if (bytes == nullptr) return 0;
    *bytes = nullptr;
    if (info != nullptr) info->size = 0;
    savestate_slot_writes_wait();
    char path[SAVESTATE_PATH_BYTES];
    FILE* file = savestate_slot_path(slot, path, sizeof path) ? bounded_file_open(path, UINT64_MAX, nullptr) : nullptr;
    if (file == nullptr) return 0;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    uint8_t* buffer = nullptr;
    bool ok = length >= 1 && size_t(length) <= kMaxSlotRead && std::fseek(file, 0, SEEK_SET) == 0 &&
              (buffer = static_cast<uint8_t*>(std::malloc(size_t(length)))) != nullptr &&
              std::fread(buffer, 1, size_t(length), file) == size_t(length);
    std::fclose(file);
    if (!ok) {
        std::free(buffer);
        return 0;
    }
    *bytes = buffer;
    if (info != nullptr) info->size = size_t(length);
    return 1;
}

int savestate_write_slot(int slot, const uint8_t* bytes, size_t size) {
    char path[SAVESTATE_PATH_BYTES];
    if (!savestate_slot_path(slot, path, sizeof path) || bytes == nullptr) {
        std::fprintf(stderr, "savestate: write_slot=%d failed (not configured / bad slot) dir='%s' configured=%d\n",
                     slot, s_dir, s_configured ? 1 : 0);
        return 0;
    }
    if (const int why = savestate_slot_folder_ready(); why != 0) {
        errno = why;  // the notice says why, not that the file's folder is missing
        return 0;
    }
    std::string error;
    if (!psx::atomic_write_file(path, std::string_view(reinterpret_cast<const char*>(bytes), size), &error)) {
        std::fprintf(stderr, "savestate: write_slot fwrite('%s') %zu/%zu failed: %s\n", path, size_t{0}, size,
                     error.c_str());
        return 0;
    }
    return 1;
}

void savestate_slots_reset_for_test(void) {
    s_configured = false;
    s_integrity = s_entry = s_openbios_wordsum = 0;
    s_root[0] = s_token[0] = s_dir[0] = '\0';
    s_disc = 0;
    s_roster_count = 0;
    s_cross_disc = true;
    s_scope_suffix[0] = '\0';
    s_scope_valid = true;
}

int savestate_slot_folder_ready(void) {
    const int why = folder_failure(s_dir);
    if (why != 0) std::fprintf(stderr, "savestate: the slot folder %s cannot be made: %s\n", s_dir, std::strerror(why));
    return why;
}
