// Fuzz target: the overlay compile command's output through the protocol reader, in chunks as the
// pipe delivers them, then the tail search and the JSON escaping of what was kept.
#include <cstddef>
#include <cstdint>

#include "runtime/overlay/compile/compile_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CompileOutput out;
    out.begin_run();
    // The first byte chooses the chunk size, as read() may cut the output anywhere.
    const size_t chunk = size > 0 ? size_t(data[0] % 64) + 1 : 1;
    for (size_t at = 1; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        out.feed(reinterpret_cast<const char*>(data + at), n);
    }
    out.finish();
    CompileResult result;
    compile_find_result_in_tail(out.tail, &result);
    char escaped[2048];
    json_escape_into(escaped, sizeof escaped, out.tail.data(), out.tail.size());
    for (int k = 0; k < out.class_count; ++k) {
        json_escape_into(escaped, sizeof escaped, out.classes[k].first.data(), out.classes[k].first.size());
    }
    return 0;
}
