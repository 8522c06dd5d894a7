// Fuzz target: a capture file read back by the capture history, which compacts it into an
// addendum line (whitespace outside strings dropped, a file ending inside a string refused).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "runtime/overlay/capture/capture_history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_files::write("overlay_captures.json", data, size);
    std::string compact;
    if (capture_history_compact(path, &compact) && compact.size() > size) __builtin_trap();
    return 0;
}
