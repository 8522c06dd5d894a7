// XA-ADPCM: hand-made Form 2 audio sectors streamed by the drive and checked against a small
// reference decoder and resampler written here; filtering, end of file and silence reports.
#include "cdrom_fixture.h"

#include <random>

namespace cdrom_xa_test {

namespace {

using namespace cdtest;
using B = std::vector<uint8_t>;
using Frames = std::vector<int16_t>;  // left, right pairs

constexpr uint32_t kFirstXa = 16;  // 00:02:16
constexpr uint64_t kFirstSector = 451584 + 20000 + 1237952;  // double speed, paused after Init

struct XaSector {
    uint8_t file = 1, channel = 0, submode = 0x64, coding = 0;  // audio, real-time, form 2
    B payload = B(18 * 128, 0);
};

// A payload of random sound groups: parameter bytes with every filter and ranges 0..15.
B random_payload(uint32_t seed) {
    std::mt19937 rng(seed);
    B p(18 * 128);
    for (int g = 0; g < 18; ++g) {
        uint8_t* group = &p[g * 128];
        for (int n = 0; n < 16; ++n) group[n] = uint8_t(((rng() & 3) << 4) | (rng() % 16));
        for (int i = 16; i < 128; ++i) group[i] = uint8_t(rng());
    }
    return p;
}

// The drive's view: data sectors before kFirstXa, then the given XA sectors, then data again.
std::string write_xa_disc(const disc_test::ScratchDir& dir, const std::vector<XaSector>& xa) {
    Bytes image;
    const uint32_t total = kFirstXa + uint32_t(xa.size()) + 8;
    for (uint32_t lba = 0; lba < total; ++lba) {
        B user(2048, uint8_t(lba));
        B sector = disc_test::raw_sector(lba, 2, user.data());
        if (lba >= kFirstXa && lba < kFirstXa + xa.size()) {
            const XaSector& s = xa[lba - kFirstXa];
            for (int copy = 0; copy < 2; ++copy) {
                sector[16 + 4 * copy] = s.file;
                sector[17 + 4 * copy] = s.channel;
                sector[18 + 4 * copy] = s.submode;
                sector[19 + 4 * copy] = s.coding;
            }
            std::copy(s.payload.begin(), s.payload.end(), sector.begin() + 24);
        }
        image.insert(image.end(), sector.begin(), sector.end());
    }
    disc_test::write_bytes(dir.file("xa.bin"), image);
    disc_test::write_file(dir.file("xa.cue"), "FILE xa.bin BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    return dir.file("xa.cue");
}

// Reference decoder: decodes every unit into its own 28 samples, then lays them out.
struct RefDecoder {
    int32_t hist[2][2] = {{0, 0}, {0, 0}};

    static int16_t step(int nib, uint8_t param, int32_t* h) {
        static const int k0[4] = {0, 60, 115, 98};
        static const int k1[4] = {0, 0, -52, -55};
        const int range = param & 15;
        const int shift = range > 12 ? 0 : 12 - range;
        const int f = (param >> 4) & 3;
        const int32_t v = (nib >= 8 ? nib - 16 : nib) * (1 << shift);
        int32_t s = v + ((k0[f] * h[0] + k1[f] * h[1] + 32) >> 6);
        s = s < -32768 ? -32768 : (s > 32767 ? 32767 : s);
        h[1] = h[0];
        h[0] = s;
        return int16_t(s);
    }

    Frames decode(const B& payload, bool stereo) {
        Frames out;
        for (int g = 0; g < 18; ++g) {
            const uint8_t* group = &payload[g * 128];
            for (int k = 0; k < 4; ++k) {
                int16_t unit[2][28];
                for (int u = 0; u < 2; ++u) {
                    for (int j = 0; j < 28; ++j) {
                        const uint8_t b = group[16 + 4 * j + k];
                        const int nib = u == 0 ? (b & 15) : (b >> 4);
                        unit[u][j] = step(nib, group[4 + 2 * k + u], hist[stereo ? u : 0]);
                    }
                }
                if (stereo) {
                    for (int j = 0; j < 28; ++j) out.insert(out.end(), {unit[0][j], unit[1][j]});
                } else {
                    for (int u = 0; u < 2; ++u) {
                        for (int j = 0; j < 28; ++j) out.insert(out.end(), {unit[u][j], unit[u][j]});
                    }
                }
            }
        }
        return out;
    }
};

Frames resample(const Frames& in, int rate) {
    Frames out;
    const size_t n = in.size() / 2;
    size_t i = 0;
    int64_t q = 0;
    while (i < n && out.size() / 2 < 9408) {
        const size_t j = i + 1 < n ? i + 1 : i;
        for (int c = 0; c < 2; ++c) {
            const int64_t a = in[2 * i + c], b = in[2 * j + c];
            out.push_back(int16_t(a + (b - a) * q / 44100));
        }
        q += rate;
        i += size_t(q / 44100);
        q %= 44100;
    }
    return out;
}

Frames pop_all() {
    Frames out(2 * spu_cd_audio_available());
    out.resize(2 * spu_cd_audio_pop(out.data(), uint32_t(out.size() / 2)));
    return out;
}

class CdromXa : public Drive {
protected:
    // Mounts the sectors, starts ReadN at kFirstXa with `mode` and runs past `sectors` sectors.
    uint64_t stream(const std::vector<XaSector>& xa, uint8_t mode, int sectors, uint8_t filter_file = 0,
                    uint8_t filter_channel = 0) {
        boot(write_xa_disc(dir, xa).c_str());
        if (hooks != nullptr) cdrom_set_host_hooks(hooks);
        ask(0x0D, {filter_file, filter_channel});
        ask(0x02, {0x00, 0x02, 0x16});
        ask(0x0E, {mode});
        const Answer read = ask(0x06);
        EXPECT_EQ(read.kind, 3);
        const uint64_t first = read.issued + kFirstSector;
        run(first + uint64_t(sectors - 1) * 225792 + 100 - now());
        return first;
    }

    disc_test::ScratchDir dir;
    const CdromHostHooks* hooks = nullptr;
};

struct RateCase {
    bool stereo;
    int rate;
    uint32_t frames;  // resampled frames per sector
};

TEST_F(CdromXa, DecodedSectorsMatchTheReferenceForEveryLayoutAndRate) {
    for (const RateCase& c : {RateCase{true, 37800, 2352}, RateCase{true, 18900, 4704},
                              RateCase{false, 37800, 4704}, RateCase{false, 18900, 9408}}) {
        SCOPED_TRACE(std::string(c.stereo ? "stereo " : "mono ") + std::to_string(c.rate));
        std::vector<XaSector> xa(2);
        for (int s = 0; s < 2; ++s) {
            xa[s].coding = uint8_t((c.stereo ? 1 : 0) | (c.rate == 18900 ? 4 : 0));
            xa[s].payload = random_payload(uint32_t(100 + s + c.rate + c.stereo));
        }
        stream(xa, 0xC0, 2);
        EXPECT_EQ(flags(), 0) << "audio sectors are not delivered as data";
        const Frames got = pop_all();
        RefDecoder ref;  // one stream: the history carries from the first sector into the second
        Frames want = resample(ref.decode(xa[0].payload, c.stereo), c.rate);
        const Frames second = resample(ref.decode(xa[1].payload, c.stereo), c.rate);
        EXPECT_EQ(want.size() / 2, c.frames);
        want.insert(want.end(), second.begin(), second.end());
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            if (got[k] != want[k]) {
                ADD_FAILURE() << "first difference at sample " << k;
                break;
            }
        }
        EXPECT_EQ(cdrom_xa_stream_active(), 1);
    }
}

TEST_F(CdromXa, AnotherChannelRestartsTheHistory) {
    std::vector<XaSector> xa(2);
    xa[0].coding = xa[1].coding = 1;
    xa[0].payload = random_payload(7);
    xa[1].payload = random_payload(8);
    xa[1].channel = 3;
    stream(xa, 0xC0, 2);
    RefDecoder first, second;
    Frames want = resample(first.decode(xa[0].payload, true), 37800);
    const Frames b = resample(second.decode(xa[1].payload, true), 37800);
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(pop_all(), want);
}

TEST_F(CdromXa, FilterDecidesBetweenDecodingAndSkipping) {
    std::vector<XaSector> xa(2);
    xa[0].channel = 1;
    xa[1].channel = 2;
    xa[0].payload = random_payload(1);
    xa[1].payload = random_payload(2);
    // Filter on channel 2: the first sector is consumed silently, the second decoded; neither is data.
    stream(xa, 0xC8, 2, 1, 2);
    EXPECT_EQ(flags(), 0);
    RefDecoder ref;
    EXPECT_EQ(pop_all(), resample(ref.decode(xa[1].payload, false), 37800));
}

TEST_F(CdromXa, UndecodableAudioIsDataWithoutTheFilterAndSkippedWithIt) {
    std::vector<XaSector> xa(1);
    xa[0].coding = 0x10;  // 8 bits per sample: not decoded
    stream(xa, 0xC0, 1);
    EXPECT_EQ(flags(), 1) << "delivered as a data sector";
    EXPECT_EQ(spu_cd_audio_available(), 0u);
    ack();
    stream(xa, 0xC8, 1, 1, 0);
    EXPECT_EQ(flags(), 0) << "consumed under the filter";
}

TEST_F(CdromXa, EndOfFileWithAutoPauseStopsTheStreamWithDataEnd) {
    std::vector<XaSector> xa(1);
    xa[0].submode = 0xE4;  // end of file, real-time, form 2, audio
    const uint64_t first = stream(xa, 0xC2, 1);
    const Raise r = wait_raise(10000);
    EXPECT_EQ(r.kind, 4);
    EXPECT_EQ(r.cycle, first + kIrqDelay);
    EXPECT_EQ(response(), B({0x22}));
    ack();
    CdromDebugSnapshot s;
    cdrom_debug_snapshot(&s);
    EXPECT_EQ(s.reading, 0);
    EXPECT_GT(spu_cd_audio_available(), 0u) << "the sector itself was played";
}

std::vector<std::pair<uint32_t, uint32_t>> g_runs;

TEST_F(CdromXa, SilentSectorPlaysSilenceAndReportsItsRuns) {
    std::vector<XaSector> xa(1);  // parameters and nibbles all zero
    g_runs.clear();
    CdromHostHooks traced = {};
    traced.audio_trace_event = [](uint32_t kind, uint32_t lba, uint32_t word) {
        if (kind == 9) g_runs.emplace_back(lba, word);
    };
    hooks = &traced;
    stream(xa, 0xC0, 1);
    cdrom_set_host_hooks(nullptr);
    const Frames got = pop_all();
    EXPECT_EQ(got.size() / 2, 4704u);
    for (int16_t v : got) ASSERT_EQ(v, 0);
    ASSERT_EQ(g_runs.size(), 2u) << "one run in the decoded input, one in the output";
    EXPECT_EQ(g_runs[0], std::make_pair(kFirstXa, 4032u)) << "start 0, length 4,032";
    EXPECT_EQ(g_runs[1], std::make_pair(kFirstXa, 0x10000000u | 4704u));
}

TEST_F(CdromXa, MutedDriveDecodesAudioIntoSilenceAndNeverDeliversIt) {
    for (uint8_t mode : {uint8_t(0xC0), uint8_t(0xC8)}) {
        SCOPED_TRACE(mode);
        std::vector<XaSector> xa(2);
        xa[0].payload = random_payload(3);
        xa[1].payload = random_payload(4);
        boot(write_xa_disc(dir, xa).c_str());
        ask(0x0D, {1, 0});
        ask(0x0B);
        ask(0x02, {0x00, 0x02, 0x16});
        ask(0x0E, {mode});
        const Answer read = ask(0x06);
        run(read.issued + kFirstSector + 100 - now());
        EXPECT_EQ(flags(), 0) << "an audio sector is not delivered as data";
        EXPECT_EQ(pop_all(), Frames(2 * 4704, 0)) << "the first sector decoded into silence";
        ask(0x0C);
        run(225792);
        RefDecoder ref;  // the decoder ran while muted: its history carries into the second sector
        ref.decode(xa[0].payload, false);
        EXPECT_EQ(pop_all(), resample(ref.decode(xa[1].payload, false), 37800));
        const Raise data = wait_raise();
        EXPECT_EQ(data.kind, 1);
        response();
        EXPECT_EQ(fifo_bytes(2048), B(2048, uint8_t(kFirstXa + 2))) << "the first data sector after them";
        ack();
    }
}

}  // namespace

}  // namespace cdrom_xa_test
