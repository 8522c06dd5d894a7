// The disc roster of a multi-disc set: placing an image in it, serial keys, the expected serial,
// the wrong-disc sentence and region labels.
#include "config/disc_and_bios/disc_roster.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "config/disc_and_bios/disc_roster_run.h"
#include "devices/cdrom/disc_identity.h"

namespace fs = std::filesystem;

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

namespace PSXZorvV4 {

std::string disc_roster_key(const std::string& path) {
    fs::path p(path);
    std::error_code ec;
    const fs::path absolute = fs::absolute(p, ec);
    if (!ec) p = absolute;
    p = p.lexically_normal();
    p.replace_extension();
    return p.string();
}

int disc_roster_index(const std::vector<std::string>& paths, const std::string& path) {
    if (path.empty()) return -1;
    const std::string key = disc_roster_key(path);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (disc_roster_key(paths[i]) == key) return static_cast<int>(i);
    }
    const std::string stem = upper(fs::path(path).stem().string());
    int found = -1;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (upper(fs::path(paths[i]).stem().string()) != stem) continue;
        if (found >= 0) return -1;
        found = static_cast<int>(i);
    }
    return found;
}

std::vector<std::string> disc_roster_program_subset(const std::vector<std::string>& roster,
                                                     const std::vector<int>& subset) {
    if (subset.empty()) return roster;
    std::vector<std::string> booted;
    for (const int n : subset) {
        if (n >= 1 && size_t(n) <= roster.size()) booted.push_back(roster[size_t(n) - 1]);
    }
    return booted;
}

std::string disc_roster_serial_key(const std::string& serial) {
    std::string kept;
    for (char c : serial) {
        if (std::isalnum(static_cast<unsigned char>(c))) kept.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    if (kept.size() < 5) return upper(serial);
    const size_t prefix = is_alpha(kept[4]) ? 5 : 4;
    if (kept.size() < prefix + 5) return upper(serial);
    for (size_t i = 0; i < prefix; ++i) {
        if (!is_alpha(kept[i])) return upper(serial);
    }
    for (size_t i = prefix; i < prefix + 5; ++i) {
        if (!is_digit(kept[i])) return upper(serial);
    }
    return kept.substr(0, 4) + "-" + kept.substr(prefix, 5);
}

std::string disc_roster_serial_list(const std::vector<std::string>& serials) {
    std::string out;
    for (const std::string& serial : serials) {
        if (serial.empty()) continue;
        const std::string key = disc_roster_serial_key(serial);
        if (!out.empty()) out += ", ";
        out += key.size() == 10 && key[4] == '-' ? key : serial;
    }
    return out;
}

int disc_roster_judge_serial(const std::vector<std::string>& serials, size_t disc_count, const std::string& serial) {
    if (serials.empty() || serials.size() < disc_count) return 0;
    for (const std::string& entry : serials) {
        if (entry.empty()) return 0;
    }
    if (serial.empty()) return 2;
    const std::string key = disc_roster_serial_key(serial);
    for (const std::string& entry : serials) {
        if (disc_roster_serial_key(entry) == key) return 1;
    }
    return 2;
}

std::string disc_roster_expected_serial(const std::vector<std::string>& paths, const std::vector<std::string>& serials,
                                        const std::vector<int>& booted, const std::string& path,
                                        const std::string& build_serial) {
    const int position = disc_roster_index(paths, path);
    if (!serials.empty() && !booted.empty() && position >= 0 &&
        std::find(booted.begin(), booted.end(), position + 1) == booted.end()) {
        return build_serial;
    }
    if (serials.empty()) return build_serial;
    if (position >= 0 && static_cast<size_t>(position) < serials.size()) return serials[static_cast<size_t>(position)];
    return {};
}

std::string disc_roster_wrong_disc_sentence(const std::string& found, const std::string& expected) {
    if (!found.empty() && !expected.empty()) return "This disc is " + found + ". This build needs " + expected + ".";
    if (!found.empty()) return "This disc is " + found + ". This build is made for another disc.";
    if (!expected.empty()) return "No serial was found on this disc. This build needs " + expected + ".";
    return {};
}

}  // namespace PSXZorvV4

std::string serial_for_list_judgement(const std::string& path, const PSXZorvV4::DiscIdentity& identity) {
    const DiscRosterRun& roster = front_end_disc_roster();
    if (identity.boot_serial.empty() && !identity.expected_serial_given && identity.opened && identity.iso_found &&
        !roster.serials.empty() && PSXZorvV4::disc_roster_index(roster.paths, path) < 0) {
        for (const std::string& serial : roster.serials) {
            if (serial.empty()) continue;
            if (PSXZorvV4::identify_disc(path, serial, 0, false, false).serial_matched) return upper(serial);
        }
        return {};
    }
    return identity.boot_serial;
}

std::string region_label_from_serial(const std::string& serial) {
    if (serial.size() < 3) return {};
    const std::string s = upper(serial);
    const std::string four = s.substr(0, 4);
    if (four == "SCUS" || four == "SLUS" || s.compare(0, 3, "LSP") == 0) return "(USA)";
    if (four == "SCES" || four == "SLES") return "(Europe)";
    if (four == "SCPS" || four == "SLPS" || four == "SLPM") return "(Japan)";
    return {};
}
