// Background column streaming: the layer layout of the title's tile-map backgrounds.
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_title_config.h"

namespace {

struct Bg2dLayout {
    uint32_t layer_base, ring_base, map_size_addr, layer_stride_addr;
    uint32_t ring_cols, layer_count, layer_struct_stride, packet_cap;
};

// Until the title configures its layout the ring keeps 64 columns of 3 layers 84 bytes apart.
constexpr Bg2dLayout kLayoutAtLoad = {0, 0, 0, 0, 64, 3, 84, 1000};

Bg2dLayout layout = kLayoutAtLoad;

}  // namespace

void ws_bg2d_reset(void) { layout = kLayoutAtLoad; }

extern "C" void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t ring_base, uint32_t map_size_addr,
                                      uint32_t layer_stride_addr, uint32_t ring_cols, uint32_t layer_count,
                                      uint32_t layer_struct_stride, uint32_t packet_cap) {
    layout = Bg2dLayout{layer_base,  ring_base,   map_size_addr,       layer_stride_addr,
                        ring_cols,   layer_count, layer_struct_stride, packet_cap};
}
