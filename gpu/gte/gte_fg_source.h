// Frame-generation source table: the camera-space origin of every projected vertex, by screen position.
#pragma once

#include <cstdint>

#include "gpu/gte/gte_state.h"

extern "C" {

// One projected vertex as a lookup gives it back. `id` is the note's record id: notes made close
// together (one RTPT, one model) have close ids.
struct GteFgSource {
    uint32_t hash;  // identity of the model vertex (call site and VX, VY, VZ), never 0
    uint32_t site;  // guest address of the projecting call
    int32_t cx, cy, cz;
    uint32_t h;  // projection distance with the field-of-view scale
    uint32_t id;
};

// On allocates the table empty (a failed allocation leaves it off); off frees it.
void gte_fg_source_set(int on);
// Non-zero while the source table exists.
int gte_fg_source_enabled(void);
// The sources noted at screen word `sxy` within the last four frames: 0, 1 or 2 records into `out`.
int gte_fg_source_lookup(int32_t sxy, GteFgSource out[2]);
// The source of vertex `i` of a triangle from the lookups of its three vertices (`count[j]` records in
// `found[j]`): the one the other vertices confirm by hash, else the one noted nearest in time to the
// first other vertex with one source; null when none is known or the choice is open.
const GteFgSource* gte_fg_source_choose(int i, const int count[3], const GteFgSource found[3][2]);

}  // extern "C"

namespace PSXZorv::GTE {

// Notes one vertex projected by RTPS or RTPT: its SXY word, the call site, the vertex and the
// command's registers.
void fgsrc_note(uint32_t sxy, uint32_t site, const GTEVector& vertex, const GTEState& state);

}  // namespace PSXZorv::GTE
