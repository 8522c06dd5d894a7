// Disc-image reader: ISO9660 directory listings and file reads in the root and one level below.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "devices/cdrom/iso_reader.h"

namespace PS1 {

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::pair<uint32_t, uint32_t> ISOReader::GetRootDirectory() const {
    return {root_lba, root_size};
}

uint32_t ISOReader::Read733(const uint8_t* field) {
    return uint32_t(field[0]) | uint32_t(field[1]) << 8 | uint32_t(field[2]) << 16 | uint32_t(field[3]) << 24;
}

bool ISOReader::ParseDirectoryRecord(const uint8_t* record, ISOFileEntry& entry) {
    // The length comes first: a record of 32 bytes or fewer may end where its buffer ends.
    uint8_t length = record[0];
    if (length <= 32) return false;
    uint8_t id_length = record[32];
    // The identifier must lie inside its record: a crafted length never reads past it.
    if (id_length == 0 || 33u + id_length > length) return false;
    const char* id = reinterpret_cast<const char*>(record + 33);
    if (id_length == 1 && id[0] == 0x00) {
        entry.name = ".";
    } else if (id_length == 1 && id[0] == 0x01) {
        entry.name = "..";
    } else {
        std::string name(id, id_length);
        entry.name = name.substr(0, name.find(';'));
    }
    entry.lba = Read733(record + 2);
    entry.size = Read733(record + 10);
    entry.is_dir = (record[25] & 0x02) != 0;
    return true;
}

std::vector<ISOFileEntry> ISOReader::ListFilesByLBA(uint32_t lba, uint32_t size) {
    std::vector<ISOFileEntry> entries;
    if (size == 0 || lba == 0 || !is_open) return entries;
    uint64_t sectors = (uint64_t(size) + 2047) / 2048;
    // A directory that runs past the disc could never be read; refuse it before reading any of it.
    if (lba + sectors > GetSectorCount()) return entries;
    // Sectors are read as the walk reaches them, so a huge recorded size costs only what the walk
    // visits: an empty sector start ends it.
    std::vector<uint8_t> buffer;
    auto load_until = [&](uint64_t end) {
        while (buffer.size() < end) {
            uint64_t next = buffer.size() / 2048;
            buffer.resize(buffer.size() + 2048);
            if (!ReadSector(lba + uint32_t(next), buffer.data() + next * 2048)) return false;
        }
        return true;
    };
    const uint64_t limit = sectors * 2048;
    uint64_t offset = 0;
    while (offset < size) {
        if (!load_until(offset + 1)) return {};
        uint8_t length = buffer[offset];
        if (length == 0) {
            if (offset % 2048 == 0) break;
            offset = (offset / 2048 + 1) * 2048;
            continue;
        }
        uint64_t record = offset;
        offset += length;
        if (offset > limit) break;
        if (!load_until(offset)) return {};
        ISOFileEntry entry;
        if (!ParseDirectoryRecord(buffer.data() + record, entry) || entry.name == "." || entry.name == "..") continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<ISOFileEntry> ISOReader::ListFiles(const std::string& path) {
    if (!is_open) return {};
    if (path.empty()) return ListFilesByLBA(root_lba, root_size);
    std::string wanted = upper(path);
    for (const ISOFileEntry& entry : ListFilesByLBA(root_lba, root_size)) {
        if (entry.is_dir && upper(entry.name) == wanted) {
            return ListFilesByLBA(entry.lba, entry.size == 0 ? 2048 : entry.size);
        }
    }
    return {};
}

bool ISOReader::FindFile(const std::string& path, ISOFileEntry& entry) {
    if (!is_open) return false;
    size_t separator = path.find('/');
    if (separator == std::string::npos) separator = path.find('\\');
    std::vector<ISOFileEntry> listing;
    std::string name;
    if (separator == std::string::npos) {
        listing = ListFiles("");
        name = path;
    } else {
        listing = ListFiles(path.substr(0, separator));
        name = path.substr(separator + 1);
    }
    std::string wanted = upper(name);
    for (const ISOFileEntry& candidate : listing) {
        if (upper(candidate.name) == wanted) {
            entry = candidate;
            return true;
        }
    }
    return false;
}

uint64_t ISOReader::ReadFile(const std::string& path, uint8_t* buffer, uint64_t capacity) {
    ISOFileEntry entry;
    if (buffer == nullptr || !FindFile(path, entry)) return 0;
    uint64_t total = std::min<uint64_t>(entry.size, capacity);
    uint64_t copied = 0;
    uint8_t sector[2048];
    for (uint32_t lba = entry.lba; copied < total; ++lba) {
        if (!ReadSector(lba, sector)) break;
        uint64_t chunk = std::min<uint64_t>(2048, total - copied);
        std::memcpy(buffer + copied, sector, chunk);
        copied += chunk;
    }
    return copied;
}

uint32_t ISOReader::GetFileSize(const std::string& path) {
    ISOFileEntry entry;
    return FindFile(path, entry) ? entry.size : 0;
}

}  // namespace PS1
