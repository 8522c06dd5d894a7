// Replay tags as the route reader meets them, and the rules a whole replay must meet.
#include <cstring>

#include "state/replays/replay_file.h"

namespace {

constexpr uint32_t kTagAnchor = 0x301;
constexpr uint32_t kTagSettings = 0x302;
constexpr uint32_t kTagDigests = 0x303;
constexpr uint32_t kTagPowerOn = 0x306;
constexpr uint32_t kTagCards = 0x307;
constexpr uint32_t kTagThumbnail = 0x80000304;
constexpr uint32_t kTagName = 0x80000305;
constexpr uint32_t kTagProduct = 0x80000308;

bool read_exact(FILE* file, void* out, uint32_t length) { return std::fread(out, 1, length, file) == length; }

bool skip(FILE* file, uint32_t length) { return std::fseek(file, long(length), SEEK_CUR) == 0; }

uint64_t here(FILE* file) { return uint64_t(std::ftell(file)); }

// Settings and product: printable ASCII lines.
bool lines_ok(const char* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        const unsigned char c = uint8_t(text[i]);
        if (c != '\n' && (c < 0x20 || c > 0x7E)) return false;
    }
    return true;
}

const char* read_anchor(FILE* file, uint32_t length, ReplayFileInfo* info) {
    if (info->anchor_present) return "duplicate replay anchor";
    if (length < 1) return "replay anchor length";
    info->anchor_offset = here(file);
    if (!skip(file, length)) return "short replay anchor";
    info->anchor_present = 1;
    info->anchor_length = length;
    return nullptr;
}

const char* read_settings(FILE* file, uint32_t length, ReplayFileInfo* info) {
    if (info->settings_length != 0) return "duplicate replay settings";
    if (length < 1 || length > 4096) return "replay settings length";
    if (!read_exact(file, info->settings, length)) return "short replay settings";
    if (!lines_ok(info->settings, length)) return "replay settings byte";
    info->settings_length = length;
    return nullptr;
}

const char* read_digests(FILE* file, uint32_t length, uint32_t frames, ReplayFileInfo* info) {
    if (info->digest_length != 0) return "duplicate replay digests";
    uint8_t c[4];
    if (length < 4) return "replay digests length";
    info->digest_offset = here(file);
    if (!read_exact(file, c, 4)) return "short replay digests";
    const uint32_t count = route_u32_at(c);
    if (uint64_t(count) > uint64_t(frames) + 1 || uint64_t(length) != 4 + 20 * uint64_t(count)) {
        return "replay digests length";
    }
    if (!skip(file, length - 4)) return "short replay digests";
    info->digest_count = count;
    info->digest_length = length;
    return nullptr;
}

const char* read_power_on(FILE* file, uint32_t length, ReplayFileInfo* info) {
    if (info->power_on) return "duplicate replay power-on";
    uint8_t v[4];
    if (length != 4 || !read_exact(file, v, 4)) return "replay power-on length";
    if (route_u32_at(v) != 0) return "replay power-on vblank";
    info->power_on = 1;
    return nullptr;
}

const char* read_cards(FILE* file, uint32_t length, ReplayFileInfo* info) {
    if (info->cards_present) return "duplicate replay cards";
    uint8_t m[4];
    if (length < 4 || !read_exact(file, m, 4)) return "replay cards length";
    const uint32_t mask = route_u32_at(m);
    const uint32_t images = (mask & 1) + (mask >> 1 & 1);
    if (mask > 3 || uint64_t(length) != 4 + uint64_t(kReplayCardBytes) * images) return "replay cards length";
    info->cards_offset = here(file);
    if (!skip(file, length - 4)) return "short replay cards";
    info->cards_present = 1;
    info->card_mask = mask;
    return nullptr;
}

const char* read_thumbnail(FILE* file, uint32_t length, ReplayFileInfo* info) {
    if (info->thumbnail_width != 0) return "duplicate replay thumbnail";
    uint8_t s[4];
    if (length < 4 || length > 262148 || !read_exact(file, s, 4)) return "replay thumbnail length";
    const uint32_t width = route_u16_at(s), height = route_u16_at(s + 2);
    if (width == 0 || height == 0 || uint64_t(length) != 4 + 4 * uint64_t(width) * height) {
        return "replay thumbnail length";
    }
    info->thumbnail_offset = here(file);
    if (!skip(file, length - 4)) return "short replay thumbnail";
    info->thumbnail_width = width;
    info->thumbnail_height = height;
    return nullptr;
}

const char* read_name(FILE* file, uint32_t length, ReplayFileInfo* info) {
    if (info->name[0] != '\0') return "duplicate replay name";
    if (length < 1 || length > 96) return "replay name length";
    char name[97] = {};
    if (!read_exact(file, name, length)) return "replay name length";
    for (uint32_t i = 0; i < length; ++i) {
        const unsigned char c = uint8_t(name[i]);
        if (c < 0x20 || c == 0x7F) return "replay name byte";
    }
    std::memcpy(info->name, name, sizeof name);
    return nullptr;
}

const char* read_product(FILE* file, uint32_t length, ReplayFileInfo* info) {
    if (info->product[0] != '\0') return "duplicate replay product";
    if (length < 1 || length > 1024) return "replay product length";
    char text[1025] = {};
    if (!read_exact(file, text, length)) return "replay product length";
    if (!lines_ok(text, length)) return "replay product byte";
    std::memcpy(info->product, text, sizeof text);
    return nullptr;
}

}  // namespace

bool replay_file_is_tag(uint32_t tag) {
    switch (tag) {
        case kTagAnchor:
        case kTagSettings:
        case kTagDigests:
        case kTagPowerOn:
        case kTagCards:
        case kTagThumbnail:
        case kTagName:
        case kTagProduct: return true;
        default: return false;
    }
}

const char* replay_file_read_tag(FILE* file, uint32_t tag, uint32_t length, uint32_t frames, ReplayFileInfo* info) {
    switch (tag) {
        case kTagAnchor: return read_anchor(file, length, info);
        case kTagSettings: return read_settings(file, length, info);
        case kTagDigests: return read_digests(file, length, frames, info);
        case kTagPowerOn: return read_power_on(file, length, info);
        case kTagCards: return read_cards(file, length, info);
        case kTagThumbnail: return read_thumbnail(file, length, info);
        case kTagName: return read_name(file, length, info);
        default: return read_product(file, length, info);
    }
}

const char* replay_file_rules(const InputRouteV3Description& d, const InputRouteCheckpoint* checkpoints,
                              const ReplayFileInfo& info) {
    if (info.anchor_present && info.power_on) return "replay has an anchor and a power-on start";
    if (!info.anchor_present && !info.power_on) return "replay anchor missing";
    if (info.power_on && !info.cards_present) return "replay cards missing";
    if (!d.identity.present) return "replay identity missing";
    if (d.marker_count == 0 || d.markers[d.marker_count - 1].kind != 3 ||
        d.markers[d.marker_count - 1].frame != d.frames) {
        return "replay END marker missing";
    }
    if (d.checkpoint_count == 0 || checkpoints[d.checkpoint_count - 1].frame != d.frames) {
        return "replay END checkpoint missing";
    }
    return nullptr;
}
