// Serial-port savestate section (port, pad and card protocol) and the replay snapshot (its body).
#pragma once

#include <cstdint>

#include "runtime/pst_writer.h"

struct SioCardProtocol;

extern "C" {

enum { SIO_SNAPSHOT_BODY_BYTES = 549, SIO_SNAPSHOT_BYTES = 553 };  // without reference models

// The section: body, model block while a pad-ACK or card model is set, the tail, then port 2's
// pad while it is connected.
uint32_t sio_snapshot_bytes(void);
// Writes sio_snapshot_bytes() bytes; a null buffer writes nothing.
void sio_snapshot_write(uint8_t* buffer);
// 1 when `length` is the current size with or without port 2's pad or, without reference models,
// one of the older shapes.
int sio_snapshot_shape_ok(uint32_t length);
// 1 when the section may be applied; changes nothing.
int sio_snapshot_validate(const uint8_t* data, uint32_t length);
// Validates the whole section, then applies it; 0 changes nothing.
int sio_snapshot_read(const uint8_t* data, uint32_t length);
// End offsets of the section's parts: registers, pads, cards, pacing, and the section size.
void sio_snapshot_section_ends(uint32_t out[5]);
// Sizes of the pad, card and pacing parts, 8 without a pad-ACK or card model (else 0), and 296.
void sio_source_survey_sizes(uint32_t out[5]);

// The body alone, offered as the replay snapshot.
uint32_t sio_replay_snapshot_bytes(void);
void sio_replay_snapshot_write(uint8_t* buffer);
int sio_replay_snapshot_shape_ok(uint32_t length);
int sio_replay_snapshot_validate(const uint8_t* data, uint32_t length);
int sio_replay_snapshot_read(const uint8_t* data, uint32_t length);

// Field writers: the body, and one 143-byte saved card record.
int sio_snap_emit(PstWriter* w);
int sio_w_mcslot(PstWriter* w, const SioCardProtocol* record);
// Reads one saved card record; 0 when the bytes run out or its state or index is impossible.
int sio_r_mcslot(PstReader* r, SioCardProtocol* record);

}  // extern "C"
