// Cue-sheet parser: line based and tolerant; keywords in any letter case.
#include "devices/cdrom/cue_sheet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "devices/cdrom/disc_path.h"
#include "runtime/bounded_file.h"

namespace fs = std::filesystem;

namespace PSXZorvV4 {

namespace {

std::string to_upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool equals_ci(const std::string& a, const std::string& b) {
    return a.size() == b.size() && to_upper(a) == to_upper(b);
}

bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The first white-space-separated word of `text` at or after `pos`; `pos` moves past it.
std::string next_word(const std::string& text, size_t& pos) {
    while (pos < text.size() && is_space(text[pos])) ++pos;
    size_t start = pos;
    while (pos < text.size() && !is_space(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

// Values are not range-checked; a sum beyond 32 bits is clamped instead of overflowing.
int32_t frames_of(int minutes, int seconds, int frames) {
    int64_t total = int64_t(minutes) * 4500 + int64_t(seconds) * 75 + frames;
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

int32_t sector_size_of(const std::string& type, bool audio) {
    if (audio) return 2352;
    size_t slash = type.find('/');
    if (slash == std::string::npos) return 0;
    int size = std::atoi(type.c_str() + slash + 1);
    return (size == 2048 || size == 2336 || size == 2352) ? size : 0;
}

bool is_file_not_directory(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

}  // namespace

bool CueSheet::usable() const {
    if (!readable || files.empty()) return false;
    for (const CueFileRef& file : files) {
        if (!file.binary || !file.exists) return false;
    }
    return true;
}

bool CueSheet::has_non_binary_file() const {
    for (const CueFileRef& file : files) {
        if (!file.binary) return true;
    }
    return false;
}

uint64_t CueSheet::data_file_index() const {
    for (const CueTrackRef& track : tracks) {
        if (!track.audio && track.file_index < files.size()) return track.file_index;
    }
    return 0;
}

std::string resolve_cue_relative_file(const std::string& base, const std::string& name) {
    std::string slashed = name;
    for (char& c : slashed) {
        if (c == '\\') c = '/';
    }
    fs::path wanted(slashed);
    fs::path path = wanted.is_absolute() ? wanted : fs::path(base) / wanted;
    std::error_code ec;
    if (fs::exists(path, ec)) return path.string();

    fs::path parent = path.parent_path();
    std::string file_name = path.filename().string();
    if (fs::is_directory(parent, ec)) {
        for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
            if (equals_ci(it->path().filename().string(), file_name)) return it->path().string();
        }
    }
    return path.string();
}

CueSheet parse_cue_sheet(const std::string& path) {
    CueSheet sheet;
    if (is_special_file(path)) return sheet;
    // Read whole within its cap: a line-by-line read of a huge file would hold all of it at once.
    std::string text;
    std::string reason;
    if (!bounded_file_read_text(path, kCueSheetMaxBytes, &text, &reason)) {
        // A missing sheet needs no reason beyond that it cannot be read.
        if (errno != ENOENT && errno != ENOTDIR) sheet.unreadable_reason = reason;
        return sheet;
    }
    std::istringstream in(text);
    text.clear();
    sheet.readable = true;
    std::string base = fs::path(path).parent_path().string();

    int current_track = -1;
    int last_completed = -1;
    int32_t pending_pregap = 0;
    bool has_pending_index0 = false;
    int32_t pending_index0 = 0;
    bool current_audio = false;
    int32_t current_sector_size = 0;

    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string upper = to_upper(line);

        size_t pos = 0;
        if (next_word(upper, pos) == "FILE") {
            current_track = -1;
            last_completed = -1;
            pending_pregap = 0;
            has_pending_index0 = false;

            std::string name;
            std::string type;
            size_t quote = line.find('"', pos);
            if (quote != std::string::npos) {
                size_t close = line.find('"', quote + 1);
                if (close == std::string::npos || close == quote + 1) continue;
                name = line.substr(quote + 1, close - quote - 1);
                size_t after = close + 1;
                type = next_word(line, after);
            } else {
                name = next_word(line, pos);
                if (name.empty()) continue;
                type = next_word(line, pos);
            }
            CueFileRef file;
            file.name = name;
            file.path = resolve_cue_relative_file(base, name);
            file.binary = equals_ci(type, "BINARY");
            file.exists = is_file_not_directory(file.path);
            sheet.files.push_back(std::move(file));
            continue;
        }

        int a = 0, b = 0, c = 0, d = 0;
        char type[32] = {};
        if (std::sscanf(upper.c_str(), " TRACK %d %31s", &a, type) == 2) {
            current_track = a;
            current_audio = std::string(type).find("AUDIO") != std::string::npos;
            current_sector_size = sector_size_of(type, current_audio);
            last_completed = -1;
            pending_pregap = 0;
            has_pending_index0 = false;
        } else if (std::sscanf(upper.c_str(), " PREGAP %d:%d:%d", &a, &b, &c) == 3) {
            if (current_track > 0) pending_pregap = frames_of(a, b, c);
        } else if (std::sscanf(upper.c_str(), " POSTGAP %d:%d:%d", &a, &b, &c) == 3) {
            if (last_completed != -1 && !sheet.tracks.empty() && sheet.tracks.back().number == last_completed) {
                sheet.tracks.back().postgap = frames_of(a, b, c);
            }
        } else if (std::sscanf(upper.c_str(), " INDEX %d %d:%d:%d", &a, &b, &c, &d) == 4) {
            if (current_track <= 0 || sheet.files.empty()) continue;
            if (a == 0) {
                has_pending_index0 = true;
                pending_index0 = frames_of(b, c, d);
            } else if (a == 1) {
                CueTrackRef track;
                track.number = current_track;
                track.audio = current_audio;
                track.file_index = sheet.files.size() - 1;
                track.index1 = frames_of(b, c, d);
                track.index0 = has_pending_index0 ? pending_index0 : 0;
                track.has_index0 = has_pending_index0;
                track.pregap = pending_pregap;
                track.sector_size = current_sector_size;
                sheet.tracks.push_back(track);
                last_completed = current_track;
                current_track = -1;
            }
        }
    }
    return sheet;
}

}  // namespace PSXZorvV4
