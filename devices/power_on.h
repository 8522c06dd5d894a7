#pragma once

// The devices at power-on, in the product's order: DMA, MDEC, timers, interrupts, the serial
// port, then the SPU (with its float shadow on when `spu_shadow` is 1). The bus (memory_init) and
// the GPU (gpu_init, once its back end is chosen) power on before; the CD-ROM drive after, with
// its disc.
void machine_power_on_devices(int spu_shadow);
