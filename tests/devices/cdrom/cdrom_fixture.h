// CD-ROM drive test helpers: a booted machine with the real clock, interrupt controller and DMA,
// the drive registered, the guest's register protocol, and the mastered test discs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/disc_fixtures.h"
#include "devices/spu/spu_cd_audio.h"
#include "runtime/clock/clock.h"
#include "runtime/dma/dma.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/memory.h"
#include "support/clock_tape.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace cdtest {

using disc_test::Bytes;

constexpr uint32_t kPort0 = 0x1F801800u, kPort1 = 0x1F801801u, kPort2 = 0x1F801802u, kPort3 = 0x1F801803u;
constexpr uint64_t kIrqDelay = 5000;

inline uint64_t now() { return psx_get_cycle_count(); }

// Runs the machine `n` cycles; the scheduler services the drive at each of its events.
inline void run(uint64_t n) {
    while (n > 0) {
        const uint32_t step = n > 1000000 ? 1000000 : static_cast<uint32_t>(n);
        psx_advance_cycles(step);
        n -= step;
    }
}

inline void index(uint8_t i) { cdrom_write(kPort0, i); }

// Writes the parameters, then the command byte, as the guest does.
inline void command(uint8_t cmd, std::initializer_list<uint8_t> params = {}) {
    index(0);
    for (uint8_t p : params) cdrom_write(kPort2, p);
    cdrom_write(kPort1, cmd);
}

inline std::vector<uint8_t> response() {
    std::vector<uint8_t> bytes;
    index(1);
    while ((cdrom_read(kPort0) & 0x20) != 0) bytes.push_back(static_cast<uint8_t>(cdrom_read(kPort1)));
    return bytes;
}

// Sets the want-data bit and reads `count` bytes of the data FIFO.
inline std::vector<uint8_t> fifo_bytes(int count) {
    index(0);
    cdrom_write(kPort3, 0x80);
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(cdrom_read(kPort2)));
    return out;
}

inline uint8_t flags() {
    index(1);
    return static_cast<uint8_t>(cdrom_read(kPort3) & 7);
}

inline void ack(uint8_t bits = 0x1F) {
    index(1);
    cdrom_write(kPort3, bits);
    i_stat &= ~(1u << PSX_IRQ_CDROM);
}

struct Raise {
    uint8_t kind = 0;   // interrupt kind raised on the controller, 0 when none came
    uint64_t cycle = 0;
};

// Runs until the drive raises its interrupt line (at most `limit` cycles); the raise's kind and
// exact cycle come from the drive's trace.
inline Raise wait_raise(uint64_t limit = 200000000) {
    const CdromTraceRecord* ring = nullptr;
    uint64_t seen = cdrom_debug_get_trace(&ring);
    const uint64_t start = now();
    while (now() - start < limit) {
        run(2000);
        const uint64_t total = cdrom_debug_get_trace(&ring);
        for (; seen < total; ++seen) {
            const CdromTraceRecord& r = ring[seen % CDROM_TRACE_CAPACITY];
            if (r.kind == 'F') return {static_cast<uint8_t>(r.a & 7), r.cycle};
        }
    }
    return {};
}

using testsupport::tape_bytes;

// The answer of one command: its response once raised, the kind and raise cycle.
struct Answer {
    std::vector<uint8_t> bytes;
    uint8_t kind = 0;
    uint64_t issued = 0;
    uint64_t raised = 0;
};

inline Answer ask(uint8_t cmd, std::initializer_list<uint8_t> params = {}) {
    Answer a;
    a.issued = now();
    command(cmd, params);
    const Raise r = wait_raise();
    a.kind = r.kind;
    a.raised = r.cycle;
    a.bytes = response();
    ack();
    return a;
}

// The mastered standard disc (raw mode 2 bin + cue and its ISO), made once per test process.
struct Discs {
    disc_test::ScratchDir dir;
    disc_test::MasteredDisc standard;
    Bytes iso;
};

inline Discs* discs() {
    static std::unique_ptr<Discs> d;
    if (!d) {
        d = std::make_unique<Discs>();
        d->standard = disc_test::master_standard_disc(d->dir, "drive");
        if (!d->standard.iso.empty()) d->iso = disc_test::read_bytes(d->standard.iso);
    }
    return d.get();
}

// The 2048 user bytes of `lba` in the ISO.
inline Bytes iso_sector(uint32_t lba) {
    const Bytes& iso = discs()->iso;
    return Bytes(iso.begin() + lba * 2048, iso.begin() + (lba + 1) * 2048);
}

// A disc with CD audio: track 1 data 0..99; track 2 audio, pregap 100, start 125; track 3 audio,
// pregap 150, start 160; 200 sectors. Audio sector n holds left = n * 64 + i, right = -(n * 64) - i.
inline std::string write_cdda_disc(const disc_test::ScratchDir& dir) {
    Bytes image;
    for (uint32_t lba = 0; lba < 200; ++lba) {
        Bytes sector;
        if (lba < 100) {
            Bytes user(2048, uint8_t(lba));
            sector = disc_test::raw_sector(lba, 2, user.data());
        } else {
            sector.resize(2352);
            for (int i = 0; i < 588; ++i) {
                const int16_t l = int16_t(lba * 64 + i), r = int16_t(-int(lba * 64) - i);
                sector[4 * i] = uint8_t(l);
                sector[4 * i + 1] = uint8_t(uint16_t(l) >> 8);
                sector[4 * i + 2] = uint8_t(r);
                sector[4 * i + 3] = uint8_t(uint16_t(r) >> 8);
            }
        }
        image.insert(image.end(), sector.begin(), sector.end());
    }
    disc_test::write_bytes(dir.file("cdda.bin"), image);
    disc_test::write_file(dir.file("cdda.cue"),
                          "FILE cdda.bin BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 00 00:01:25\n    INDEX 01 00:01:50\n"
                          "  TRACK 03 AUDIO\n    INDEX 00 00:02:00\n    INDEX 01 00:02:10\n");
    return dir.file("cdda.cue");
}

using Frames = std::vector<int16_t>;

// The stereo frames of audio sector `lba` of that disc.
inline Frames sector_frames(uint32_t lba) {
    Frames f;
    for (int i = 0; i < 588; ++i) f.insert(f.end(), {int16_t(lba * 64 + i), int16_t(-int(lba * 64) - i)});
    return f;
}

// Takes up to `frames` stereo frames from the SPU's CD-audio input.
inline Frames pop(uint32_t frames) {
    Frames out(2 * frames);
    out.resize(2 * spu_cd_audio_pop(out.data(), frames));
    return out;
}

// Unsets the environment's drive model settings, which initialisation reads, so that each test
// starts from the default models.
inline void unset_model_variables() {
    for (const char* v : {"PSX_CD_FIRMWARE_MODEL", "PSX_CD_XA_EOF_MODEL", "PSX_CD_COLD_STATUS_MODEL",
                          "PSX_CD_TOC_SEEK_MODEL", "PSX_CD_EXPLICIT_SEEK_MODEL", "PSX_CD_READ_START_MODEL",
                          "PSX_CD_SOURCE_CLOCK_TAPE", "PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION", "PSX_CD_DRIVE_MODEL",
                          "PSX_CD_INIT_DRAW_ORDER", "PSX_CD_CDDA_MODEL", "PSX_CD_DMA_MODEL", "PSX_CD_TRAY_MODEL"})
        unsetenv(v);
}

// A booted machine with a reset drive holding `path` (null: no disc), CD interrupts unmasked.
class Drive : public ::testing::Test {
protected:
    void boot(const char* path) {
        memtest::boot();
        psx_cycles_reset_for_boot();
        interrupts_controller_reset();
        dma_init();
        psx_write_word(0x1F8010F0u, 0x0FEDCBA9u);
        cdrom_set_host_hooks(nullptr);
        cdrom_set_speed(1);
        cdrom_set_game_speed(1);
        cdrom_set_instant_rate(32);
        cdrom_register_runtime_hooks();
        cdrom_init(path);
        // The volume matrix survives initialisation: back to straight through.
        index(2);
        cdrom_write(kPort2, 0x80);
        cdrom_write(kPort3, 0x00);
        index(3);
        cdrom_write(kPort2, 0x00);
        cdrom_write(kPort1, 0x80);
        cdrom_write(kPort3, 0x20);
        index(0);
        i_mask = 1u << PSX_IRQ_CDROM;
        spu_cd_audio_reset();
    }
    void boot_standard() {
        if (discs()->standard.iso.empty()) GTEST_SKIP() << "the test disc could not be mastered";
        boot(discs()->standard.cue.c_str());
    }
    void TearDown() override {
        cdrom_init(nullptr);
        const char* none[1] = {nullptr};
        cdrom_disc_roster_set(none, 0, 0);
    }
};

}  // namespace cdtest
