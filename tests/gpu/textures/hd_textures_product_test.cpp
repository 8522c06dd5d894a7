// The product with a replacement-texture pack: a guest program of ours uploads a 4-bit texture and
// its palette and draws two sprites of it; a pack made here holds the texture recoloured and scaled
// 4x, installed as the default folder of a mod package whose feature runs the replacement-texture
// plugin. The OpenGL renderer at internal scale 4 under Xvfb shows the replacement's colours where
// the sprites are, and the original colours without the pack or when the upload was cut. And HD
// movies: a guest picture in 24-bit colour recognised among the movies of a folder made here shows
// the movie's high-resolution frame.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_client.h"
#include "frontend/program_runner.h"
#include "gpu/name_keyed_pack/duck_texture_key.h"
#include "gpu/png_writer.h"
#include "gpu/textures/hd_texture_pack.h"
#include "guest/video/fmvmdec.h"
#include "guest/video/fmvshow.h"
#include "guest/video/hdsprite.h"
#include "pack_files.h"
#include "support/eventually.h"
#include "support/guest_disc.h"
#include "support/window_dump.h"
#include "support/x_server.h"

namespace hd_textures_product_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "psxzorv-hd-textures-test";

using Picture = testsupport::WindowPicture;

// Pixels of the window by the colour class the sprites can show.
struct Colours {
    size_t red = 0, blue = 0, yellow = 0, white = 0;
};

Colours count(const Picture& p) {
    Colours c;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
        const int r = p.rgb[i], g = p.rgb[i + 1], b = p.rgb[i + 2];
        if (r > 200 && g < 60 && b < 60) ++c.red;
        if (b > 200 && r < 60 && g < 60) ++c.blue;
        if (r > 200 && g > 200 && b < 60) ++c.yellow;
        if (r > 200 && g > 200 && b > 200) ++c.white;
    }
    return c;
}

// The guest's texture words as it uploads them, and its palette.
std::vector<uint16_t> texture_words() {
    std::vector<uint16_t> words;
    for (int v = 0; v < HDSPRITE_TEX_H; ++v) {
        for (int w = 0; w < HDSPRITE_TEX_W_WORDS; ++w) {
            uint16_t word = 0;
            for (int k = 0; k < 4; ++k) {
                const int u = w * 4 + k;
                const int index = (u == 0 || v == 0 || u == 63 || v == 15) ? 2 : 1;
                word = uint16_t(word | index << (4 * k));
            }
            words.push_back(word);
        }
    }
    return words;
}

// The sprite scaled 4x as opaque RGBA, each pixel coloured by `paint` from whether its texel lies
// on the sprite's border.
template <typename Paint>
std::vector<uint8_t> scaled_picture(Paint paint) {
    std::vector<uint8_t> rgba(256 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            const int u = x / 4, v = y / 4;
            uint8_t* p = &rgba[(size_t(y) * 256 + x) * 4];
            paint(p, u == 0 || v == 0 || u == 63 || v == 15);
            p[3] = 255;
        }
    return rgba;
}

// The sprite's texels recoloured (inside blue, border yellow) and scaled 4x.
std::vector<uint8_t> replacement_picture() {
    return scaled_picture([](uint8_t* p, bool border) {
        p[0] = border ? 255 : 0;
        p[1] = border ? 255 : 0;
        p[2] = border ? 0 : 255;
    });
}

// Palette indices in red, scaled 4x, with the border and the inside swapped: white inside (index 2),
// red on the border (index 1).
std::vector<uint8_t> index_picture() {
    return scaled_picture([](uint8_t* p, bool border) { p[0] = border ? 1 : 2; });
}

class HdTexturesProduct : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
        write_file(install_ / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    }

    // A mod package whose feature opens `pack` (inside the package) with the plugin; with `port`
    // also the debug server.
    fs::path install_package(bool port = false, bool dump = false) {
        const fs::path package = install_ / "mods" / "installed" / "hdtex" / "1.0.0";
        write_file(package / "manifest.toml",
                   "format_version = 13\nid = \"hdtex\"\nversion = \"1.0.0\"\nname = \"HD textures\"\n"
                   "[[target]]\ngame_id = \"*\"\n"
                   "[[feature]]\nid = \"hd-textures\"\nname = \"HD textures\"\ndefault_enabled = true\n"
                   "[[resource]]\nfeature = \"hd-textures\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"folder\"\n"
                   "default = \"pack\"\n"
                   "[[plugin]]\nfeature = \"hd-textures\"\nid = \"psx.hd-textures\"\n" +
                       std::string(dump ? "[[option]]\nfeature = \"hd-textures\"\nid = \"dump\"\nlabel = \"Dump\"\n"
                                          "type = \"boolean\"\ndefault = \"true\"\n"
                                        : "") +
                       std::string(port ? "[[plugin]]\nfeature = \"hd-textures\"\nid = \"psx.debug-server\"\n" : ""));
        return package / "pack";
    }

    // A flat pack holding the sprite texture's replacement under its exact key, or a picture of
    // palette indices under its index key.
    void write_pack(const fs::path& pack, bool index = false) {
        fs::create_directories(pack);
        const std::vector<uint16_t> words = texture_words();
        std::vector<uint16_t> vram(524288, 0);
        const uint16_t palette[4] = {0x0421, HDSPRITE_RED, HDSPRITE_WHITE, 0x0421};
        for (int i = 0; i < 16; ++i) vram[size_t(HDSPRITE_CLUT_Y) * 1024 + HDSPRITE_CLUT_X + i] = palette[i < 4 ? i : 3];
        char name[32];
        if (index) {
            std::snprintf(name, sizeof name, "%08X-index.png", hd_texture_crc32_words_le(words.data(), words.size()));
            ASSERT_TRUE(pack_files::write_png((pack / name).string(), 256, 64, index_picture()));
            return;
        }
        std::snprintf(name, sizeof name, "%08X-%08X.png", hd_texture_crc32_words_le(words.data(), words.size()),
                      hd_texture_hash_clut(vram.data(), vram.size(), HDSPRITE_CLUT_X, HDSPRITE_CLUT_Y, 0));
        ASSERT_TRUE(pack_files::write_png((pack / name).string(), 256, 64, replacement_picture()));
        write_file(pack / "Hashes.ini", std::string(name).substr(0, 17) + " = sprite\n");
    }

    // A name-keyed pack: the replacement under replacements/, named by the XXH3 hashes of the
    // uploaded words and of the 16 palette words.
    // With `halves` two images, each standing for one half of the texture; with `white_right_half`
    // the whole replacement and a white image for the right half of the texture.
    void write_name_keyed_pack(const fs::path& pack, bool halves = false, bool white_right_half = false) {
        const std::vector<uint16_t> words = texture_words();
        uint16_t palette[16];
        for (int i = 0; i < 16; ++i) palette[i] = i == 1 ? HDSPRITE_RED : i == 2 ? HDSPRITE_WHITE : 0x0421;
        DuckTextureKey key{};
        key.texture_hash = duck_texture_hash_words_le(words.data(), words.size());
        key.palette_hash = duck_texture_hash_words_le(palette, 16);
        key.source_width = HDSPRITE_TEX_W_WORDS;
        key.source_height = HDSPRITE_TEX_H;
        key.region_width = HDSPRITE_TEX_W_WORDS * 4;
        key.region_height = HDSPRITE_TEX_H;
        key.palette_max = 15;
        char name[192];
        fs::create_directories(pack / "replacements" / "sprites");
        if (!halves) {
            ASSERT_EQ(duck_texture_format_name(&key, name, sizeof name), 1);
            ASSERT_TRUE(pack_files::write_png(
                (pack / "replacements" / "sprites" / (std::string(name) + ".png")).string(), 256, 64,
                replacement_picture()));
            if (!white_right_half) return;
            key.region_x = 32;
            key.region_width = 32;
            ASSERT_EQ(duck_texture_format_name(&key, name, sizeof name), 1);
            ASSERT_TRUE(pack_files::write_png(
                (pack / "replacements" / "sprites" / (std::string(name) + ".png")).string(), 128, 64,
                pack_files::solid(128, 64, 0xFFFFFFFFu)));
            return;
        }
        // Two images, each standing for one half of the texture: the draw needs both.
        const std::vector<uint8_t> whole = replacement_picture();
        for (int half = 0; half < 2; ++half) {
            key.region_x = uint16_t(half * 32);
            key.region_width = 32;
            ASSERT_EQ(duck_texture_format_name(&key, name, sizeof name), 1);
            std::vector<uint8_t> part;
            for (int y = 0; y < 64; ++y)
                part.insert(part.end(), whole.begin() + (y * 256 + half * 128) * 4,
                            whole.begin() + (y * 256 + half * 128 + 128) * 4);
            ASSERT_TRUE(pack_files::write_png(
                (pack / "replacements" / "sprites" / (std::string(name) + ".png")).string(), 128, 64, part));
        }
    }

    // Starts `program` on its disc in a window (with the debug port when given, and `env` added to
    // its environment).
    std::unique_ptr<ProgramRun> start(const std::string& program, int port = 0,
                                      const std::map<std::string, std::string>& env = {}) {
        const std::string iso = (install_ / (program + ".iso")).string();
        std::string upper = program;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(testsupport::master_guest_disc(install_.path(), iso, program, upper + ".EXE"));
        std::vector<std::string> args = {"--disc", iso, "--renderer", "opengl", "--window-title", kTitle};
        if (port != 0) args.insert(args.end(), {"--debug-port", std::to_string(port)});
        std::map<std::string, std::string> environment = {{"DISPLAY", x_.display()},
                                                          {"SDL_VIDEODRIVER", "x11"},
                                                          {"SDL_AUDIODRIVER", "dummy"},
                                                          {"PSX_NO_LAUNCHER", "1"},
                                                          {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                          {"PSX_INTERNAL_RESOLUTION", "4x"}};
        environment.insert(env.begin(), env.end());
        auto run = std::make_unique<ProgramRun>(PSXZORV_PROGRAM, install_.path(), install_.path(), args, environment);
        EXPECT_TRUE(run->wait_for_output("executing from PC"));
        return run;
    }

    // Captures the window once the sprites show, a little later again (the sprites are drawn whole
    // every frame), and keeps the picture as `png_name`.
    Colours capture(const char* png_name) {
        const fs::path dump = install_ / "window.xwd";
        Picture shot;
        Colours seen;
        const int attempts = int(std::chrono::milliseconds(testsupport::kProductWait).count() / 250);
        for (int attempt = 0; attempt < attempts && seen.red + seen.blue + seen.white < 4000; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (Picture p = testsupport::dump_window(x_.display(), kTitle, dump); p.width > 0) {
                shot = std::move(p);
                seen = count(shot);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (Picture p = testsupport::dump_window(x_.display(), kTitle, dump); p.width > 0) {
            shot = std::move(p);
            seen = count(shot);
        }
        const fs::path png = fs::path(PSXZORV_TEST_TMP) / png_name;
        fs::create_directories(png.parent_path());
        if (FILE* f = std::fopen(png.c_str(), "wb")) {
            if (shot.width > 0) png_write_rgb(f, shot.rgb.data(), int(shot.width), int(shot.height));
            std::fclose(f);
        }
        return seen;
    }

    static std::string stop(ProgramRun& run) {
        run.send(SIGTERM);
        const RunResult& r = run.finish();
        return "exit " + std::to_string(r.exit_status) + " signal " + std::to_string(r.signal) + "\n" + r.out + r.err;
    }

    // Runs `program` on its disc in a window and captures the window once the sprites show.
    Colours run(const std::string& program, const char* png_name, std::string* out) {
        std::unique_ptr<ProgramRun> run = start(program);
        const Colours seen = capture(png_name);
        *out = stop(*run);
        return seen;
    }

    // Asks the debug port until the answer to `request` holds `wanted`, for up to a wait's cap.
    static bool until(int port, const std::string& request, const std::string& wanted) {
        const int attempts = int(std::chrono::milliseconds(testsupport::kProductWait).count() / 100);
        for (int i = 0; i < attempts; ++i) {
            if (debug_exchange(port, request + "\n").find(wanted) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    testsupport::XServer x_;
    TempFolder install_;
};

TEST_F(HdTexturesProduct, TheSpritesShowTheReplacementAndTheOriginalWithoutThePack) {
    std::string out;
    const Colours plain = run("hdsprite", "hd_textures_product_off.png", &out);
    EXPECT_GT(plain.red, 4000u) << out;  // two sprites of 128 x 32 window pixels, mostly red
    EXPECT_EQ(plain.blue, 0u);

    write_pack(install_package());
    const Colours replaced = run("hdsprite", "hd_textures_product_on.png", &out);
    EXPECT_NE(out.find("psxzorv: texture pack '"), std::string::npos) << out;
    EXPECT_NE(out.find(": 1 replacements, 0 ambiguous, 0 ignored"), std::string::npos) << out;
    EXPECT_GT(replaced.blue, 4000u) << out;
    EXPECT_GT(replaced.yellow, 200u);  // the replacement's border
    EXPECT_LT(replaced.red, 100u);
}

TEST_F(HdTexturesProduct, ANameKeyedPackReplacesTheSprites) {
    write_name_keyed_pack(install_package());
    std::string out;
    const Colours replaced = run("hdsprite", "hd_textures_product_name_keyed.png", &out);
    EXPECT_NE(out.find(": 1 replacements, 0 ambiguous, 0 ignored"), std::string::npos) << out;
    EXPECT_GT(replaced.blue, 4000u) << out;
    EXPECT_GT(replaced.yellow, 200u);
    EXPECT_LT(replaced.red, 100u);
}

TEST_F(HdTexturesProduct, APackThatCoversTheDrawWithTwoPartialImages) {
    write_name_keyed_pack(install_package(), true);
    std::string out;
    const Colours composed = run("hdsprite", "hd_textures_product_composed.png", &out);
    EXPECT_NE(out.find(": 2 replacements, 0 ambiguous, 0 ignored"), std::string::npos) << out;
    EXPECT_GT(composed.blue, 4000u) << out;
    EXPECT_GT(composed.yellow, 200u);
    EXPECT_LT(composed.red, 100u);
}

TEST_F(HdTexturesProduct, AFinerImageOverAWholeOneIsComposed) {
    write_name_keyed_pack(install_package(), false, true);
    std::string out;
    const Colours composed = run("hdsprite", "hd_textures_product_whole_and_half.png", &out);
    EXPECT_NE(out.find(": 2 replacements, 0 ambiguous, 0 ignored"), std::string::npos) << out;
    EXPECT_GT(composed.white, 3000u) << out;  // the right halves, from the finer image
    EXPECT_GT(composed.blue, 1500u);          // the left halves, from the whole image
    EXPECT_LT(composed.red, 100u);
}

TEST_F(HdTexturesProduct, ADumpedTextureEditedAndMovedIntoReplacementsIsShown) {
    const fs::path pack = install_package(false, true);
    fs::create_directories(pack);
    std::string out;
    run("hdsprite", "hd_textures_product_dumping.png", &out);
    std::vector<fs::path> dumped;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pack / "dumps", ec)) dumped.push_back(e.path());
    ASSERT_EQ(dumped.size(), 1u) << out;
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(dumped[0].c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 16);
    // The guest's texels: index 2 (white) on the border, index 1 (red) inside.
    std::vector<uint8_t> edited(size_t(w) * h * 4);
    bool same = true;
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            const bool border = u == 0 || v == 0 || u == 63 || v == 15;
            const unsigned char* p = pixels + (v * w + u) * 4;
            const std::vector<int> want = border ? std::vector<int>{255, 255, 255, 255} : std::vector<int>{255, 0, 0, 255};
            same = same && std::vector<int>(p, p + 4) == want;
            uint8_t* e = &edited[(size_t(v) * w + u) * 4];
            e[0] = border ? 255 : 0;  // recoloured: yellow border, blue inside
            e[1] = border ? 255 : 0;
            e[2] = border ? 0 : 255;
            e[3] = 255;
        }
    stbi_image_free(pixels);
    EXPECT_TRUE(same) << "the dump holds the guest's texels";
    fs::create_directories(pack / "replacements");
    ASSERT_TRUE(pack_files::write_png((pack / "replacements" / dumped[0].filename()).string(), w, h, edited));
    fs::remove(dumped[0]);
    const Colours replaced = run("hdsprite", "hd_textures_product_dump_replaced.png", &out);
    EXPECT_NE(out.find(": 1 replacements, 0 ambiguous, 0 ignored"), std::string::npos) << out;
    EXPECT_GT(replaced.blue, 4000u) << out;
    EXPECT_GT(replaced.yellow, 200u);
    EXPECT_LT(replaced.red, 100u);
}

TEST_F(HdTexturesProduct, AnIndexPictureTakesItsColoursFromTheLivePalette) {
    write_pack(install_package(), true);
    std::string out;
    const Colours shown = run("hdsprite", "hd_textures_product_index.png", &out);
    EXPECT_GT(shown.white, 4000u) << out;
    EXPECT_GT(shown.red, 200u);  // the border
    EXPECT_LT(shown.red, 2000u);
}

TEST_F(HdTexturesProduct, ASavestateKeepsTheReplacementAndAnotherPackRefusesIt) {
    const fs::path pack = install_package(true);
    write_pack(pack);
    const int port = free_loopback_port();
    std::unique_ptr<ProgramRun> run = start("hdsprite", port);
    EXPECT_GT(capture("hd_textures_product_before_save.png").blue, 4000u);
    EXPECT_NE(debug_exchange(port, "{\"cmd\":\"savestate\",\"slot\":1,\"op\":\"save\",\"id\":8}\n")
                  .find("\"ok\":true"),
              std::string::npos);
    ASSERT_TRUE(until(port, "savestate_status", "\"pending\":0,\"last_ok\":1,\"last_op\":\"save\""));
    size_t companions = 0;
    for (const auto& e : fs::recursive_directory_iterator(install_.path()))
        companions += e.path().extension() == ".hdres";
    EXPECT_EQ(companions, 1u);
    EXPECT_NE(debug_exchange(port, "{\"cmd\":\"savestate\",\"slot\":1,\"op\":\"load\",\"id\":9}\n")
                  .find("\"ok\":true"),
              std::string::npos);
    ASSERT_TRUE(until(port, "savestate_status", "\"last_op\":\"load\""));
    EXPECT_GT(capture("hd_textures_product_after_load.png").blue, 4000u);
    std::string out = stop(*run);
    EXPECT_NE(out.find("savestate: LOADED slot 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("HD texture residency not restored"), std::string::npos) << out;

    // Another key in the pack makes it another pack: the slot's residency is refused.
    ASSERT_TRUE(pack_files::write_png((pack / "1-2.png").string(), 1, 1, pack_files::solid(1, 1, 0)));
    run = start("hdsprite", port);
    capture("hd_textures_product_other_pack.png");
    debug_exchange(port, "{\"cmd\":\"savestate\",\"slot\":1,\"op\":\"load\",\"id\":9}\n");
    until(port, "savestate_status", "\"last_op\":\"load\"");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    out = stop(*run);
    EXPECT_NE(out.find("savestate: slot 1 HD texture residency not restored (different pack or VRAM); replacements "
                       "resume on new uploads"),
              std::string::npos)
        << out;
}

TEST_F(HdTexturesProduct, AnUploadCutByALaterWriteIsNotReplaced) {
    write_pack(install_package());
    std::string out;
    const Colours cut = run("hdspcut", "hd_textures_product_cut.png", &out);
    EXPECT_NE(out.find(": 1 replacements, 0 ambiguous, 0 ignored"), std::string::npos) << out;
    EXPECT_GT(cut.red, 4000u) << out;
    EXPECT_EQ(cut.blue, 0u);
}

TEST_F(HdTexturesProduct, AnHdMovieFrameStandsInForThe24BitPicture) {
    // One movie of one signature frame whose 4 x 4 grid is the guest's grey, over any disc position.
    const fs::path movies = install_ / "fmv_hd";
    write_file(movies / "liste.txt", "intro\n");
    std::string index = "FMVHD003";
    const auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) index.push_back(char(v >> (8 * i)));
    };
    for (const uint32_t v : {1u, 4u, 4u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 1000000u}) put(v);
    index.append(16, char(FMVSHOW_GREY));
    put(0);
    write_file(movies / "intro" / "index.bin", index);
    fs::create_directories(movies / "intro" / "frames");
    ASSERT_TRUE(pack_files::write_png((movies / "intro" / "frames" / "000000.png").string(), 640, 480,
                                      pack_files::solid(640, 480, 0x0000FFFF)));
    std::unique_ptr<ProgramRun> run = start("fmvshow", 0, {{"PSX_FMV_HD_DIR", movies.string()}});
    const Colours seen = capture("hd_movie_product.png");
    const std::string out = stop(*run);
    EXPECT_GT(seen.blue, 50000u) << out;
    // The decode threads end with the program: it leaves on its own at the stop signal.
    EXPECT_EQ(out.rfind("exit 0 signal 0", 0), 0u) << out;
}

// The colour class the window shows most of, among the four counted: "" when none shows.
std::string shown_class(const Colours& c) {
    const std::pair<size_t, const char*> classes[] = {{c.red, "red"}, {c.blue, "blue"}, {c.yellow, "yellow"},
                                                      {c.white, "white"}};
    const auto* most = &classes[0];
    for (const auto& k : classes) most = k.first > most->first ? &k : most;
    return most->first > 20000 ? most->second : "";
}

TEST_F(HdTexturesProduct, AnMdecMovieShowsTheHdFrameOfEachMovieFrameAndStartsAfreshAfterALoad) {
    // The guest's three grey movie frames, each a signature frame of two HD frames at two signature
    // frames a second: the second HD frame from a quarter second into the movie frame on. Red, red;
    // blue, blue; yellow, white.
    const fs::path movies = install_ / "fmv_hd";
    write_file(movies / "liste.txt", "movie\n");
    std::string index = "FMVHD002";
    const auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) index.push_back(char(v >> (8 * i)));
    };
    for (const uint32_t v : {uint32_t(FMVMDEC_FRAMES), 4u, 4u, 2u, 2u, 1u, 0u, 0u, 0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu})
        put(v);
    for (int f = 0; f < FMVMDEC_FRAMES; ++f) index.append(16, char(128 + FMVMDEC_STEP * (f - 1)));
    write_file(movies / "movie" / "index.bin", index);
    const uint32_t colours[2 * FMVMDEC_FRAMES] = {0xFF0000FFu, 0xFF0000FFu, 0x0000FFFFu,
                                                  0x0000FFFFu, 0xFFFF00FFu, 0xFFFFFFFFu};
    fs::create_directories(movies / "movie" / "frames");
    for (int n = 0; n < 2 * FMVMDEC_FRAMES; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.png", n);
        ASSERT_TRUE(pack_files::write_png((movies / "movie" / "frames" / name).string(), 64, 48,
                                          pack_files::solid(64, 48, colours[n])));
    }
    // The debug server, for the savestate.
    write_file(install_ / "mods" / "installed" / "debug" / "1.0.0" / "manifest.toml",
               "format_version = 13\nid = \"debug\"\nversion = \"1.0.0\"\nname = \"Debug\"\n"
               "[[target]]\ngame_id = \"*\"\n"
               "[[feature]]\nid = \"port\"\nname = \"Port\"\ndefault_enabled = true\n"
               "[[plugin]]\nfeature = \"port\"\nid = \"psx.debug-server\"\n");
    const int port = free_loopback_port();
    std::unique_ptr<ProgramRun> run =
        start("fmvmdec", port, {{"PSX_FMV_HD_DIR", movies.string()}, {"PSX_FMV_HD_LEGACY", "1"}});
    const fs::path dump = install_ / "window.xwd";
    // The classes shown, in order, until `wanted` shows (for up to a wait's cap).
    std::vector<std::string> seen;
    const auto watch_until = [&](const std::string& wanted) {
        const int attempts = int(std::chrono::milliseconds(testsupport::kProductWait).count() / 50);
        for (int i = 0; i < attempts; ++i) {
            if (Picture p = testsupport::dump_window(x_.display(), kTitle, dump); p.width > 0) {
                const std::string now = shown_class(count(p));
                if (!now.empty() && (seen.empty() || seen.back() != now)) seen.push_back(now);
                if (now == wanted) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // Through one whole pass of the movie: each frame's HD frames in turn.
    ASSERT_TRUE(watch_until("red"));
    ASSERT_TRUE(watch_until("white"));
    // Saved in the third frame after its second HD frame began, loaded again while it still shows.
    EXPECT_NE(debug_exchange(port, "{\"cmd\":\"savestate\",\"slot\":1,\"op\":\"save\",\"id\":8}\n").find("\"ok\":true"),
              std::string::npos);
    ASSERT_TRUE(until(port, "savestate_status", "\"pending\":0,\"last_ok\":1,\"last_op\":\"save\""));
    EXPECT_NE(debug_exchange(port, "{\"cmd\":\"savestate\",\"slot\":1,\"op\":\"load\",\"id\":9}\n").find("\"ok\":true"),
              std::string::npos);
    ASSERT_TRUE(until(port, "savestate_status", "\"last_op\":\"load\""));
    seen.push_back("load");
    // The loaded frame is tracked afresh: its first HD frame shows again, then its second.
    const bool again = watch_until("yellow") && watch_until("white");
    const std::string out = stop(*run);
    std::string order;
    for (const std::string& k : seen) order += k + " ";
    EXPECT_TRUE(again) << order << "\n" << out;
    const std::string pass = "red blue yellow white ";
    EXPECT_NE(order.find(pass), std::string::npos) << order;
    // Before the next pass of the movie (red, blue) comes round; the window may still show the last
    // picture before the load for a moment.
    std::string after = order.substr(order.find("load ") + 5);
    if (after.rfind("white ", 0) == 0) after = after.substr(6);
    EXPECT_EQ(after.rfind("yellow white", 0), 0u) << order;
    EXPECT_NE(out.find("savestate: LOADED slot 1"), std::string::npos) << out;
}

}  // namespace

}  // namespace hd_textures_product_test
