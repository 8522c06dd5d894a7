// Host input per vblank: the stick conversion, the keyboard pad word, and one full sampling of a
// keyboard player into the serial port.
#include <benchmark/benchmark.h>

#include "devices/input/host_input_reset.h"
#include "devices/input/keybinds.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/input/pads/pad_sampling.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"

namespace {

void BM_StickToDualshock(benchmark::State& state) {
    int x = -32768;
    uint8_t bx = 0, by = 0;
    for (auto _ : state) {
        psx_stick_to_dualshock(x, 12000, 3277, 4000, &bx, &by);
        benchmark::DoNotOptimize(bx);
        benchmark::DoNotOptimize(by);
        x = x >= 32000 ? -32768 : x + 997;
    }
}
BENCHMARK(BM_StickToDualshock);

void BM_KeybindsPadWord(benchmark::State& state) {
    keybinds_reset();
    uint8_t keys[512] = {};
    keys[82] = keys[27] = 1;
    for (auto _ : state) benchmark::DoNotOptimize(psx_keybinds_pad_word(keys, 1));
}
BENCHMARK(BM_KeybindsPadWord);

void BM_SampleKeyboardPlayerIntoSio(benchmark::State& state) {
    host_input_reset();
    sio_init();
    set_player_device("keyboard", PAD_MODE_ANALOG);
    for (auto _ : state) {
        sample_pad_into_sio(-1);
        apply_input_override_port(-1);
        env_pad_hold_apply();
        benchmark::DoNotOptimize(sio_get_pad_buttons_slot(0));
    }
    host_input_reset();
}
BENCHMARK(BM_SampleKeyboardPlayerIntoSio);

}  // namespace
