// VRAM glyph patches re-applied after uploads, and the translation report served to the debug
// server's "xlate" command.
#pragma once

extern "C" {

// Writes the report for `action` (null means "stats") into the buffer, always terminated; returns
// the length written, 0 for a null buffer or a size below 1.
int text_xlate_debug_json(const char* action, char* buffer, int size);

// Called after every CPU-to-VRAM upload: the patches inside the rectangle whose pixels are the
// untranslated ones are replaced.
void text_xlate_vram_upload(int x, int y, int w, int h);

}  // extern "C"

// Applies the patches inside the rectangle (every patch when forced) whose pixels match; returns
// the number written. The caller holds g_mtx.
int vram_patches_apply_locked(int x, int y, int w, int h, bool force);
