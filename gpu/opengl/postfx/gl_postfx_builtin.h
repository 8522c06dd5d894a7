// The built-in post-processing presets in "pfx 1" text.
#pragma once

// The text of built-in preset "bloom", "fxaa" or "fxaa_hq"; null for another name.
const char* pfx_builtin_preset(const char* name);
