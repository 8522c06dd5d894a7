// CD-ROM drive: XA-ADPCM decoding of interleaved audio sectors, linear resampling to 44,100 Hz
// and the hand-off to the SPU's CD-audio input.
#include "devices/cdrom/cdrom_drive.h"

#include <cstring>

#include "devices/spu/spu_cd_audio.h"

enum { XA_GROUPS = 18, XA_MAX_OUT = 9408, XA_MAX_IN = 4032, XA_OUT_RATE = 44100, XA_SILENCE_RUN = 63 };

// The tables hold a fifth pair (122, -60) that the two-bit filter field never selects.
static const int32_t kK0[5] = {0, 60, 115, 98, 122};
static const int32_t kK1[5] = {0, 0, -52, -55, -60};

static inline int16_t decode_nibble(int v, uint8_t param, int32_t* hist) {
    int shift = 12 - (param & 0x0F);
    if (shift < 0) shift = 0;
    const int f = (param >> 4) & 3;
    int32_t s = v * (1 << shift) + ((kK0[f] * hist[0] + kK1[f] * hist[1] + 32) >> 6);
    if (s < -32768) s = -32768;
    if (s > 32767) s = 32767;
    hist[1] = hist[0];
    hist[0] = s;
    return static_cast<int16_t>(s);
}

static inline int nibble(uint8_t byte, bool high) {
    const int n = high ? byte >> 4 : byte & 0x0F;
    return n >= 8 ? n - 16 : n;
}

// Reports runs of more than 63 all-zero frames to the audio trace.
static void report_silence(const int16_t* frames, uint32_t count, int32_t lba, uint32_t flag) {
    uint32_t run = 0;
    for (uint32_t i = 0; i <= count; ++i) {
        if (i < count && frames[2 * i] == 0 && frames[2 * i + 1] == 0) {
            ++run;
            continue;
        }
        if (run > XA_SILENCE_RUN) {
            const uint32_t start = i - run;
            const uint32_t length = run > 0x3FFF ? 0x3FFF : run;
            cd_audio_trace(9, static_cast<uint32_t>(lba), flag | ((start & 0x3FFF) << 14) | length);
        }
        run = 0;
    }
}

static uint32_t resample(const int16_t* in, uint32_t n, int rate, int16_t* out) {
    uint32_t produced = 0;
    uint32_t i = 0;
    int32_t q = 0;
    while (i < n && produced < XA_MAX_OUT) {
        const uint32_t next = i + 1 < n ? i + 1 : i;
        for (int c = 0; c < 2; ++c) {
            const int64_t a = in[2 * i + c];
            const int64_t b = in[2 * next + c];
            // A full-scale step times the phase needs more than 32 bits.
            out[2 * produced + c] = static_cast<int16_t>(a + (b - a) * q / XA_OUT_RATE);
        }
        ++produced;
        q += rate;
        i += static_cast<uint32_t>(q / XA_OUT_RATE);
        q %= XA_OUT_RATE;
    }
    return produced;
}

void cd_xa_decode_sector(const uint8_t* raw, int32_t lba, int rate, int stereo) {
    const uint8_t file = raw[16], channel = raw[17], submode = raw[18], coding = raw[19];
    if (g_cdrom.xa_active == 0 || file != g_cdrom.xa_file || channel != g_cdrom.xa_channel || coding != g_cdrom.xa_coding) {
        for (int32_t& h : g_cdrom.xa_hist) h = 0;
        g_cdrom.xa_file = file;
        g_cdrom.xa_channel = channel;
        g_cdrom.xa_coding = coding;
        g_cdrom.xa_active = 1;
    }
    int16_t in[XA_MAX_IN * 2];
    uint32_t n = 0;
    int32_t* left = &g_cdrom.xa_hist[0];
    int32_t* right = &g_cdrom.xa_hist[2];
    for (int g = 0; g < XA_GROUPS; ++g) {
        const uint8_t* group = raw + 24 + 128 * g;
        for (int k = 0; k < 4; ++k) {
            const uint8_t p_even = group[4 + 2 * k];
            const uint8_t p_odd = group[4 + 2 * k + 1];
            if (stereo) {
                for (int j = 0; j < 28; ++j) {
                    const uint8_t b = group[16 + 4 * j + k];
                    in[2 * n] = decode_nibble(nibble(b, false), p_even, left);
                    in[2 * n + 1] = decode_nibble(nibble(b, true), p_odd, right);
                    ++n;
                }
            } else {
                for (int half = 0; half < 2; ++half) {
                    const uint8_t p = half == 0 ? p_even : p_odd;
                    for (int j = 0; j < 28; ++j) {
                        const int16_t s = decode_nibble(nibble(group[16 + 4 * j + k], half == 1), p, left);
                        in[2 * n] = s;
                        in[2 * n + 1] = s;
                        ++n;
                    }
                }
            }
        }
    }
    if (!stereo) {
        right[0] = left[0];
        right[1] = left[1];
    }
    report_silence(in, n, lba, 0);
    int16_t out[XA_MAX_OUT * 2];
    const uint32_t count = resample(in, n, rate, out);
    report_silence(out, count, lba, 0x10000000u);
    if (g_cdrom.muted != 0) std::memset(out, 0, sizeof(int16_t) * 2 * count);
    cd_apply_volume(out, count);
    spu_cd_audio_push(out, count);
    const uint32_t blocks = count / 32 > 0xFF ? 0xFF : count / 32;
    trace_cdrom('A', lba, static_cast<int32_t>((submode << 24) | (channel << 16) | (file << 8) | blocks), 0);
}
