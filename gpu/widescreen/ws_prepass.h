// Linked-list prepass: the HUD items of a GPU display list, found before it executes, grouped with
// shared anchors, and the validation that drops the grouping when the list changes under it.
#pragma once

#include <cstdint>

enum { WS_PREPASS_NODES = 8192, WS_PREPASS_ITEMS = 2048, WS_PREPASS_SAMPLES = 8 };

struct WsPrepassNode {
    uint32_t key;
    uint32_t header;
    uint64_t words;
    uint64_t guard;
};

struct WsPrepassItem {
    uint32_t signature;
    int32_t x, width, y, height;
    int32_t cx;
    uint32_t index;  // the group index after assignment
    uint32_t key;
    uint16_t rank;
    int32_t run_y, run_height;
    int32_t dx;
    uint8_t opcode, full_width, shared, not_axis;
    int32_t cy;
    uint64_t words;
    uint64_t guard;
};

struct WsPrepassDropped {
    int32_t x, y, width, height;
    uint32_t rank;
    uint8_t opcode;
};

// Refusal and bookkeeping counters of the last walk.
struct WsPrepassStats {
    uint32_t refused_opcode, not_axis, degenerate, too_big, cap, rank_dropped, stale;
    uint32_t dropped, backing_panels, enclosed_parts;
    uint32_t stale_why[5];  // reasons 1 item, 2 unknown node, 3 header, 4 word count, 5 words
    uint32_t stale_key;
    uint64_t invalidations;
};

extern "C" {

// Rebuilds the grouping from the list at address (DMA linked-list start and DMA state loads).
void gpu_ws_prepass_linked_list(uint32_t address);
// Drop the grouping when a node header or node differs from what the prepass recorded.
void gpu_ws_validate_linked_list_header(uint32_t node, uint32_t header);
void gpu_ws_validate_linked_list_node(uint32_t node, uint32_t word_count);
// Node order by key, then by index.
int ws_ui_prepass_order_cmp(const void* a, const void* b);

}  // extern "C"

// The item of the current packet, or null; an item whose packet changed drops the grouping (reason 1).
const WsPrepassItem* ws_auto_ui_record(void);
// The prepass's state for the debug reports.
uint32_t ws_prepass_item_count(void);
const WsPrepassItem* ws_prepass_items(void);
uint32_t ws_prepass_dropped_samples(const WsPrepassDropped** samples);
const WsPrepassStats& ws_prepass_stats(void);
int ws_prepass_dense(void);
// The top rank, -1 when none.
int32_t ws_prepass_rank(void);
void ws_prepass_reset(void);
// Run by the GPU's render-pass checkpoint, which mod render passes take.
// Render-pass checkpoint: keeps the used entries and the walk's state; the restore puts them back.
void ws_prepass_checkpoint_save(void);
void ws_prepass_checkpoint_restore(void);
