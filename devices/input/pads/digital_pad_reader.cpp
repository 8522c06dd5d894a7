// Digital-pad reader: presses counted by the serial port, handed to a mod once per frame each.
#include "devices/input/pads/digital_pad_reader.h"

#include <cstring>

namespace {

// More presses than this between two frames cannot come from a player: the counters were reset.
constexpr uint32_t kPlausiblePresses = 4;

int prime(const PSXResolvedDigitalPad& pad, DEZEvuDigitalPadReader* reader, uint64_t frame, uint16_t initial) {
    digital_pad_reader_reset(reader);
    reader->identity = pad.identity;
    reader->frame = frame;
    reader->last_result = initial;
    reader->primed = 1;
    std::memcpy(reader->last_presses, pad.presses, sizeof reader->last_presses);
    return 0;
}

}  // namespace

extern "C" void digital_pad_reader_reset(DEZEvuDigitalPadReader* reader) {
    std::memset(reader, 0, sizeof *reader);
    reader->struct_size = sizeof(DEZEvuDigitalPadReader);
}

extern "C" int digital_pad_reader_read(const PSXResolvedDigitalPad* pad, DEZEvuDigitalPadReader* reader,
                                       uint64_t frame, uint16_t initial, uint16_t* result) {
    if (pad == nullptr || reader == nullptr || result == nullptr || reader->struct_size != sizeof(DEZEvuDigitalPadReader)) return 0;
    const bool follows = reader->primed && reader->identity == pad->identity &&
                         (frame == reader->frame || frame == reader->frame + 1);
    if (!follows) return prime(*pad, reader, frame, initial);
    if (frame == reader->frame) {
        *result = uint16_t(reader->last_result);
        return 1;
    }
    uint32_t delta[16];
    for (int i = 0; i < 16; ++i) {
        delta[i] = pad->presses[i] - reader->last_presses[i];
        if (delta[i] > kPlausiblePresses || reader->pending[i] > kPlausiblePresses - delta[i]) {
            return prime(*pad, reader, frame, initial);
        }
    }
    uint32_t mask = 0;
    for (int i = 0; i < 16; ++i) {
        reader->pending[i] += delta[i];
        reader->last_presses[i] = pad->presses[i];
        const bool pressed = ((pad->pressed >> i) & 1) != 0;
        bool report;
        if ((reader->last_result >> i) & 1) {
            // A pending press first needs a frame of release, so the game's edge is seen again.
            report = pressed && reader->pending[i] == 0;
        } else if (reader->pending[i] > 0) {
            report = true;
            --reader->pending[i];
        } else {
            report = pressed;
        }
        if (report) mask |= 1u << i;
    }
    reader->last_result = mask;
    reader->frame = frame;
    *result = uint16_t(mask);
    return 1;
}
