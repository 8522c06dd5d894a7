// The "pfx 1" post-processing preset language: parsed chains of up to 16 full-screen passes, the
// built-in presets (bloom, FXAA, high-quality FXAA) and their pass shaders. Chains are owned by the
// caller; a chain owns only its passes' shader sources.
#pragma once

#include <cstdint>

extern "C" {

enum {
    kPfxMaxPasses = 16,
    kPfxMaxInputs = 4,
    kPfxMaxUniforms = 8,
    kPfxMaxShaderBytes = 1 << 20,
};

// Input sources; a value n >= 0 is the output of the chain's pass n.
enum { kPfxSource = -1, kPfxMask = -2, kPfxSourceDown = -3, kPfxDepth = -4, kPfxHistory = -5 };
enum { kPfxRgba8 = 0, kPfxRgba16f = 1 };
enum { kPfxLinear = 0, kPfxNearest = 1 };
enum { kPfxGeneratedRun = 0, kPfxGeneratedReuse = 1 };
enum { kPfxBlendReplace = 0, kPfxBlendScreen = 1 };

struct PfxInput {
    char sampler[32];
    int32_t source;
};

struct PfxUniform {
    char name[32];
    int32_t count;  // 1 float, 2 vec2, 3 vec3, 4 vec4
    float values[4];
};

struct PfxPass {
    char name[32];
    char* shader;  // heap text of the fragment body, null until a shader line
    float scale;   // (0, 4] of the destination rectangle
    int32_t format;
    int32_t filter;
    int32_t generated;
    int32_t blend;
    int32_t input_count;
    int32_t uniform_count;
    PfxInput inputs[kPfxMaxInputs];
    PfxUniform uniforms[kPfxMaxUniforms];
};

struct PfxChain {
    char name[32];
    int32_t pass_count;
    int32_t uses_mask;
    int32_t uses_depth;
    PfxPass passes[kPfxMaxPasses];
};

// Fetches a shader line's argument: a heap text the chain then owns, or null after writing a
// one-line message into `message`.
typedef char* (*PfxShaderLoader)(const char* argument, void* context, char* message, int message_size);

// Parses `text` into `chain` (zeroed first, named `name` cut to 31 characters). 1 on success; 0 with
// one error line ("line N: ..." for errors of a line) and the chain emptied. Without a loader only
// built-in shaders are taken.
int pfx_chain_parse(const char* text, const char* name, PfxShaderLoader loader, void* context, PfxChain* chain,
                    char* error, int error_size);
// Reads a preset file (at most 1 MiB) and parses it; relative shader paths are taken in its folder.
int pfx_chain_load_file(const char* path, PfxChain* chain, char* error, int error_size);
// Parses the built-in preset "bloom", "fxaa" or "fxaa_hq".
int pfx_chain_builtin(const char* name, PfxChain* chain, char* error, int error_size);
// Gives every uniform `name` of every pass min(count, 4) of `values`; the number changed.
int pfx_chain_set_uniform(PfxChain* chain, const char* name, int count, const float* values);
// Frees the shader sources and empties the chain; a null chain is ignored.
void pfx_chain_free(PfxChain* chain);
// The source of built-in pass shader `name` ("fxaa", "bloom_bright", "blur", "bloom_composite"),
// or null.
const char* pfx_builtin_shader(const char* name);

// The loaders: built-in names only ("builtin:<name>"), and files (relative to the folder given as
// context, a NUL-terminated text or null) besides built-in names.
char* pfx_builtin_only(const char* argument, void* context, char* message, int message_size);
char* pfx_file_loader(const char* argument, void* context, char* message, int message_size);
// A whole file as heap text (at most 1 MiB), or null with "cannot open '%s'", "'%s' too large" or
// "out of memory".
char* pfx_read_file(const char* path, char* message, int message_size);

}  // extern "C"
