// The Vulkan renderer the Vulkan benchmarks share: one hidden window and device at a time.
#pragma once

// The Vulkan renderer at the internal scale on the benchmarks' VRAM, made anew only when the scale
// changes; false without a display or device.
bool vk_bench_at(int scale);
