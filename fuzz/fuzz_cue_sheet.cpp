// Fuzz target: cue sheets, parsed, resolved and laid out over a small raw bin beside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/cdrom/cue_sheet.h"
#include "devices/cdrom/disc_path.h"
#include "devices/cdrom/iso_reader.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bin the seeds name: 40 raw sectors, each starting with the sync pattern.
    static const bool bin_written = [] {
        std::vector<uint8_t> bin(40 * 2352, 0x5A);
        for (size_t off = 0; off < bin.size(); off += 2352) {
            for (size_t i = 0; i < sizeof PS1::cd_sync_pattern; ++i) bin[off + i] = PS1::cd_sync_pattern[i];
        }
        fuzz_files::write("a.bin", bin.data(), bin.size());
        return true;
    }();
    (void)bin_written;
    const std::string cue = fuzz_files::write("a.cue", data, size);
    PSXZorvV4::CueSheet sheet = PSXZorvV4::parse_cue_sheet(cue);
    sheet.usable();
    sheet.data_file_index();
    PSXZorvV4::resolve_disc_path(cue);
    bool raw = false;
    PS1::ISOReader::FirstFileIsRaw(cue, &raw);
    PS1::ISOReader reader;
    if (reader.Open(cue)) {
        uint8_t sector[2352], q[12];
        bool valid = false;
        const uint32_t count = reader.GetSectorCount();
        for (uint32_t lba : {0u, 16u, count / 2, count - 1, count}) {
            reader.ReadSector(lba, sector);
            reader.ReadRawSector(lba, sector);
            reader.ReadSubChannelQ(lba, q, &valid);
        }
        for (int32_t t = 0; t <= int32_t(reader.TrackCount()) + 1; ++t) reader.TrackStartLBA(t);
    }
    return 0;
}
