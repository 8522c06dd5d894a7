// State-file identity: SHA-256 digests of files, of the executable and of the input route, content
// bindings, the PSX_* configuration digest in its current and older accepted forms, the
// resume-site note ring and the comparison of the loaded executable text against its source.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum { SOURCE_STATEIO_HEX_BYTES = 65, PSX_PUBLISH_RING = 1024 };

int source_stateio_file_sha256(const char* path, char out[65]);
int source_stateio_exe_sha256(char out[65]);
int source_stateio_route_sha256(char out[65]);
int source_stateio_content_binding(const char* path, char* buffer, size_t size);
int source_stateio_config_digest_hex(char out[65]);
int source_stateio_config_digest_legacy_hex(char out[65]);
int source_stateio_config_digest_spu_keyoff_legacy_hex(char out[65], int legacy);
// 1 when digest equals one of the four forms; *form 0 current, 1 legacy, 2 key-off current,
// 3 key-off legacy.
int source_stateio_config_digest_accepts(const char* digest, int* form);

struct ResumeSiteNote {
    uint64_t sequence;
    uint64_t cycle;
    uint32_t frame;
    uint32_t kind;
    uint32_t pc;
    uint32_t detail;
    uint32_t dispatchable;
};

void psx_publish_note(uint32_t kind, uint32_t pc, uint32_t detail);
uint64_t psx_publish_seq(void);
const ResumeSiteNote* psx_publish_get(uint64_t sequence);
const ResumeSiteNote* psx_publish_last_for(uint32_t pc);
const char* psx_publish_site_name(uint32_t kind);

// Pages of the loaded image that differ from the per-page CRCs of the source text; returns the
// number newly marked in bitmap and the first one's address through first_page.
uint32_t psx_text_source_mismatch(const uint8_t* image, uint32_t image_address, uint32_t image_size,
                                  const uint32_t* page_crcs, uint32_t page_crc_count, uint32_t text_address,
                                  uint32_t text_size, uint32_t* bitmap, uint32_t bitmap_words, uint32_t* first_page);

// Tests only: forgets the cached digests and the notes.
void source_stateio_reset_for_test(void);

}  // extern "C"

static_assert(sizeof(ResumeSiteNote) == 40);
