// Boot executable from a disc image: the hint's names first, then the file SYSTEM.CNF names.
#include "devices/cdrom/boot_image.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "devices/cdrom/iso_reader.h"

namespace {

constexpr uint64_t kMaxBootFileSize = 8u * 1024 * 1024 + 2048;

std::string last_component(const std::string& text) {
    size_t sep = text.find_last_of("/\\");
    return sep == std::string::npos ? text : text.substr(sep + 1);
}

// "folder/file" from the last two components of the hint, or empty when there are not two.
std::string last_two_components(const std::string& hint) {
    size_t last = hint.find_last_of("/\\");
    if (last == std::string::npos || last == 0) return {};
    size_t before = hint.find_last_of("/\\", last - 1);
    size_t folder_start = before == std::string::npos ? 0 : before + 1;
    if (folder_start >= last) return {};
    return hint.substr(folder_start, last - folder_start) + "/" + hint.substr(last + 1);
}

// The name after the first "cdrom:" in SYSTEM.CNF, with "/" separators, or empty.
std::string boot_name_from_system_cnf(const char* text, size_t length) {
    std::string lower(text, length);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = lower.find("cdrom:");
    if (at == std::string::npos) return {};
    size_t i = at + 6;
    while (i < length && (text[i] == '/' || text[i] == '\\')) ++i;
    std::string name;
    for (; i < length && name.size() <= 64; ++i) {
        char c = text[i];
        if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
        name.push_back(c == '\\' ? '/' : c);
    }
    return name;
}

}  // namespace

namespace {

// Finds the boot file (the hint's names first, then SYSTEM.CNF's) on an opened disc; its entry
// and the name it was found under. False when none is a file.
bool find_boot_file(PS1::ISOReader& reader, const std::string& hint, PS1::ISOFileEntry* entry, std::string* name) {
    std::vector<std::string> candidates;
    if (!hint.empty()) {
        candidates.push_back(last_component(hint));
        candidates.push_back(last_two_components(hint));
    }
    char cnf[2048] = {};
    uint64_t cnf_length = reader.ReadFile("SYSTEM.CNF", reinterpret_cast<uint8_t*>(cnf), 2047);
    if (cnf_length > 0) {
        std::string boot = boot_name_from_system_cnf(cnf, cnf_length);
        if (!boot.empty()) {
            candidates.push_back(boot);
            if (boot.find('/') != std::string::npos) candidates.push_back(last_component(boot));
        }
    }
    for (const std::string& candidate : candidates) {
        if (!candidate.empty() && reader.FindFile(candidate, *entry) && !entry->is_dir) {
            *name = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace

uint8_t* psx_read_disc_boot_image(const std::string& hint, const std::string& image_path, uint32_t* size,
                                  std::string* name) {
    if (image_path.empty() || size == nullptr || name == nullptr) return nullptr;
    PS1::ISOReader reader;
    if (!reader.Open(image_path)) return nullptr;

    PS1::ISOFileEntry entry;
    std::string chosen;
    if (!find_boot_file(reader, hint, &entry, &chosen) || entry.size <= 2048) return nullptr;
    // A boot file larger than main RAM (with its header) cannot be loaded; its recorded size is
    // refused before anything is allocated for it.
    if (entry.size > kMaxBootFileSize) return nullptr;

    // Reads stop at the end of the disc, so a recorded size beyond it is never allocated.
    uint32_t sectors = reader.GetSectorCount();
    uint64_t readable = entry.lba < sectors ? uint64_t(sectors - entry.lba) * 2048 : 0;
    uint64_t wanted = std::min<uint64_t>(entry.size, readable);
    if (wanted < 2049) return nullptr;
    std::unique_ptr<uint8_t, decltype(&std::free)> file(static_cast<uint8_t*>(std::malloc(wanted)), &std::free);
    if (!file) return nullptr;
    uint64_t got = reader.ReadFile(chosen, file.get(), wanted);
    if (got < 2049) return nullptr;
    uint8_t* image = static_cast<uint8_t*>(std::malloc(got - 2048));
    if (image == nullptr) return nullptr;
    std::memcpy(image, file.get() + 2048, got - 2048);
    *size = static_cast<uint32_t>(got - 2048);
    *name = chosen;
    return image;
}

uint32_t psx_read_disc_boot_entry(const std::string& image_path) {
    if (image_path.empty()) return 0;
    PS1::ISOReader reader;
    if (!reader.Open(image_path)) return 0;
    PS1::ISOFileEntry entry;
    std::string name;
    uint8_t header[2048];
    if (!find_boot_file(reader, "", &entry, &name) || entry.size <= sizeof header ||
        reader.ReadFile(name, header, sizeof header) != sizeof header || std::memcmp(header, "PS-X EXE", 8) != 0) {
        return 0;
    }
    // The header's initial PC, little-endian at 0x10.
    return uint32_t(header[0x10]) | uint32_t(header[0x11]) << 8 | uint32_t(header[0x12]) << 16 |
           uint32_t(header[0x13]) << 24;
}
