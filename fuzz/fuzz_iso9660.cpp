// Fuzz target: ISO9660 volumes. The input is the image from LBA 16 on (the volume descriptor
// first); the 16 system-area sectors before it are zeros.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/cdrom/boot_image.h"
#include "devices/cdrom/iso_reader.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string image = fuzz_files::write("input.iso", data, size, 16 * 2048);
    PS1::ISOReader reader;
    if (!reader.Open(image)) return 0;
    for (const PS1::ISOFileEntry& entry : reader.ListFiles("")) {
        if (entry.is_dir) reader.ListFiles(entry.name);
    }
    PS1::ISOFileEntry entry;
    reader.FindFile("DATA/FILE.TXT", entry);
    std::vector<uint8_t> buffer(4096);
    reader.ReadFile("SYSTEM.CNF", buffer.data(), buffer.size());
    reader.GetFileSize("SLUS_000.01");
    uint32_t boot_size = 0;
    std::string boot_name;
    if (uint8_t* boot = psx_read_disc_boot_image("", image, &boot_size, &boot_name)) std::free(boot);
    return 0;
}
