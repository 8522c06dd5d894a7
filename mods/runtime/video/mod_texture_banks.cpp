// Mod texture banks: the bank table, its pixel budget, the plugin's resolver and the batching switch.
#include "mods/runtime/video/mod_texture_banks.h"

#include <cstdlib>
#include <cstring>

#include "gpu/opengl/gl_services.h"
#include "mods/runtime/video/mod_texture_packets.h"
#include "runtime/clock/clock.h"

namespace {

constexpr uint32_t kLastBank = 65535;
constexpr uint32_t kMaxWidth = 1024;
constexpr uint32_t kMaxHeight = 512;
constexpr int64_t kPixelBudget = 0x10000000;  // bytes held by all banks together

struct Bank {
    uint16_t* pixels;
    uint32_t width;
    uint32_t height;
};

Bank s_banks[kLastBank + 1];  // slot 0 unused
int32_t s_budget_used = 0;
PsxModTextureBankResolver s_resolver = nullptr;
bool s_resolver_busy = false;
bool s_batching = false;

void forget_range(uint32_t first, uint32_t count) {
    gl_renderer_forget_texture_bank_range(first, count);
    for (uint32_t bank = first; bank < first + count; ++bank) {
        Bank& slot = s_banks[bank];
        if (slot.pixels == nullptr) continue;
        s_budget_used -= static_cast<int32_t>(slot.width * slot.height * 2);
        std::free(slot.pixels);
        slot = Bank{};
    }
}

}  // namespace

extern "C" {

int psx_mod_define_texture_bank(uint32_t bank, uint32_t width, uint32_t height, const uint16_t* texels) {
    if (bank == 0 || bank > kLastBank || width == 0 || width > kMaxWidth || height == 0 || height > kMaxHeight ||
        texels == nullptr)
        return 0;
    Bank& slot = s_banks[bank];
    const size_t bytes = size_t{width} * height * 2;
    if (slot.pixels != nullptr) {
        return slot.width == width && slot.height == height && std::memcmp(slot.pixels, texels, bytes) == 0 ? 1 : 0;
    }
    if (int64_t{s_budget_used} + static_cast<int64_t>(bytes) > kPixelBudget) return 0;
    auto* copy = static_cast<uint16_t*>(std::malloc(bytes));
    if (copy == nullptr) return 0;
    std::memcpy(copy, texels, bytes);
    slot = Bank{copy, width, height};
    s_budget_used += static_cast<int32_t>(bytes);
    return 1;
}

int psx_mod_forget_texture_bank_range(uint32_t first, uint32_t count) {
    if (first == 0 || count == 0 || uint64_t{first} + count > kLastBank + 1 || s_resolver_busy) return 0;
    forget_range(first, count);
    return 1;
}

void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver) { s_resolver = resolver; }

void psx_mod_set_texture_bank_batching(int allowed) { s_batching = allowed != 0; }

int mod_texture_banks_begin_session(int reset) { return reset != 0 ? mod_texture_banks_reset_session() : 1; }

int mod_texture_banks_reset_session(void) {
    if (s_resolver_busy || g_psx_render_pass_active != 0) return 0;
    forget_range(1, kLastBank);
    mod_texture_packets_clear();
    s_batching = false;
    s_resolver = nullptr;
    return 1;
}

const uint16_t* mod_texture_bank_pixels(uint32_t bank, int32_t* width, int32_t* height) {
    if (bank == 0 || bank > kLastBank || width == nullptr || height == nullptr) return nullptr;
    Bank& slot = s_banks[bank];
    if (slot.pixels == nullptr && s_resolver != nullptr && !s_resolver_busy) {
        s_resolver_busy = true;
        s_resolver(bank, width, height);
        s_resolver_busy = false;
    }
    *width = static_cast<int32_t>(slot.width);
    *height = static_cast<int32_t>(slot.height);
    return slot.pixels;
}

int mod_texture_bank_batchable(int bank_selected, int exclusive, uint32_t kind) {
    if (exclusive != 0) return 0;
    return s_batching && bank_selected != 0 && (kind == 0 || kind == 1 || kind == 3) ? 1 : 0;
}

}  // extern "C"
