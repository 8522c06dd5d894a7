// Installs the frame loop's overlay images and present telemetry into the Vulkan presenter.
#pragma once

void vk_present_link_install(void);
