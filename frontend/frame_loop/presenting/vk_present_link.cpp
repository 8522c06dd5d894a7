// The frame loop's side of the Vulkan presenter: the overlay images (on-screen messages, volume,
// rewind strip, host menu, recording badge), the after-present notice and the present telemetry.
#include "frontend/frame_loop/presenting/vk_present_link.h"

#include "frontend/frame_loop/host_menus/runtime_menu.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/telemetry/video_telemetry.h"
#include "gpu/vulkan/vk_present_hooks.h"
#include "frontend/frame_loop/host_menus/rewind_overlay.h"
#include "state/rewind/rewind_status.h"

namespace {

int overlay_image(int which, const uint32_t** pixels, int* width, int* height) {
    switch (which) {
        case kVkOverlayMessages: return host_osd_image(pixels, width, height);
        case kVkOverlayVolume: return host_osd_volume_image(pixels, width, height);
        case kVkOverlayRewind: return psx_rewind_overlay_image(pixels, width, height);
        case kVkOverlayHostMenu: return psx_host_menu_overlay_image(pixels, width, height);
        default: return host_osd_rec_image(pixels, width, height);
    }
}

}  // namespace

void vk_present_link_install(void) {
    VkPresentHooks hooks{};
    hooks.overlay_image = overlay_image;
    hooks.rewind_slide = psx_rewind_slide;
    hooks.present_done = host_osd_present_done;
    hooks.telemetry_compose = psx_video_telemetry_compose;
    hooks.telemetry_present = psx_video_telemetry_present;
    vk_present_set_hooks(&hooks);
}
