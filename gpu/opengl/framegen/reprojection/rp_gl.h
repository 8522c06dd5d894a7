// The GL objects of depth reprojection, shared by its program set-up and its passes.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"

// A depth and identity picture: RGBA32F colour with a depth-stencil renderbuffer.
struct RpZTarget {
    GLuint tex, rb, fbo;
    int32_t width, height;
    // What it was drawn from: slot, width and flip count (newer); older slot and the newer key (older).
    int64_t key[4];
    int32_t drawn;
};

struct RpDepthUniforms {
    GLint size;
};
struct RpWarpUniforms {
    GLint z, src, zsize, zs, grid, size, ox, srcorg, s, view, m, dbias, dbg;
};
struct RpCompositeUniforms {
    GLint z, src, prev, has_prev, org, zsize, srcorg, s, dbg;
};

struct RpGl {
    GLuint depth_prog, warp_prog, composite_prog;
    RpDepthUniforms depth;
    RpWarpUniforms warp;
    RpCompositeUniforms composite;
    GLuint vbo, vao, empty_vao;
    int build_failed;  // the programs did not build: none is tried again until rp_free
    int debug;   // PSX_RP_DEBUG
    int noprev;  // PSX_RP_NOPREV
    RpZTarget newer, older;
    RpVertexList vertices;
    uint8_t* hud;
    uint32_t hud_count, hud_capacity;
};

// The state above; all zero while no resources exist.
RpGl& rp_gl(void);
