// The multi-disc roster and the disc note.
#include "launcher/model/launcher_discs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "launcher/model/launcher_model.h"
#include "launcher/model/path_checks.h"

namespace {

bool in_roster(const LauncherModel* m, int i) { return m != nullptr && i >= 0 && i < m->roster_count; }

bool same_path(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const char x = *a == '\\' ? '/' : *a;
        const char y = *b == '\\' ? '/' : *b;
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

// The file name up to its last "." (whole when it has none or starts with it), lower-cased.
void stem_of(const char* path, char (&out)[128]) {
    copy_str(out, sizeof out, launcher_path_file_part(path));
    char* dot = std::strrchr(out, '.');
    if (dot != nullptr && dot != out) *dot = '\0';
    for (char* c = out; *c != '\0'; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
}

// `path` with every `word` [space] `from` (no digit after) turned into the same word [space] `to`;
// false when nothing was replaced or the result does not fit.
bool swap_disc_number(const char* path, const char* word, bool spaced, int from, int to, char (&out)[512]) {
    char find_number[16];
    char new_number[16];
    std::snprintf(find_number, sizeof find_number, "%s%d", spaced ? " " : "", from);
    std::snprintf(new_number, sizeof new_number, "%s%d", spaced ? " " : "", to);
    const size_t word_length = std::strlen(word);
    const size_t number_length = std::strlen(find_number);
    size_t length = 0;
    int replaced = 0;
    for (const char* c = path; *c != '\0';) {
        const bool hit = strncasecmp(c, word, word_length) == 0 &&
                         std::strncmp(c + word_length, find_number, number_length) == 0 &&
                         std::isdigit(static_cast<unsigned char>(c[word_length + number_length])) == 0;
        const size_t take = hit ? word_length : 1;
        const char* add = hit ? new_number : "";
        const size_t add_length = std::strlen(add);
        if (length + take + add_length >= sizeof out) return false;
        std::memcpy(out + length, c, take);
        std::memcpy(out + length + take, add, add_length);
        length += take + add_length;
        c += hit ? word_length + number_length : 1;
        replaced += hit ? 1 : 0;
    }
    out[length] = '\0';
    return replaced > 0;
}

}  // namespace

extern "C" int launcher_model_disc_count(const LauncherModel* m) { return m != nullptr ? m->roster_count : 0; }

extern "C" int launcher_model_disc_selected(const LauncherModel* m) {
    if (m == nullptr || m->roster_count < 1) return -1;
    return m->boot_disc_index < 0 ? 0 : m->boot_disc_index >= m->roster_count ? m->roster_count - 1 : m->boot_disc_index;
}

extern "C" int launcher_model_disc_number(const LauncherModel* m, int i) {
    if (!in_roster(m, i)) return 0;
    const int32_t number = m->game->discs[i].number;
    return number > 0 ? number : i + 1;
}

extern "C" const char* launcher_model_disc_label(LauncherModel* m, int i) {
    if (!in_roster(m, i)) return "";
    const char* label = m->game->discs[i].label;
    if (label != nullptr && label[0] != '\0') return label;
    std::snprintf(m->disc_label_buffer[i], sizeof m->disc_label_buffer[i], "Disc %d", launcher_model_disc_number(m, i));
    return m->disc_label_buffer[i];
}

extern "C" const char* launcher_model_disc_path(const LauncherModel* m, int i) {
    if (!in_roster(m, i)) return "";
    if (m->disc_user_path[i][0] != '\0') return m->disc_user_path[i];
    const char* path = m->game->discs[i].default_path;
    return path != nullptr ? path : "";
}

extern "C" const char* launcher_model_disc_suggested_name(const LauncherModel* m, int i) {
    if (!in_roster(m, i) || m->game->discs[i].default_path == nullptr) return "";
    return launcher_path_file_part(m->game->discs[i].default_path);
}

extern "C" void launcher_model_select_disc(LauncherModel* m, int i) {
    if (!in_roster(m, i) || i == launcher_model_disc_selected(m)) return;
    m->boot_disc_index = i;
    launcher_start_list_disc_selected(m, launcher_model_disc_number(m, i));
    launcher_model_set_rom(m, launcher_model_disc_path(m, i));
}

extern "C" void launcher_model_set_disc_path(LauncherModel* m, int i, const char* path) {
    if (!in_roster(m, i)) return;
    copy_str(m->disc_user_path[i], sizeof m->disc_user_path[i], path);
    if (i == launcher_model_disc_selected(m)) launcher_model_set_rom(m, launcher_model_disc_path(m, i));
}

extern "C" int launcher_model_disc_ready(const LauncherModel* m, int i) {
    return in_roster(m, i) && launcher_path_opens(launcher_model_disc_path(m, i)) ? 1 : 0;
}

extern "C" int launcher_model_discs_ready_count(const LauncherModel* m) {
    int ready = 0;
    for (int i = 0; m != nullptr && i < m->roster_count; ++i) ready += launcher_model_disc_ready(m, i);
    return ready;
}

extern "C" int launcher_model_autofill_sibling_discs(LauncherModel* m) {
    if (m == nullptr || m->roster_count < 2) return 0;
    int anchor = 0;
    while (anchor < m->roster_count && launcher_model_disc_ready(m, anchor) == 0) ++anchor;
    if (anchor == m->roster_count) return 0;
    char anchor_path[512];
    copy_str(anchor_path, sizeof anchor_path, launcher_model_disc_path(m, anchor));
    const int anchor_number = launcher_model_disc_number(m, anchor);
    int filled = 0;
    for (int i = 0; i < m->roster_count; ++i) {
        const int number = launcher_model_disc_number(m, i);
        if (i == anchor || number == anchor_number || launcher_model_disc_ready(m, i) != 0) continue;
        bool found = false;
        for (const char* word : {"disc", "cd"}) {
            for (const bool spaced : {true, false}) {
                char candidate[512];
                if (found || !swap_disc_number(anchor_path, word, spaced, anchor_number, number, candidate) ||
                    !launcher_path_opens(candidate)) {
                    continue;
                }
                launcher_model_set_disc_path(m, i, candidate);
                found = true;
            }
        }
        filled += found ? 1 : 0;
    }
    return filled;
}

void launcher_disc_roster_bind(LauncherModel* m) {
    if (m == nullptr || m->roster_count < 1) return;
    if (m->boot_disc_index < 0 || m->boot_disc_index >= m->roster_count) m->boot_disc_index = 0;
    int pick = -1;
    if (m->image_path[0] != '\0') {
        for (int i = 0; i < m->roster_count && pick < 0; ++i) {
            if (same_path(m->image_path, launcher_model_disc_path(m, i))) pick = i;
        }
        if (pick < 0) {
            char image_stem[128];
            stem_of(m->image_path, image_stem);
            int matches = 0;
            for (int i = 0; i < m->roster_count; ++i) {
                char entry_stem[128];
                stem_of(launcher_model_disc_path(m, i), entry_stem);
                if (std::strcmp(image_stem, entry_stem) != 0) continue;
                pick = i;
                ++matches;
            }
            if (matches != 1) pick = -1;
        }
        if (pick < 0) {
            copy_str(m->disc_user_path[m->boot_disc_index], sizeof m->disc_user_path[0], m->image_path);
        }
    }
    if (pick >= 0) m->boot_disc_index = pick;
    m->settings.boot_disc_number = launcher_model_disc_number(m, m->boot_disc_index);
}

extern "C" int launcher_model_disc_serial_ok(const LauncherModel* m) {
    if (m == nullptr) return 0;
    // The volume was read and named a serial that is not another disc's.
    const ZorvLauncherCDiscVerify& d = m->disc;
    return d.serial_found != 0 && d.serial[0] != '\0' && d.serial_verdict != 2 ? 1 : 0;
}

extern "C" int launcher_model_disc_serial_refused(const LauncherModel* m) {
    return m != nullptr && m->image_path[0] != '\0' && m->disc.verdict == 3 && m->disc.serial_verdict == 2 ? 1 : 0;
}

extern "C" char* launcher_model_disc_note(const LauncherModel* m, char* buffer, size_t size, int* show) {
    if (show != nullptr) *show = 0;
    if (buffer == nullptr || size == 0) return buffer;
    buffer[0] = '\0';
    if (m == nullptr || m->image_path[0] == '\0') return buffer;
    const ZorvLauncherCDiscVerify& d = m->disc;
    // No file there, and the disc check read no volume: the player learns which file is missing.
    if (m->image_missing && d.serial_found == 0) {
        if (show != nullptr) *show = 1;
        std::snprintf(buffer, size, "Disc image not found: %s", m->image_path);
        return buffer;
    }
    const bool serial = d.serial[0] != '\0';
    const bool expected = d.expected_serials[0] != '\0';
    if (d.serial_verdict == 2 && (serial || expected)) {
        if (show != nullptr) *show = 1;
        if (serial && expected) {
            std::snprintf(buffer, size, "This disc is %s. This build needs %s.", d.serial, d.expected_serials);
        } else if (serial) {
            std::snprintf(buffer, size, "This disc is %s. This build is made for another disc.", d.serial);
        } else {
            std::snprintf(buffer, size, "No serial was found on this disc. This build needs %s.", d.expected_serials);
        }
        return buffer;
    }
    // A refused disc says why.
    if (d.verdict == 3 && d.message[0] != '\0') {
        if (show != nullptr) *show = 1;
        copy_str(buffer, size, d.message);
        return buffer;
    }
    const bool netplay = m->game != nullptr && m->game->netplay_enabled != 0 && m->game->netplay != nullptr;
    if (netplay && d.message[0] != '\0' && d.tracks_ok == 0) copy_str(buffer, size, d.message);
    return buffer;
}

extern "C" int launcher_model_disc_note_reveal(LauncherModel* m) {
    if (m == nullptr) return 0;
    char note[sizeof m->disc_note_seen];
    int show = 0;
    launcher_model_disc_note(m, note, sizeof note, &show);
    if (note[0] == '\0') {
        m->disc_note_seen[0] = '\0';
        m->disc_note_reveal = 0;
        return 0;
    }
    if (std::strcmp(note, m->disc_note_seen) != 0) {
        copy_str(m->disc_note_seen, sizeof m->disc_note_seen, note);
        m->disc_note_reveal = 2;
    }
    if (m->disc_note_reveal <= 0) return 0;
    --m->disc_note_reveal;
    return 1;
}
