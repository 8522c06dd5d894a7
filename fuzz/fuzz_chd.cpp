// Fuzz target: CHD images through the CHD library and the disc-image reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/cdrom/iso_reader.h"
#include "devices/chd/chd.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzz_files::write("input.chd", data, size);
    chd_file* chd = nullptr;
    if (chd_open(file.c_str(), CHD_OPEN_READ, nullptr, &chd) == CHDERR_NONE) {
        const chd_header* header = chd_get_header(chd);
        char text[256];
        uint32_t length = 0;
        for (uint32_t i = 0; i < 8; ++i) chd_get_metadata(chd, 0, i, text, sizeof text, &length, nullptr, nullptr);
        std::vector<uint8_t> hunk(header->hunkbytes);
        for (uint32_t n = 0; n < header->totalhunks && n < 16; ++n) chd_read(chd, n, hunk.data());
        chd_close(chd);
    }
    PS1::ISOReader reader;
    if (reader.Open(file)) {
        uint8_t sector[2352];
        for (uint32_t lba = 0; lba < reader.GetSectorCount() && lba < 32; ++lba) {
            reader.ReadSector(lba, sector);
            reader.ReadRawSector(lba, sector);
        }
        reader.ListFiles("");
    }
    return 0;
}
