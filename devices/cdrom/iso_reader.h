// Disc-image reader: CHD images, cue sheets with bin files and single raw or cooked images as one
// sector space addressed by absolute LBA, with tracks, subchannel Q and ISO9660 file access.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/cdrom/cue_sheet.h"

struct chd_file;

namespace PS1 {

// The 12 bytes that open every raw data sector.
inline constexpr uint8_t cd_sync_pattern[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Every frame an MSF address can name (00:00:00 to 99:59:74): what a CD can hold. Sectors that no
// image file stores (pregaps and postgaps) never add up to more than this.
inline constexpr uint32_t cd_max_frames = 100 * 60 * 75;

enum class CHDTrackMode : uint32_t {
    MODE1 = 0,
    MODE1_RAW = 1,
    MODE2 = 2,
    MODE2_FORM1 = 3,
    MODE2_FORM2 = 4,
    MODE2_FORM_MIX = 5,
    MODE2_RAW = 6,
    AUDIO = 7,
};

struct TrackInfo {
    int32_t number = 0;
    bool audio = false;
    uint32_t start_lba = 0;   // INDEX 01
    uint32_t pregap_lba = 0;  // where the pregap begins; start_lba when there is none
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct BinSegment {
    std::string path;
    std::unique_ptr<char[]> stream_buffer;  // declared before the stream, so the stream is closed first
    std::unique_ptr<std::FILE, FileCloser> stream;
    uint32_t start_lba = 0;
    uint32_t sector_count = 0;  // whole sectors only; a trailing partial sector is ignored
    bool raw = false;           // 2352-byte sectors, else 2048
    uint64_t position = UINT64_MAX;  // where the stream stands after the last read; unknown when all ones
};

struct BinSpan {
    uint32_t start_lba = 0;
    uint32_t count = 0;
    int32_t segment = -1;  // -1: a gap that reads as zeros
    uint32_t file_sector = 0;
};

struct CHDSpan {
    uint32_t start_lba = 0;
    uint32_t frames = 0;
    uint64_t first_frame = 0;
    CHDTrackMode mode = CHDTrackMode::MODE1;
    bool has_data = false;  // false: a pregap the CHD does not store
};

struct CHDState {
    chd_file* chd = nullptr;
    uint32_t hunk_bytes = 0;
    uint32_t frames_per_hunk = 0;
    int32_t cached_hunk = -1;
    uint32_t total_frames = 0;
    std::vector<uint8_t> hunk_buffer;
    std::vector<CHDSpan> spans;

    CHDState() = default;
    CHDState(const CHDState&) = delete;
    CHDState& operator=(const CHDState&) = delete;
    ~CHDState();  // closes the CHD handle
};

// The raw sector at `lba` of a CHD image, its audio samples little-endian; reports the track mode
// (also for a pregap the CHD does not store) when `mode` is not null. A track made from a cooked
// image gets the raw sector its mode stands for, rebuilt around the stored bytes.
bool read_chd_raw(CHDState& state, uint32_t lba, uint8_t* buffer, CHDTrackMode* mode);
// The 2048 user-data bytes at `lba` of a CHD image, from where the track's mode stores them.
bool read_chd_user_data(CHDState& state, uint32_t lba, uint8_t* buffer);

struct ISOFileEntry {
    std::string name;  // identifier without its ";" version suffix
    uint32_t lba = 0;
    uint32_t size = 0;
    bool is_dir = false;
};

class ISOReader {
public:
    ISOReader() = default;
    ISOReader(const ISOReader&) = delete;
    ISOReader& operator=(const ISOReader&) = delete;
    ~ISOReader();

    // Opening and layout.
    bool Open(const std::string& path);  // closes first; false leaves the reader closed
    // After a failed Open: one sentence that says what is wrong with the image; empty otherwise.
    const std::string& OpenError() const;
    void Close();
    bool ParseVolumeDescriptor();
    // Whether the first image file behind `path` stores raw sectors, without opening a reader.
    static bool FirstFileIsRaw(const std::string& path, bool* raw);

    // Sectors and tracks.
    bool ReadSector(uint32_t lba, uint8_t* buffer);     // 2048 user-data bytes
    bool ReadRawSector(uint32_t lba, uint8_t* buffer);  // 2352 bytes; fails on cooked images
    std::optional<BinSpan> SpanForLBA(uint32_t lba) const;
    uint32_t TrackCount() const;
    uint32_t TrackStartLBA(int32_t track) const;
    uint32_t TrackPregapLBA(int32_t track) const;
    bool TrackIsAudio(int32_t track) const;
    uint32_t GetSectorCount() const;  // also the LBA of the lead-out
    std::string GetVolumeID() const;
    // The ISO9660 volume's size in sectors as its descriptor states it; 0 without a volume.
    uint32_t GetVolumeSectorCount() const;
    std::string GetBinPath() const;
    bool IsOpen() const;

    // Subchannel Q, synthesised from the track table.
    bool ReadSubChannelQ(uint32_t lba, uint8_t* q, bool* valid) const;
    bool ReadSourceSubChannelQ(uint32_t lba, uint8_t* q, bool* valid) const;

    // ISO9660 files in the root and its immediate subdirectories.
    std::pair<uint32_t, uint32_t> GetRootDirectory() const;
    static uint32_t Read733(const uint8_t* field);
    static bool ParseDirectoryRecord(const uint8_t* record, ISOFileEntry& entry);
    std::vector<ISOFileEntry> ListFilesByLBA(uint32_t lba, uint32_t size);
    std::vector<ISOFileEntry> ListFiles(const std::string& path);
    bool FindFile(const std::string& path, ISOFileEntry& entry);
    uint64_t ReadFile(const std::string& path, uint8_t* buffer, uint64_t capacity);
    uint32_t GetFileSize(const std::string& path);

private:
    bool OpenCHD(const std::string& path);
    bool Refuse(std::string reason);  // closes, keeps the reason for OpenError; false
    bool OpenFiles(const std::vector<std::string>& files, const std::vector<PSXZorvV4::CueTrackRef>& cue_tracks);
    bool LayOut(const std::vector<PSXZorvV4::CueTrackRef>& cue_tracks);
    const TrackInfo* FindTrack(int32_t number) const;
    const BinSpan* FindSpan(uint32_t lba) const;

    bool is_open = false;
    std::string open_error;
    std::string volume_id;
    std::string bin_path;
    uint32_t root_lba = 0;
    uint32_t root_size = 0;
    uint32_t volume_sectors = 0;
    std::vector<TrackInfo> tracks;
    std::vector<BinSegment> segments;
    std::vector<BinSpan> spans;
    uint32_t total_sectors = 0;
    std::unique_ptr<CHDState> chd;
};

}  // namespace PS1
