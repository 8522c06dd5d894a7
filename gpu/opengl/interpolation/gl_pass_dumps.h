// PNG dumps of the render-pass pictures that interpolation activates, armed from the debug server.
#pragma once

struct PassGeneration;

// Writes every picture of the generation when a dump is armed (one armed dump per call) as
// "<folder>/g<dump>_<picture>_a<phase>.png"; a picture whose file cannot be written is skipped.
void pass_dump_generation(const PassGeneration& generation);
// Disarms and numbers the next dump 0.
// Tests reset the dumps through it.
void pass_dump_reset(void);
