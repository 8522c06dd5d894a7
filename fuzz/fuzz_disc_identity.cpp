// Fuzz target: disc identification. The first input byte picks the image form: a cooked image
// (the input from LBA 16 on, after 16 zero sectors), a raw bin, or a CHD.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devices/cdrom/disc_identity.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string path;
    switch (data[0] % 3) {
    case 0: path = fuzz_files::write("input.iso", data + 1, size - 1, 16 * 2048); break;
    case 1: path = fuzz_files::write("input.bin", data + 1, size - 1); break;
    default: path = fuzz_files::write("input.chd", data + 1, size - 1); break;
    }
    PSXZorvV4::NetplayDiscExpect expect;
    expect.require_full_cue = true;
    expect.track_count = 2;
    expect.check_leadout = true;
    PSXZorvV4::identify_disc(path, "SLUS-00001", 0x12345678u, true, true, &expect);
    return 0;
}
