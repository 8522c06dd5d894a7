// A product build for the start-up tests: three BIOS backends whose images the tests write, run by
// the interpreter. "TEST-OPENBIOS" is the bundled one; "TEST-RETAIL" and "TEST-CARD" are selectable.
#include <vector>

#include "runtime/bios/bios_registry.h"
#include "runtime/crc32.h"
#include "runtime/exceptions/exception.h"
#include "runtime/interpreter/interp.h"
#include "test_bios_image.h"

namespace {

// One instruction at a time, with an interrupt check after each, until control reaches address 0.
void interpret_from(CPUState* cpu, uint32_t pc) {
    while (pc != 0) {
        uint32_t next = 0;
        if (exec_one(cpu, pc, &next) != 0) next = cpu->pc;
        cpu->pc = next;
        psx_check_interrupts(cpu);
        pc = cpu->pc;
    }
}

PsxBiosImage make_image(TestBiosKind kind, const char* name, uint32_t bundled) {
    const std::vector<uint8_t> bytes = test_bios_image(kind);
    PsxBiosImage image{};
    image.size = static_cast<uint32_t>(bytes.size());
    image.crc32 = crc32_compute(bytes.data(), bytes.size());
    image.image_id = name;
    image.bundled = bundled;
    return image;
}

const PsxBiosImage kBundledImage = make_image(TestBiosKind::returning, "TEST-OPENBIOS", 1);
const PsxBiosImage kRetailImage = make_image(TestBiosKind::spinning, "TEST-RETAIL", 0);
const PsxBiosImage kCardImage = make_image(TestBiosKind::card_busy, "TEST-CARD", 0);
const PsxBiosBackend kBundled = {&kBundledImage, interpret_from, nullptr, nullptr, 0, nullptr, 0, nullptr};
const PsxBiosBackend kRetail = {&kRetailImage, interpret_from, nullptr, nullptr, 0, nullptr, 0, nullptr};
const PsxBiosBackend kCard = {&kCardImage, interpret_from, nullptr, nullptr, 0, nullptr, 0, nullptr};

struct Registration {
    Registration() {
        psx_bios_register(&kBundled);
        psx_bios_register(&kRetail);
        psx_bios_register(&kCard);
    }
} s_registration;

}  // namespace
