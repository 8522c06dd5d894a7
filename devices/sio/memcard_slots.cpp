// Memory-card slots: binding to files and folders, the extension codec, import and export.
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "devices/sio/memcard_internal.h"
#include "runtime/atomic_write.h"
#include "runtime/bounded_file.h"

namespace {

// Why a bound card is not in its slot: a short reason and the details; empty when it is.
// The details name the card's path whole.
char s_absence_reason[2][64];
std::string s_absence_detail[2];

void note_absence(int slot, const char* reason, const char* format, ...) {
    std::snprintf(s_absence_reason[slot], sizeof s_absence_reason[slot], "%s", reason);
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    s_absence_detail[slot].assign(size_t(length > 0 ? length : 0) + 1, '\0');
    std::vsnprintf(s_absence_detail[slot].data(), s_absence_detail[slot].size(), format, again);
    s_absence_detail[slot].pop_back();
    va_end(again);
    va_end(args);
}

void clear_absence(int slot) {
    s_absence_reason[slot][0] = '\0';
    s_absence_detail[slot].clear();
}

// A card path longer than a slot holds is not bound: a cut path would name another file.
constexpr int kLongestCardPath = int(sizeof(MemcardSlot::path)) - 1;

void say_card_stays(int slot, const char* path) {
    std::fprintf(stderr,
                 "psxzorv: memory card %d stays where it was: its new path is longer than %d characters: %s\n",
                 slot + 1, kLongestCardPath, path);
}

std::string folder_card_path(const char* folder, int slot) {
    return std::string(folder) + "/card" + std::to_string(slot + 1) + ".mcd";
}

void tell_load_hook(int slot) {
    if (g_memcard_load_hook != nullptr) {
        MemcardSlot* s = &g_memcard_slots[slot];
        s->codec_error = g_memcard_load_hook(slot, s->image, nullptr, 0) < 0 ? 1 : 0;
    }
}

// Loads the bound file, or creates a formatted card when there is none; a card that exists but
// fails to load stays absent and its file is left alone. A new card is published like a save, so
// a crash while creating it never leaves a short file that would then refuse to load.
void load_or_create(int slot) {
    MemcardSlot* s = &g_memcard_slots[slot];
    // Saves cut short by a killed process leave temporaries beside the card; they go first.
    atomic_write_remove_stale_beside(s->path);
    struct stat info = {};
    if (stat(s->path, &info) == 0 && S_ISDIR(info.st_mode)) {
        note_absence(slot, "a folder has the card's name", "%s is a folder, not a card file", s->path);
        return;
    }
    // A FIFO or a device under the card's name is refused before it is read: reading one would wait
    // for a writer or never end. The card reader itself reads no more than a card and its tail.
    std::string reason;
    if (FILE* file = bounded_file_open(s->path, UINT64_MAX, &reason)) {
        s->present = load_card_image(slot, file) == 0 ? 1 : 0;
        std::fclose(file);
        if (!s->present) {
            note_absence(slot, "its file is too short", "%s is %lld bytes; a card holds %d", s->path,
                         static_cast<long long>(info.st_size), int(MEMCARD_IMAGE_BYTES));
        } else if (s->tail_error) {
            // The game reads the card, but a save to it would lose the rest of the file.
            const std::string why = s->tail_error == MEMCARD_TAIL_TOO_LONG
                                        ? "is longer than a card and its extension part (" +
                                              std::to_string(static_cast<long long>(info.st_size)) + " bytes, at most " +
                                              std::to_string(MEMCARD_IMAGE_BYTES + MEMCARD_TAIL_MAX) + ")"
                                        : std::string("has an extension part that could not be read");
            std::fprintf(stderr, "psxzorv: memory card %d is read only: %s %s; saves to it are refused\n", slot + 1,
                         s->path, why.c_str());
        }
        return;
    }
    if (errno != ENOENT) {
        note_absence(slot, "its file cannot be read", "%s cannot be read: %s", s->path, reason.c_str());
        return;
    }
    memcard_format(s->image);
    if (publish_card(s->path, s->image, nullptr, 0) != 0) {
        note_absence(slot, "a new card cannot be written", "a new card cannot be written as %s: %s", s->path,
                     std::strerror(errno));
        return;
    }
    s->present = 1;
    tell_load_hook(slot);
}

void make_parent_folder(const char* path) {
    const char* last = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') last = p;
    }
    if (last == nullptr || last == path) return;
    ensure_dir(std::string(path, size_t(last - path)).c_str());
}

}  // namespace

extern "C" int ensure_dir(const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    std::string p(path);
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] == '/' || p[i] == '\\') mkdir(p.substr(0, i).c_str(), 0755);
    }
    return mkdir(p.c_str(), 0755);
}

extern "C" void memcard_init_slots(const char* folder, const MemcardSlotPaths* paths) {
    clear_absence(0);
    clear_absence(1);
    if (g_memcard_replay_installed) return;
    for (MemcardSlot& slot : g_memcard_slots) {
        memcard_drop_tail(&slot);
        memcard_clear_slot(&slot);
    }
    if (folder != nullptr && folder[0] != '\0') ensure_dir(folder);
    for (int slot = 0; slot < 2; ++slot) {
        const char* own = nullptr;
        if (paths != nullptr) {
            if (!(slot == 0 ? paths->enabled1 : paths->enabled2)) continue;
            own = slot == 0 ? paths->path1 : paths->path2;
        }
        std::string path;
        if (own != nullptr && own[0] != '\0') {
            path = own;
        } else if (folder != nullptr && folder[0] != '\0') {
            path = folder_card_path(folder, slot);
        } else {
            continue;
        }
        if (!memcard_set_path(&g_memcard_slots[slot], path.c_str())) {
            note_absence(slot, "its path is too long", "%s is longer than %d characters, the longest card path",
                         path.c_str(), kLongestCardPath);
            continue;
        }
        load_or_create(slot);
    }
}

extern "C" void memcard_init(const char* folder) { memcard_init_slots(folder, nullptr); }

extern "C" const char* memcard_absence_reason(int slot) { return slot == 0 || slot == 1 ? s_absence_reason[slot] : ""; }

extern "C" const char* memcard_absence_detail(int slot) {
    return slot == 0 || slot == 1 ? s_absence_detail[slot].c_str() : "";
}

extern "C" int memcard_export_raw(int slot, uint8_t* out) {
    if (slot < 0 || slot > 1 || out == nullptr || !g_memcard_slots[slot].present) return -1;
    std::memcpy(out, g_memcard_slots[slot].image, MEMCARD_IMAGE_BYTES);
    return 0;
}

extern "C" int memcard_import_raw(int slot, const uint8_t* in) {
    if (slot < 0 || slot > 1 || in == nullptr || g_memcard_slots[slot].path[0] == '\0') return -1;
    MemcardSlot* s = &g_memcard_slots[slot];
    std::memcpy(s->image, in, MEMCARD_IMAGE_BYTES);
    memcard_drop_tail(s);
    s->tail_error = 0;
    s->codec_error = 0;
    tell_load_hook(slot);
    s->present = 1;
    s->dirty = 1;
    memcard_flush(slot);
    return s->last_flush;
}

extern "C" void memcard_set_extension_codec(MemcardExtensionCodec load_hook, MemcardExtensionCodec encode_hook) {
    if (load_hook != nullptr && encode_hook != nullptr) {
        g_memcard_load_hook = load_hook;
        g_memcard_encode_hook = encode_hook;
        // Tails already read without the codec must not be rewritten by it.
        for (MemcardSlot& slot : g_memcard_slots) {
            if (slot.present) slot.codec_error = 1;
        }
        return;
    }
    g_memcard_load_hook = g_memcard_encode_hook = nullptr;
    for (MemcardSlot& slot : g_memcard_slots) slot.codec_error = 0;
}

extern "C" int memcard_extension_codec_active(void) { return g_memcard_load_hook != nullptr ? 1 : 0; }

extern "C" int memcard_rebind_dir(const char* folder) {
    if (g_memcard_replay_installed || folder == nullptr || folder[0] == '\0') return -1;
    ensure_dir(folder);
    for (int slot = 0; slot < 2; ++slot) {
        MemcardSlot* s = &g_memcard_slots[slot];
        // Only a loaded card is written: an absent one would put a blank image over a card
        // that merely failed to load.
        if (!s->present) continue;
        const std::string path = folder_card_path(folder, slot);
        if (!memcard_set_path(s, path.c_str())) {
            say_card_stays(slot, path.c_str());
            continue;
        }
        s->dirty = 1;
        memcard_flush(slot);
    }
    return 0;
}

extern "C" int memcard_rebind_paths(const char* path1, const char* path2) {
    if (g_memcard_replay_installed) return -1;
    int result = 0;
    const char* paths[2] = {path1, path2};
    for (int slot = 0; slot < 2; ++slot) {
        if (paths[slot] == nullptr || paths[slot][0] == '\0') continue;
        if (!memcard_set_path(&g_memcard_slots[slot], paths[slot])) {
            say_card_stays(slot, paths[slot]);
            result = -1;
        }
    }
    return result;
}

extern "C" int memcard_rebind_path(int slot, const char* path) {
    if (g_memcard_replay_installed || slot < 0 || slot > 1) return -1;
    MemcardSlot* s = &g_memcard_slots[slot];
    if (path == nullptr || path[0] == '\0') {
        s->path[0] = '\0';
        s->present = 0;
        s->dirty = 0;
        return 0;
    }
    if (!memcard_set_path(s, path)) {
        say_card_stays(slot, path);
        return -1;
    }
    make_parent_folder(s->path);
    return 0;
}

extern "C" int memcard_reload_bound(void) {
    if (g_memcard_replay_installed) return -1;
    for (int slot = 0; slot < 2; ++slot) {
        MemcardSlot* s = &g_memcard_slots[slot];
        FILE* file = s->path[0] != '\0' ? bounded_file_open(s->path, UINT64_MAX, nullptr) : nullptr;
        if (file != nullptr) {
            s->present = load_card_image(slot, file) == 0 ? 1 : 0;
            s->dirty = 0;
            std::fclose(file);
        } else {
            memcard_drop_tail(s);
            s->present = 0;
            s->dirty = 0;
            s->tail_error = 0;
            s->codec_error = 0;
        }
    }
    return 0;
}

extern "C" int memcard_debug_info(int slot, char* out_path, uint8_t* out_magic, int32_t* out_present, int32_t* out_dirty) {
    if (slot < 0 || slot > 1) return -1;
    const MemcardSlot* s = &g_memcard_slots[slot];
    if (out_path != nullptr) std::strcpy(out_path, s->path);
    if (out_magic != nullptr) std::memcpy(out_magic, s->image, 2);
    if (out_present != nullptr) *out_present = s->present;
    if (out_dirty != nullptr) *out_dirty = s->dirty;
    return 0;
}

extern "C" int memcard_debug_read_buffer(int slot, uint32_t offset, uint32_t size, uint8_t* out) {
    if (slot < 0 || slot > 1 || out == nullptr || !g_memcard_slots[slot].present || offset >= MEMCARD_IMAGE_BYTES) return 0;
    const uint32_t count = size < MEMCARD_IMAGE_BYTES - offset ? size : MEMCARD_IMAGE_BYTES - offset;
    std::memcpy(out, g_memcard_slots[slot].image + offset, count);
    return int(count);
}
