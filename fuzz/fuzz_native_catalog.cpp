// Fuzz target: a native text catalogue document; a failed load leaves no message behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/native/native_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string document(reinterpret_cast<const char*>(data), size);
    PSXZorvV4::NativeTextCatalog catalog;
    std::string error;
    const bool ok = catalog.load(document, "", error);
    if (ok != error.empty()) std::abort();
    std::vector<uint32_t> points;
    PSXZorvV4::native_text_utf8(document, points, error);
    return 0;
}
