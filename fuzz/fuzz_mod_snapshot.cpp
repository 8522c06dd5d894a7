// Fuzz target: the mod snapshot blob ("MSNP") through its parser, with two active providers. A blob
// that is refused reaches no provider; one that is accepted is read by both, payloads in bounds.
#include <cstddef>
#include <cstdint>

#include "mods/runtime/mod_snapshot.h"
#include "mods/runtime/runtime_mods.h"

namespace {

int g_reads = 0;
uint32_t g_sum = 0;

uint32_t size_none() { return 0; }
int write_none(uint8_t*, uint32_t) { return 1; }
int validate_any(const uint8_t*, uint32_t) { return 1; }
int read_payload(const uint8_t* payload, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) g_sum += payload[i];  // every byte must lie inside the blob
    ++g_reads;
    return 1;
}

const DEZEvuSnapshotProvider kA = {7, size_none, write_none, validate_any, read_payload, nullptr};
const DEZEvuSnapshotProvider kB = {3, size_none, write_none, validate_any, read_payload, nullptr};

// The committed plan holds both packages, so both records are required.
bool set_up() {
    static PSXZorvV4::ModPackage a, b;
    a.id = "a.pkg";
    b.id = "b.pkg";
    PSXZorvV4::RuntimeMods& mods = PSXZorvV4::runtime_mods();
    mods.initialized = true;
    mods.plan.ok = true;
    mods.plan.packages = {&a, &b};
    return psx_mod_register_snapshot_provider("a.pkg", &kA) == 1 && psx_mod_register_snapshot_provider("b.pkg", &kB) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    g_reads = 0;
    const int valid = psx_mod_snapshot_validate(data, size);
    if (g_reads != 0) __builtin_trap();  // validating applies nothing
    const int read = psx_mod_snapshot_read(data, size);
    if (valid ? (read != 1 || g_reads != 2) : (read != 0 || g_reads != 0)) __builtin_trap();
    return 0;
}
