// HD movie replacement: the movies of liste.txt, recognition of the displayed picture by its
// luminance grid, frame tracking and timing, and the six threads that decode frames ahead.
#include "gpu/hd_textures/movies/fmv_hd.h"

#include <SDL2/SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "runtime/bounded_file.h"
#include "gpu/textures/texture_image.h"

namespace {

constexpr int kMaxMovies = 16;
constexpr int kSlotCount = 32;
constexpr int kThreadCount = 6;
constexpr uint64_t kMaxFile = uint64_t(64) << 20;
constexpr uint64_t kIndexBudget = uint64_t(64) << 20;
constexpr uint64_t kPixelBudget = uint64_t(256) << 20;
constexpr uint64_t kCyclesPerSecond = 33868800;
constexpr int kReadAhead = 28;
constexpr uint32_t kNoDistance = 4294967295u;

enum SlotState { kFree = 0, kQueued = 1, kReady = 2, kFailed = 3, kDecoding = 4 };

struct Movie {
    std::string folder;
    FmvHdIndex index;
    int32_t dy = 0;
};

struct Slot {
    int32_t movie = -1, frame = -1;
    int32_t state = kFree;
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    uint64_t stamp = 0, bytes = 0;
};

// Declared before the state, so that they outlive the decode threads it joins at exit.
std::mutex s_lock;  // the slots, the decoded-byte count and the stop flag
std::condition_variable s_wake;

struct State {
    // A process that ends without a renderer shutdown still stops and joins the decode threads.
    ~State();
    bool initialised = false, enabled = false;
    std::vector<Movie> movies;
    Slot slots[kSlotCount];
    uint64_t clock = 0, pixel_bytes = 0;
    bool stop = false;
    std::vector<std::thread> threads;
    // Tracking.
    int32_t tracked_movie = -1, tracked_frame = -1;
    uint64_t match_cycle = 0;
    int32_t handed_movie = -1, handed_frame = -1;
    bool saved = false;
    GpuFmvPosition context{};
    std::vector<uint8_t> output;
    int32_t output_w = 0, output_h = 0;
    uint64_t serial = 0;
    // Counters and the last query.
    uint64_t queries = 0, hd_frames = 0, misses = 0;
    int32_t last_w = 0, last_h = 0;
    uint32_t last_best = kNoDistance;
    int32_t last_best_frame = -1;
};

State s_fmv;

// A whole regular file of 1 byte to 64 MiB; false otherwise (a FIFO or a device is never waited on).
bool read_whole(const std::string& path, std::vector<uint8_t>* bytes) { return bounded_file_read(path, kMaxFile, bytes); }

std::string movie_root() {
    const char* env = std::getenv("PSX_FMV_HD_DIR");
    if (env != nullptr && env[0] != '\0') return env;
    char* base = SDL_GetBasePath();
    std::string root = base != nullptr ? base : "";
    SDL_free(base);
    return root + "fmv_hd";
}

void load_movie(const std::string& folder, uint64_t* index_bytes) {
    if (int(s_fmv.movies.size()) >= kMaxMovies || folder.size() >= 1024) return;
    std::vector<uint8_t> bytes;
    if (!read_whole(folder + "/index.bin", &bytes)) return;
    const char* legacy = std::getenv("PSX_FMV_HD_LEGACY");
    Movie movie;
    if (!fmv_hd_index_parse(bytes.data(), bytes.size(), legacy != nullptr && std::strcmp(legacy, "1") == 0,
                            &movie.index))
        return;
    const uint64_t size = movie.index.grids.size() + 4 * uint64_t(movie.index.lbas.size());
    if (size > kIndexBudget - *index_bytes) return;
    *index_bytes += size;
    movie.folder = folder;
    s_fmv.movies.push_back(std::move(movie));
}

void load_movies(const std::string& root) {
    std::vector<uint8_t> list;
    if (root.size() >= 1024 || !read_whole(root + "/liste.txt", &list)) return;
    uint64_t index_bytes = 0;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = at;
        while (end < list.size() && list[end] != '\r' && list[end] != '\n') ++end;
        const std::string line(list.begin() + long(at), list.begin() + long(end));
        at = end;
        while (at < list.size() && (list[at] == '\r' || list[at] == '\n')) ++at;
        if (line.empty() || line[0] == '#' || line == "." || line == ".." ||
            line.find_first_of("/\\:") != std::string::npos)
            continue;
        const std::string folder = root + "/" + line;
        if (folder.size() >= 1100) continue;
        load_movie(folder, &index_bytes);
    }
}

void reset_tracking() {
    s_fmv.tracked_movie = -1;
    s_fmv.tracked_frame = -1;
    s_fmv.match_cycle = 0;
    s_fmv.handed_movie = -1;
    s_fmv.handed_frame = -1;
}

// Frame file: the JPEG, or the PNG when the JPEG cannot be opened.
bool read_frame(const Movie& movie, int32_t frame, std::vector<uint8_t>* bytes) {
    char name[1200];
    std::snprintf(name, sizeof name, "%s/frames/%06d.jpg", movie.folder.c_str(), frame);
    if (::access(name, R_OK) != 0) std::snprintf(name, sizeof name, "%s/frames/%06d.png", movie.folder.c_str(), frame);
    return read_whole(name, bytes);
}

void decode_thread() {
    pthread_setname_np(pthread_self(), "psx-fmv-hd");
    for (;;) {
        int index = -1;
        int32_t movie = -1, frame = -1;
        {
            std::unique_lock<std::mutex> hold(s_lock);
            for (;;) {
                if (s_fmv.stop) return;
                for (int i = 0; i < kSlotCount && index < 0; ++i)
                    if (s_fmv.slots[i].state == kQueued) index = i;
                if (index >= 0) break;
                s_wake.wait(hold);
            }
            Slot& slot = s_fmv.slots[index];
            slot.state = kDecoding;
            movie = slot.movie;
            frame = slot.frame;
        }
        DecodedTextureImage image;
        uint64_t reserved = 0;
        std::vector<uint8_t> bytes;
        TextureImageProbe probe{};
        std::string error;
        if (read_frame(s_fmv.movies[size_t(movie)], frame, &bytes) &&
            texture_image_probe(bytes.data(), bytes.size(), kPixelBudget, &probe, &error, kMovieFrameMaxPixels)) {
            const uint64_t need = uint64_t(probe.width) * probe.height * 4;
            {
                std::lock_guard<std::mutex> hold(s_lock);
                if (!s_fmv.stop && need <= kPixelBudget - s_fmv.pixel_bytes) {
                    s_fmv.pixel_bytes += need;
                    reserved = need;
                }
            }
            if (reserved != 0 &&
                !texture_image_decode(bytes.data(), bytes.size(), kPixelBudget, &image, &error, kMovieFrameMaxPixels))
                image = DecodedTextureImage{};
        }
        std::lock_guard<std::mutex> hold(s_lock);
        Slot& slot = s_fmv.slots[index];
        const bool kept = !s_fmv.stop && slot.movie == movie && slot.frame == frame && slot.state == kDecoding;
        if (kept && !image.pixels.empty()) {
            slot.pixels = std::move(image.pixels);
            slot.width = int32_t(image.width);
            slot.height = int32_t(image.height);
            slot.bytes = reserved;
            slot.state = kReady;
        } else {
            s_fmv.pixel_bytes -= reserved;
            if (kept) slot.state = kFailed;
        }
    }
}

void shutdown_all() {
    s_fmv.enabled = false;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        s_fmv.stop = true;
    }
    s_wake.notify_all();
    for (std::thread& thread : s_fmv.threads) thread.join();
    s_fmv.threads.clear();
    for (Slot& slot : s_fmv.slots) slot = Slot{};
    s_fmv.movies.clear();
    s_fmv.pixel_bytes = 0;
    s_fmv.output = std::vector<uint8_t>();
    s_fmv.output_w = s_fmv.output_h = 0;
    s_fmv.stop = false;
    s_fmv.initialised = false;
    reset_tracking();
    s_fmv.clock = 0;
    s_fmv.serial = 0;
    s_fmv.saved = false;
    s_fmv.context = GpuFmvPosition{};
}

State::~State() { shutdown_all(); }

void initialise() {
    s_fmv.initialised = true;
    const std::string root = movie_root();
    if (root == "0") return;
    load_movies(root);
    if (s_fmv.movies.empty()) return;
    try {
        for (int i = 0; i < kThreadCount; ++i) s_fmv.threads.emplace_back(decode_thread);
    } catch (const std::exception&) {
        shutdown_all();
        s_fmv.initialised = true;
        return;
    }
    s_fmv.enabled = true;
}

// The signature of the picture for one movie and vertical offset; false when the crop does not fit.
bool picture_grid(const uint32_t* pixels, int stride, int w, int h, const FmvHdIndex& x, int32_t dy, uint8_t* grid) {
    const int64_t rw = x.ref_w != 0 ? x.ref_w : w, rh = x.ref_h != 0 ? x.ref_h : h;
    int64_t cw = int64_t(x.crop_w) * w / rw, ch = int64_t(x.crop_h) * h / rh;
    if (cw <= 0 || cw > w) cw = w;
    if (ch <= 0 || ch > h) ch = h;
    int64_t cx = x.crop_x == -1 ? (w - cw) / 2 : int64_t(x.crop_x) * w / rw;
    if (cx + cw > w) cx = w - cw;
    // A crop height of 0 is the whole height, in reference units as in the pixels.
    const int64_t crop_h_ref = x.crop_h != 0 ? x.crop_h : rh;
    const int64_t cy = ((x.crop_y == -1 ? (rh - crop_h_ref) / 2 : x.crop_y) + dy) * h / rh;
    if (cy < 0 || cy + ch > h) return false;
    for (uint32_t r = 0; r < x.grid_h; ++r) {
        const int64_t y0 = cy + ch * r / x.grid_h, y1 = cy + ch * (r + 1) / x.grid_h;
        for (uint32_t c = 0; c < x.grid_w; ++c) {
            const int64_t x0 = cx + cw * c / x.grid_w, x1 = cx + cw * (c + 1) / x.grid_w;
            uint64_t sum = 0;
            for (int64_t y = y0; y < y1; ++y) {
                const uint32_t* row = pixels + y * stride;
                for (int64_t xx = x0; xx < x1; ++xx) {
                    const uint32_t p = row[xx];
                    sum += (29 * (p & 0xFF) + 150 * ((p >> 8) & 0xFF) + 77 * ((p >> 16) & 0xFF)) >> 8;
                }
            }
            const uint64_t count = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            grid[r * x.grid_w + c] = count != 0 ? uint8_t(sum / count) : 0;
        }
    }
    return true;
}

uint32_t distance(const uint8_t* grid, const FmvHdIndex& x, uint32_t frame) {
    const size_t cells = size_t(x.grid_w) * x.grid_h;
    const uint8_t* stored = x.grids.data() + cells * frame;
    uint64_t sum = 0;
    for (size_t i = 0; i < cells; ++i) sum += uint64_t(std::abs(int(grid[i]) - int(stored[i])));
    return uint32_t(sum / cells);
}

bool movie_takes_part(const FmvHdIndex& x, const GpuFmvPosition& p) {
    return x.version != 3 || (p.stream_lba >= x.first_lba && p.stream_lba <= x.last_lba);
}

bool frame_takes_part(const FmvHdIndex& x, const GpuFmvPosition& p, uint32_t j) {
    if (x.version != 3) return true;
    const int64_t delivered = p.delivered_lba;
    return delivered >= int64_t(x.lbas[j]) && (j + 1 == x.n || delivered < int64_t(x.lbas[j + 1]));
}

struct Best {
    uint32_t distance = kNoDistance;
    int32_t frame = -1;
    int32_t dy = 0;
};

// The best frame of one movie at one offset among frames first..last, kept when strictly better.
void try_offset(const uint32_t* pixels, int stride, int w, int h, const Movie& movie, const GpuFmvPosition& p,
                int32_t dy, uint32_t first, uint32_t last, Best* best) {
    uint8_t grid[64 * 64];
    if (!picture_grid(pixels, stride, w, h, movie.index, dy, grid)) return;
    for (uint32_t j = first; j <= last; ++j) {
        if (!frame_takes_part(movie.index, p, j)) continue;
        const uint32_t d = distance(grid, movie.index, j);
        if (d < best->distance) *best = Best{d, int32_t(j), dy};
    }
}

void note_best(const Best& best) {
    if (best.distance < s_fmv.last_best) {
        s_fmv.last_best = best.distance;
        s_fmv.last_best_frame = best.frame;
    }
}

// The matched movie and signature frame, or false.
bool match(const uint32_t* pixels, int stride, int w, int h, const GpuFmvPosition& p, int32_t* movie_out,
           int32_t* frame_out) {
    if (s_fmv.tracked_movie >= 0 && s_fmv.tracked_frame >= 0) {
        const Movie& movie = s_fmv.movies[size_t(s_fmv.tracked_movie)];
        if (movie_takes_part(movie.index, p)) {
            Best best;
            const uint32_t first = uint32_t(std::max(s_fmv.tracked_frame - 3, 0));
            const uint32_t last = std::min(uint32_t(s_fmv.tracked_frame) + 16, movie.index.n - 1);
            try_offset(pixels, stride, w, h, movie, p, movie.dy, first, last, &best);
            note_best(best);
            if (best.distance <= 14) {
                *movie_out = s_fmv.tracked_movie;
                *frame_out = best.frame;
                return true;
            }
        }
    }
    static const int32_t kOffsets[7] = {0, -8, 8, -16, 16, -4, 4};
    uint32_t winner = kNoDistance;
    for (size_t m = 0; m < s_fmv.movies.size(); ++m) {
        Movie& movie = s_fmv.movies[m];
        if (!movie_takes_part(movie.index, p)) continue;
        Best best;
        for (int o = 0; o < 7; ++o) {
            if (o >= 1 && best.distance <= 4) break;
            if (o == 1 && best.distance > 27) continue;
            try_offset(pixels, stride, w, h, movie, p, movie.dy + kOffsets[o], 0, movie.index.n - 1, &best);
        }
        note_best(best);
        if (best.distance <= 9 && best.distance < winner) {
            winner = best.distance;
            movie.dy = best.dy;
            *movie_out = int32_t(m);
            *frame_out = best.frame;
        }
    }
    return winner != kNoDistance;
}

// The slot of a frame; with `request` one is taken for it (caller holds the lock).
Slot* slot_for(int32_t movie, int32_t frame, bool request) {
    for (Slot& slot : s_fmv.slots) {
        if (slot.movie == movie && slot.frame == frame) {
            slot.stamp = ++s_fmv.clock;
            return &slot;
        }
    }
    if (!request) return nullptr;
    Slot* victim = nullptr;
    for (Slot& slot : s_fmv.slots) {
        if (slot.state == kQueued || slot.state == kDecoding) continue;
        if (victim == nullptr || slot.stamp < victim->stamp) victim = &slot;
    }
    if (victim == nullptr) return nullptr;
    s_fmv.pixel_bytes -= victim->bytes;
    *victim = Slot{};
    victim->movie = movie;
    victim->frame = frame;
    victim->state = kQueued;
    victim->stamp = ++s_fmv.clock;
    s_wake.notify_one();
    return victim;
}

int serve(int32_t movie_index, int32_t n, GpuFmvHdFrame* out) {
    const FmvHdIndex& x = s_fmv.movies[size_t(movie_index)].index;
    const int64_t count = int64_t(x.n) * x.frames_per_signature;
    std::lock_guard<std::mutex> hold(s_lock);
    for (int64_t f = n; f < n + kReadAhead && f < count; ++f) slot_for(movie_index, int32_t(f), true);
    const int64_t lowest = std::max<int64_t>(0, int64_t(n) - 2 * int64_t(x.frames_per_signature));
    for (int64_t f = n; f >= lowest; --f) {
        Slot* slot = slot_for(movie_index, int32_t(f), false);
        if (slot == nullptr || slot->state != kReady) continue;
        const bool same = s_fmv.handed_movie == movie_index && s_fmv.handed_frame == f && !s_fmv.output.empty();
        if (!same) {
            try {
                s_fmv.output.resize(slot->pixels.size());
            } catch (const std::bad_alloc&) {
                return 0;
            }
            std::memcpy(s_fmv.output.data(), slot->pixels.data(), slot->pixels.size());
            s_fmv.output_w = slot->width;
            s_fmv.output_h = slot->height;
            ++s_fmv.serial;
            s_fmv.handed_movie = movie_index;
            s_fmv.handed_frame = int32_t(f);
        }
        *out = GpuFmvHdFrame{s_fmv.output.data(), s_fmv.output_w, s_fmv.output_h, s_fmv.serial};
        ++s_fmv.hd_frames;
        return 1;
    }
    return 0;
}

}  // namespace

extern "C" {

int gpu_fmv_hd_lookup(const uint32_t* pixels, int width, int height, int visible_width, const GpuFmvPosition* position,
                      GpuFmvHdFrame* frame) {
    if (!s_fmv.initialised) initialise();
    if (!s_fmv.enabled || frame == nullptr || pixels == nullptr || position == nullptr || width < 1 ||
        width > 16384 || height < 1 || height > 16384)
        return 0;
    const GpuFmvPosition& p = *position;
    bool new_picture = true;
    if (s_fmv.saved) {
        const GpuFmvPosition& before = s_fmv.context;
        new_picture = p.mdec_decodes != before.mdec_decodes;
        if (p.epoch != before.epoch || p.stream_generation != before.stream_generation ||
            p.guest_cycle < before.guest_cycle || p.frame < before.frame)
            reset_tracking();
    }
    s_fmv.context = p;
    s_fmv.saved = true;
    ++s_fmv.queries;
    s_fmv.last_w = width;
    s_fmv.last_h = height;
    s_fmv.last_best = kNoDistance;
    s_fmv.last_best_frame = -1;
    const int w = visible_width > 0 && visible_width < width ? visible_width : width;
    int32_t movie = -1, signature = -1;
    if (!match(pixels, width, w, height, p, &movie, &signature)) {
        ++s_fmv.misses;
        reset_tracking();
        return 0;
    }
    if (movie != s_fmv.tracked_movie || signature != s_fmv.tracked_frame || new_picture) {
        s_fmv.tracked_movie = movie;
        s_fmv.tracked_frame = signature;
        s_fmv.match_cycle = p.guest_cycle;
        s_fmv.handed_movie = -1;
        s_fmv.handed_frame = -1;
    }
    const FmvHdIndex& x = s_fmv.movies[size_t(movie)].index;
    const uint32_t f = x.frames_per_signature;
    uint32_t k = 0;
    if (f >= 2 && x.rate_num != 0) {
        const double t = double(p.guest_cycle - s_fmv.match_cycle) / double(kCyclesPerSecond);
        const double at = t * x.rate_num / std::max<uint32_t>(x.rate_den, 1) * f;
        k = at >= f ? f - 1 : at > 0 ? uint32_t(at) : 0;
    }
    return serve(movie, int32_t(uint32_t(signature) * f + k), frame);
}

void gpu_fmv_hd_reset_tracking(void) { reset_tracking(); }

void gpu_fmv_hd_shutdown(void) { shutdown_all(); }

void gpu_fmv_hd_stats(uint64_t* hd_frames, uint64_t* queries, uint64_t* misses) {
    if (hd_frames != nullptr) *hd_frames = s_fmv.hd_frames;
    if (queries != nullptr) *queries = s_fmv.queries;
    if (misses != nullptr) *misses = s_fmv.misses;
}

int gpu_fmv_hd_debug_json(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    const int32_t dy = s_fmv.tracked_movie >= 0 ? s_fmv.movies[size_t(s_fmv.tracked_movie)].dy : 0;
    const GpuFmvPosition& c = s_fmv.context;
    const int printed = std::snprintf(
        buffer, size_t(size),
        "\"init\":%d,\"enabled\":%d,\"movies\":%d,\"queries\":%llu,\"hd_frames\":%llu,\"misses\":%llu,"
        "\"last_src\":[%d,%d],\"last_best_dist\":%u,\"last_best_frame\":%d,\"cur_src\":%d,\"dy\":%d,"
        "\"guest_cycle\":%llu,\"epoch\":%llu,\"stream_generation\":%llu,\"stream_lba\":%d,\"delivered_lba\":%d,"
        "\"decode_serial\":%u",
        s_fmv.initialised ? 1 : 0, s_fmv.enabled ? 1 : 0, int(s_fmv.movies.size()),
        static_cast<unsigned long long>(s_fmv.queries), static_cast<unsigned long long>(s_fmv.hd_frames),
        static_cast<unsigned long long>(s_fmv.misses), s_fmv.last_w, s_fmv.last_h, s_fmv.last_best,
        s_fmv.last_best_frame, s_fmv.tracked_frame, dy, static_cast<unsigned long long>(c.guest_cycle),
        static_cast<unsigned long long>(c.epoch), static_cast<unsigned long long>(c.stream_generation), c.stream_lba,
        c.delivered_lba, c.mdec_decodes);
    return std::clamp(printed, 0, size - 1);
}

}  // extern "C"
