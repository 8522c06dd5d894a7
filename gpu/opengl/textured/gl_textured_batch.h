// The textured batch as the textured-triangle code fills it.
#pragma once

#include <cstdint>

#include "gpu/opengl/textured/gl_textured_batch_rule.h"

// Applies the break rules for a triangle of state `key` and bounding box `box` (x0, y0, x1, y1;
// flushing and counting the reason) and the capacity rule; an empty batch then takes `key`.
void tex_batch_prepare(const TexBatchKey& key, const TexBatchRuleInputs& in, const int box[4]);
// Room for three vertices at the end of the batch; tex_batch_commit3 makes them part of it.
float* tex_batch_next3(void);
void tex_batch_commit3(void);
// Empties the batch without drawing it (a new context starts with none).
void tex_batch_discard(void);
// Notes the site in the textured flush table and flushes the batch.
void tex_batch_flush_at(uint32_t site);

// Flushes of the textured batch by break reason 0..8.
uint64_t tex_batch_break_count(int reason);
// Textured flushes that drew something.
uint64_t tex_batch_flush_count(void);
// Tests reset the counters through it.
void tex_batch_counters_reset(void);
