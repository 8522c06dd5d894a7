// Comparison of the loaded executable's text with the text the translated code was made from.
#include "runtime/crc32.h"
#include "state/savestates/source_stateio.h"

namespace {

constexpr uint32_t kPage = 4096;

// Marks the page of address; true when it was not marked yet.
bool mark(uint32_t address, uint32_t* bitmap, uint32_t words) {
    const uint32_t word = address / 131072;
    if (word >= words) return false;
    const uint32_t bit = 1u << ((address >> 12) & 31);
    if (bitmap[word] & bit) return false;
    bitmap[word] |= bit;
    return true;
}

}  // namespace

uint32_t psx_text_source_mismatch(const uint8_t* image, uint32_t image_address, uint32_t image_size,
                                  const uint32_t* page_crcs, uint32_t page_crc_count, uint32_t text_address,
                                  uint32_t text_size, uint32_t* bitmap, uint32_t bitmap_words, uint32_t* first_page) {
    if (image == nullptr || image_size == 0 || page_crcs == nullptr || page_crc_count == 0 || text_size == 0 ||
        bitmap == nullptr || bitmap_words == 0) {
        return 0;
    }
    uint32_t marked = 0;
    auto note = [&](uint32_t address) {
        if (!mark(address, bitmap, bitmap_words)) return;
        if (marked == 0 && first_page != nullptr) *first_page = address & ~(kPage - 1);
        ++marked;
    };
    if (image_address != text_address) {
        for (uint64_t a = image_address & ~(kPage - 1); a < uint64_t(image_address) + image_size; a += kPage) {
            note(uint32_t(a));
        }
        return marked;
    }
    uint32_t at = text_address;
    const uint64_t end = uint64_t(text_address) + text_size;
    for (uint32_t i = 0; i < page_crc_count && at < end; ++i) {
        const uint64_t boundary = (uint64_t(at) / kPage + 1) * kPage;
        const uint32_t piece_end = uint32_t(boundary < end ? boundary : end);
        const uint32_t offset = at - text_address;
        const bool short_image = uint64_t(piece_end - text_address) > image_size;
        if (short_image || crc32_compute(image + offset, piece_end - at) != page_crcs[i]) note(at);
        at = piece_end;
    }
    return marked;
}
