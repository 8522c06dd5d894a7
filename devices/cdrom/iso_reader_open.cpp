// Disc-image reader: opening cue sheets and single images, sector layout, volume descriptor.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "devices/cdrom/disc_path.h"
#include "devices/cdrom/iso_reader.h"

namespace fs = std::filesystem;

namespace PS1 {

namespace {

// The sector size the cue tracks of one file agree on: 0 when none is given, -1 when two differ.
int32_t sector_size_hint(const std::vector<PSXZorvV4::CueTrackRef>& cue_tracks, uint64_t file_index) {
    int32_t hint = 0;
    for (const PSXZorvV4::CueTrackRef& track : cue_tracks) {
        if (track.file_index != file_index || track.sector_size == 0) continue;
        if (hint == 0) {
            hint = track.sector_size;
        } else if (hint != track.sector_size) {
            return -1;
        }
    }
    return hint;
}

// Raw or cooked for one file: false when the file cannot be mounted (tracks that disagree, or 2336-byte
// sectors). Without a hint a file is raw exactly when it starts with the sync pattern.
bool stored_file_is_raw(std::FILE* stream, uint64_t size, uint32_t hint, bool* raw) {
    if (raw == nullptr || hint == 0xFFFFFFFFu || hint == 2336) return false;
    if (hint == 0) {
        std::clearerr(stream);
        uint8_t head[12];
        size_t got = fseeko(stream, 0, SEEK_SET) == 0 ? std::fread(head, 1, sizeof head, stream) : 0;
        *raw = got == sizeof head ? std::memcmp(head, cd_sync_pattern, sizeof head) == 0 : size % 2352 == 0;
        std::clearerr(stream);
        return true;
    }
    *raw = hint == 2352;
    return true;
}

// Opens one image file read-only; the size is 0 when it cannot be taken. Directories, pipes and
// devices are not images.
// With `buffer`, the stream reads through it: many sectors, so sequential reads rarely call the system.
std::FILE* open_image_file(const std::string& path, uint64_t* size, std::unique_ptr<char[]>* buffer) {
    *size = 0;
    std::error_code ec;
    if (fs::is_directory(path, ec) || PSXZorvV4::is_special_file(path)) return nullptr;
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) return nullptr;
    if (buffer != nullptr) {
        constexpr size_t kStreamBuffer = 64 * 1024;
        if (*buffer == nullptr) *buffer = std::make_unique_for_overwrite<char[]>(kStreamBuffer);  // stdio fills it
        std::setvbuf(stream, buffer->get(), _IOFBF, kStreamBuffer);
    }
    struct stat info;
    if (fstat(fileno(stream), &info) == 0 && info.st_size > 0) *size = static_cast<uint64_t>(info.st_size);
    return stream;
}

}  // namespace

ISOReader::~ISOReader() {
    Close();
}

void ISOReader::Close() {
    segments.clear();
    chd.reset();
    spans.clear();
    tracks.clear();
    total_sectors = 0;
    root_lba = 0;
    root_size = 0;
    volume_sectors = 0;
    volume_id.clear();
    bin_path.clear();
    is_open = false;
}

const std::string& ISOReader::OpenError() const { return open_error; }

bool ISOReader::Refuse(std::string reason) {
    Close();
    open_error = std::move(reason);
    return false;
}

bool ISOReader::Open(const std::string& path) {
    Close();
    open_error.clear();
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return Refuse("The disc image does not exist.");
    if (PSXZorvV4::path_has_extension_ci(path, ".chd")) return OpenCHD(path);
    if (PSXZorvV4::path_has_extension_ci(path, ".cue")) {
        PSXZorvV4::CueSheet sheet = PSXZorvV4::parse_cue_sheet(path);
        if (!sheet.readable) {
            if (sheet.unreadable_reason.empty()) return Refuse("The cue sheet cannot be read.");
            return Refuse("The cue sheet cannot be read: " + sheet.unreadable_reason + ".");
        }
        if (sheet.files.empty()) return Refuse("The cue sheet names no FILE.");
        if (sheet.has_non_binary_file()) return Refuse("The cue sheet names a FILE that is not BINARY.");
        std::vector<std::string> files;
        for (const PSXZorvV4::CueFileRef& file : sheet.files) files.push_back(file.path);
        return OpenFiles(files, sheet.tracks);
    }
    return OpenFiles({path}, {});
}

bool ISOReader::OpenFiles(const std::vector<std::string>& files,
                          const std::vector<PSXZorvV4::CueTrackRef>& cue_tracks) {
    for (const std::string& file : files) {
        BinSegment segment;
        segment.path = file;
        uint64_t size = 0;
        segment.stream.reset(open_image_file(file, &size, &segment.stream_buffer));
        bool raw = false;
        int32_t hint = sector_size_hint(cue_tracks, segments.size());
        if (!segment.stream) return Refuse("The image file " + file + " cannot be opened.");
        if (size < 1) return Refuse("The image file " + file + " is empty.");
        if (!stored_file_is_raw(segment.stream.get(), size, static_cast<uint32_t>(hint), &raw)) {
            return Refuse("The tracks of " + file + " have sector sizes that cannot be mounted (mixed, or 2336 bytes).");
        }
        segment.raw = raw;
        uint64_t count = size / (raw ? 2352 : 2048);
        if (count > 0xFFFFFFFFu) return Refuse("The image file " + file + " is larger than a disc can be.");
        segment.sector_count = static_cast<uint32_t>(count);
        segments.push_back(std::move(segment));
    }
    if (!LayOut(cue_tracks)) {
        return Refuse("The cue sheet's PREGAP and POSTGAP gaps, or its track positions, reach past what a CD "
                      "can hold.");
    }
    bin_path = segments.front().path;
    is_open = true;
    ParseVolumeDescriptor();
    return true;
}

// Lays the segments out back to back, with each file's tracks, stored pregaps (INDEX 00) and the
// PREGAP and POSTGAP sectors no file stores. False when the layout does not fit 32-bit LBAs or the
// gaps add up to more than a CD holds.
bool ISOReader::LayOut(const std::vector<PSXZorvV4::CueTrackRef>& cue_tracks) {
    int64_t lba = 0;
    int64_t gap_frames = 0;
    auto add_gap = [&](int64_t frames) {
        gap_frames += frames;
        return gap_frames <= cd_max_frames;
    };
    auto add_span = [&](int64_t start, int64_t count, int32_t segment, int64_t file_sector) {
        spans.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(count), segment,
                         static_cast<uint32_t>(file_sector)});
    };
    constexpr int64_t lba_limit = 0xFFFFFFFFll;

    for (size_t si = 0; si < segments.size(); ++si) {
        BinSegment& segment = segments[si];
        const int64_t sectors = segment.sector_count;
        segment.start_lba = static_cast<uint32_t>(lba);
        int64_t g = 0;
        for (size_t ti = 0; ti < cue_tracks.size(); ++ti) {
            const PSXZorvV4::CueTrackRef& t = cue_tracks[ti];
            if (t.file_index != si) continue;
            int64_t o = t.has_index0 ? t.index0 : t.index1;
            int64_t o_clamped = std::max(g, o);
            int64_t p = std::min(sectors, o_clamped);
            if (g < p) {
                add_span(lba, p - g, static_cast<int32_t>(si), g);
                lba += p - g;
            }
            int64_t u = lba;
            if (t.pregap > 0) {
                if (!add_gap(t.pregap)) return false;
                add_span(lba, t.pregap, -1, 0);
                u = lba + t.pregap;
            }
            int64_t start = u + (t.index1 >= p ? t.index1 - p : 0);
            if (start > lba_limit || u > lba_limit) return false;
            tracks.push_back({t.number, t.audio, static_cast<uint32_t>(start), static_cast<uint32_t>(lba)});
            if (t.postgap > 0) {
                int64_t e = sectors;
                for (size_t ni = ti + 1; ni < cue_tracks.size(); ++ni) {
                    if (cue_tracks[ni].file_index != si) continue;
                    int64_t next_start = cue_tracks[ni].has_index0 ? cue_tracks[ni].index0 : cue_tracks[ni].index1;
                    e = std::min(sectors, std::max(p, next_start));
                    break;
                }
                if (o_clamped < e) {
                    add_span(u, e - p, static_cast<int32_t>(si), p);
                    u += e - p;
                }
                if (!add_gap(t.postgap)) return false;
                add_span(u, t.postgap, -1, 0);
                u += t.postgap;
                g = e;
            } else {
                g = p;
            }
            lba = u;
            if (lba > lba_limit) return false;
        }
        if (g < sectors) {
            add_span(lba, sectors - g, static_cast<int32_t>(si), g);
            lba += sectors - g;
        }
        if (lba > lba_limit) return false;
    }
    total_sectors = static_cast<uint32_t>(lba);
    if (tracks.empty()) tracks.push_back({1, false, 0, 0});
    return true;
}

bool ISOReader::ParseVolumeDescriptor() {
    uint8_t sector[2048];
    volume_id.clear();
    root_lba = 0;
    root_size = 0;
    volume_sectors = 0;
    if (!ReadSector(16, sector) || sector[0] != 1 || std::memcmp(sector + 1, "CD001", 5) != 0) return false;
    for (int i = 40; i < 72; ++i) {
        if (sector[i] != 0x00 && sector[i] != 0x20) volume_id.push_back(static_cast<char>(sector[i]));
    }
    root_lba = Read733(sector + 158);
    root_size = Read733(sector + 166);
    volume_sectors = Read733(sector + 80);
    return true;
}

uint32_t ISOReader::GetVolumeSectorCount() const { return is_open ? volume_sectors : 0; }

bool ISOReader::FirstFileIsRaw(const std::string& path, bool* raw) {
    if (raw == nullptr) return false;
    std::string file = path;
    int32_t hint = 0;
    if (PSXZorvV4::path_has_extension_ci(path, ".cue")) {
        PSXZorvV4::CueSheet sheet = PSXZorvV4::parse_cue_sheet(path);
        if (!sheet.readable || sheet.files.empty()) return false;
        file = sheet.files.front().path;
        hint = sector_size_hint(sheet.tracks, 0);
    }
    uint64_t size = 0;
    std::unique_ptr<std::FILE, FileCloser> stream(open_image_file(file, &size, nullptr));
    if (!stream || size == 0) return false;
    return stored_file_is_raw(stream.get(), size, static_cast<uint32_t>(hint), raw);
}

}  // namespace PS1
