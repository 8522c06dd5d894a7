// Seed corpora for the fuzz targets, made with the test-disc kit: writes one folder per target
// below the given folder.
//
// usage: make_seeds OUTPUT_FOLDER
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include "devices/cdrom/iso_reader.h"
#include "devices/chd/chd.h"
#include "devices/disc_fixtures.h"
#include "fuzz/derived_disc_source.h"
#include "gpu/png_writer.h"
#include "runtime/bios/ps1_exe.h"
#include "runtime/crc32.h"
#include "support/child_process.h"
#include "tools/chd_fixtures/chd_fixture.h"
#include "tools/chd_fixtures/chd_writer.h"

namespace fs = std::filesystem;
using disc_test::Bytes;

namespace {

std::string out_folder;

void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(out_folder + "/" + target);
    disc_test::write_bytes(out_folder + "/" + target + "/" + name, bytes);
}

Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The image from LBA 16 on, as the cooked-image targets take it.
Bytes from_sector_16(const Bytes& image) {
    return Bytes(image.begin() + std::min<size_t>(image.size(), 16 * 2048), image.end());
}

void iso_seeds(const disc_test::MasteredDisc& disc) {
    const Bytes sample = disc_test::build_iso({{"SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\r\n"},
                                               {"SLUS_000.01", disc_test::exe_file(3000, 7)},
                                               {"DATA/FILE.TXT", "hello"}});
    seed("fuzz_iso9660", "built.iso", from_sector_16(sample));
    seed("fuzz_disc_identity", "built.iso", [&] {
        Bytes b{0};
        const Bytes tail = from_sector_16(sample);
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    }());
    if (disc.iso.empty()) return;
    // xorriso's image, cut short after its directories: the files' data is not what is fuzzed.
    Bytes mastered = disc_test::read_bytes(disc.iso);
    mastered.resize(std::min<size_t>(mastered.size(), 30 * 2048));
    seed("fuzz_iso9660", "xorriso.iso", from_sector_16(mastered));
}

void cue_seeds(const disc_test::MasteredDisc& disc) {
    seed("fuzz_cue_sheet", "one-track.cue", text_bytes("FILE \"a.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
    seed("fuzz_cue_sheet", "gaps.cue",
         text_bytes("REM test\r\nFILE a.bin BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
                    "    POSTGAP 00:00:02\r\n  TRACK 02 AUDIO\r\n    PREGAP 00:00:05\r\n    INDEX 00 00:00:20\r\n"
                    "    INDEX 01 00:00:30\r\n"));
    seed("fuzz_cue_sheet", "files.cue",
         text_bytes("FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\nFILE \"b.wav\" WAVE\n"
                    "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"));
    if (!disc.cue.empty()) {
        std::string text;
        for (uint8_t c : disc_test::read_bytes(disc.cue)) text.push_back(char(c));
        seed("fuzz_cue_sheet", "discmaster.cue", text_bytes(text));
    }
}

void chd_seeds(const disc_test::ScratchDir& dir) {
    // Small CHDs of the standard disc with a short audio track: chdman's codecs when chdman is
    // installed, the zstd CD codec from the fixture writer.
    const disc_test::MasteredDisc disc =
        disc_test::master_standard_disc(dir, "chdseed", {"--audio-sectors", "12", "--audio-pregap", "4"});
    for (const char* codecs : {"cdlz,cdzl,cdfl", "cdzl", "huff"}) {
        if (disc.cue.empty() || chd_fixture::find_chdman().empty()) break;
        const std::string chd = dir.file(std::string("seed-") + codecs + ".chd");
        if (!chd_fixture::chdman_createcd(disc.cue, chd, codecs, 9792)) continue;
        const Bytes bytes = disc_test::read_bytes(chd);
        seed("fuzz_chd", std::string(codecs) + ".chd", bytes);
        if (bytes.size() > 64 * 1024) continue;  // identification reads whole images: small seeds only
        Bytes tagged{2};
        tagged.insert(tagged.end(), bytes.begin(), bytes.end());
        seed("fuzz_disc_identity", std::string(codecs) + ".chd", tagged);
    }
    const Bytes raw = disc.bin.empty() ? Bytes() : disc_test::read_bytes(disc.bin);
    if (raw.size() < 20 * 2352) return;
    Bytes data;
    for (size_t off = 0; off < 20 * 2352; off += 2352) {
        data.insert(data.end(), raw.begin() + off, raw.begin() + off + 2352);
        data.insert(data.end(), 96, 0);
    }
    const char* meta = "TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE FRAMES:20 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:2";
    std::vector<uint8_t> text(meta, meta + std::strlen(meta) + 1);
    if (chd_writer::write(dir.file("z.chd"), CHD_MAKE_TAG('c', 'd', 'z', 's'), 4 * 2448, 2448, data,
                          {{CDROM_TRACK_METADATA2_TAG, 1, text}}))
        seed("fuzz_chd", "cdzs.chd", disc_test::read_bytes(dir.file("z.chd")));
}

void exe_seeds(const disc_test::MasteredDisc& disc) {
    PSXZorv::PS1ExeHeader header;
    std::memcpy(header.bytes.data(), "PS-X EXE", 8);
    header.set_word(PSXZorv::PS1ExeHeader::kEntryPcOffset, 0x80010000);
    header.set_word(PSXZorv::PS1ExeHeader::kLoadAddressOffset, 0x80010000);
    header.set_word(PSXZorv::PS1ExeHeader::kTextSizeOffset, 2048);
    Bytes exe(header.bytes.begin(), header.bytes.end());
    exe.resize(4096, 0);
    seed("fuzz_psx_exe", "minimal.exe", exe);
    if (!disc.exe_body.empty()) {
        const Bytes iso_exe = disc_test::read_bytes(fs::path(disc.iso).parent_path().string() + "/seeds-tree/SLUS_000.01");
        if (!iso_exe.empty()) seed("fuzz_psx_exe", "disc.exe", iso_exe);
    }
}

// Manifests that reach every section of the mod manifest reader.
void manifest_seeds() {
    const std::string head = "format_version = 13\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"Demo\"\nprepare = \"donor\"\n"
                             "author_link = [{ name = \"a\", url = \"https://a\" }]\n"
                             "[[target]]\ngame_id = \"SLUS-00001\"\ndisc_sha256 = \"" + std::string(64, 'a') + "\"\n";
    seed("fuzz_mod_manifest", "legacy.toml",
         text_bytes("format_version = 1\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"Demo\"\n[[target]]\ngame_id = \"x\"\n"
                    "[[option]]\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 0\n"
                    "[[derived_disc]]\npatch = \"delta.vcdiff\"\npatch_sha256 = \"" + std::string(64, 'a') +
                    "\"\noutput_size = 1\noutput_sha256 = \"" + std::string(64, 'a') + "\"\nwhen = { n = \"1\" }\n"));
    seed("fuzz_mod_manifest", "features.toml",
         text_bytes(head + "[[feature]]\nid = \"f\"\nname = \"F\"\n"
                    "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = 0\nmax = 255\ndefault = 0\n"
                    "[[option]]\nfeature = \"f\"\nid = \"m\"\nlabel = \"M\"\ntype = \"integer\"\nmin = 0\nmax = 255\ndefault = 1\n"
                    "[[option]]\nfeature = \"f\"\nid = \"b\"\nlabel = \"B\"\ntype = \"binding\"\nallow_wheel = true\n"
                    "default = \"key:4,wheel:up\"\n"
                    "[[resource]]\nfeature = \"f\"\nid = \"donor\"\nlabel = \"D\"\nsize = 10\nsha256 = \"" + std::string(64, 'a') +
                    "\"\n[[constraint]]\nfeature = \"f\"\nkind = \"ordered_integer\"\ndirection = \"nondecreasing\"\n"
                    "options = [\"n\", \"m\"]\n"
                    "[[requirement]]\nfeature = \"f\"\npackage = \"base\"\nrequires_feature = \"core\"\nwhen = { n = \"0\" }\n"
                    "[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"000000003412083c78560835\"\n"
                    "fields = [{ offset = 4, option = \"n\", encoding = \"mips_lui_ori_u32\" }, { replace = \"01\" }]\n"
                    "when_integer = { option = \"m\", op = \"ge\", value = 1 }\n"
                    "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 0\nfile = \"hello.bin\"\nsha256 = "
                    "\"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824\"\n"
                    "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 0\nresource = \"donor\"\nsize = 10\nsha256 = \"" +
                    std::string(64, 'a') + "\"\nexpected_sha256 = \"" + std::string(64, 'a') + "\"\n"
                    "[[plugin]]\nfeature = \"f\"\nid = \"widescreen\"\nnetplay = \"input\"\n"));
}

// Debug request lines of several commands and shapes.
void debug_request_seeds() {
    const char* const lines[] = {
        R"({"cmd":"frame","id":7})",
        "frame",
        R"({"cmd":"press","buttons":65471,"frames":3,"port":2})",
        R"({"cmd":"set_input","layer":"host","buttons":"0xFFFE","lx":300,"lt":-1})",
        R"({"cmd":"input_route_append","frames":2,"buttons":"65534"})",
        R"({"cmd":"input_route_start","after_load":1})",
        R"({"cmd":"frame_range","start":0,"end":199})",
        R"({"cmd":"read_frame_ram","frame":0,"addr":2147483648,"len":128})",
        R"({"cmd":"clear_input","port":"3"})",
        R"({"cmd":"nothing","id":"0x10","tag":"id"})",
    };
    int n = 0;
    for (const char* line : lines) seed("fuzz_debug_request", "line" + std::to_string(n++), text_bytes(line));
}

// A translation table file with every kind of table, and a native text catalogue.
void text_seeds() {
    seed("fuzz_xlate_tables", "tables",
         text_bytes("[[entry]]\nsrc_hex = \"8341\"\nen = \"A\"\nram_addr = 0x80100000\nterm = \"ffff\"\n"
                    "[[glyph_label]]\naddr = 0x80100100\nsrc_hex = \"1111\"\nen = \"Go\"\nwidth = 4\n"
                    "[[vram_patch]]\nx = 1\ny = 2\nw = 1\nh = 1\nsrc_hex = \"3412\"\nen_hex = \"ff7f\"\n"
                    "[[msg_sep]]\naddr = 0x80100200\n"));
    seed("fuzz_native_catalog", "catalog",
         text_bytes("{\"schema\":1,\"language\":\"en\",\"entries\":[{\"id\":\"m\",\"original\":\"\\u3053\","
                    "\"translation\":\"Hi\",\"source_sha256\":\"" + std::string(64, 'a') + "\"}]}"));
}

// Output of an overlay compile run: errors, failure lines and the result line.
void compile_output_seeds() {
    seed("fuzz_compile_output", "run",
         text_bytes("\x10" "COMPILE ERROR in shard 1:\n unit.c:3: error: x\nSHARD FAIL [cc] shard 1\r\n"
                    "PSX_SHARD_RESULT ok=2 failed=1 skipped=0 units=3\n"));
    seed("fuzz_capture_file", "capture",
         text_bytes("[\n  {\n    \"schema\": \"psxzorv overlay capture v3\",\n    \"load_addr\": \"0x80180000\",\n"
                    "    \"size\": 8,\n    \"guard_bytes\": 4,\n    \"bytes_b64\": \"AQCCJAgA4AM=\",\n"
                    "    \"executed_pcs\": [\"0x80180000\"],\n    \"dispatch_entry_pcs\": [\"0x80180000\"],\n"
                    "    \"dispatch_entry_segments\": {\"kuseg\": [], \"kseg0\": [\"0x80180000\"], \"kseg1\": []},\n"
                    "    \"function_entry_pcs\": [],\n    \"seeds\": [\"0x80180000\"]\n  }\n]\n"));
}

// A ZIP package of one stored manifest, and a state.toml with every table.
void mod_store_seeds() {
    const std::string manifest = "format_version = 1\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"Demo\"\n";
    const std::string name = "manifest.toml";
    const uint32_t crc = crc32_compute(manifest.data(), manifest.size());
    Bytes zip;
    const auto put16 = [&](uint32_t v) { zip.push_back(uint8_t(v)); zip.push_back(uint8_t(v >> 8)); };
    const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    const auto put_text = [&](const std::string& text) { zip.insert(zip.end(), text.begin(), text.end()); };
    put32(0x04034B50); put16(20); put16(0); put16(0); put32(0); put32(crc);
    put32(uint32_t(manifest.size())); put32(uint32_t(manifest.size())); put16(uint32_t(name.size())); put16(0);
    put_text(name);
    put_text(manifest);
    const uint32_t directory = uint32_t(zip.size());
    put32(0x02014B50); put16(20); put16(20); put16(0); put16(0); put32(0); put32(crc);
    put32(uint32_t(manifest.size())); put32(uint32_t(manifest.size())); put16(uint32_t(name.size()));
    put16(0); put16(0); put16(0); put16(0); put32(0); put32(0);
    put_text(name);
    const uint32_t directory_size = uint32_t(zip.size()) - directory;
    put32(0x06054B50); put16(0); put16(0); put16(1); put16(1); put32(directory_size); put32(directory); put16(0);
    seed("fuzz_mod_zip", "stored.zip", zip);
    seed("fuzz_mod_state", "state.toml",
         text_bytes("format_version = 2\n\n[quick_mods]\n\"p/f\" = true\n\n[sources]\n\"music\" = \"/m\"\n"
                    "\n[[package]]\nid = \"p\"\nversion = \"1.0.0\"\nenabled = true\n[package.values]\nn = \"3\"\n"
                    "\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n[feature.values]\nm = \"a\\\"b\"\n"
                    "[feature.resources]\nr = \"/r\"\n"));
}

// Store contents for the state.toml writer (its input is split into texts and flags), and a real
// delta against the derived-disc target's source image, made by xdelta3 when it is installed.
void mod_writer_and_delta_seeds(const disc_test::ScratchDir& dir) {
    seed("fuzz_mod_state_writer", "texts.bin",
         text_bytes("\x02p/f\x01\x01music\x02/m\x01pkg\x031.0.0\x02f\x01\x01speed\x015\x01tex\x01/t"));
    const Bytes source = fuzz_derived_disc::source_image();
    Bytes modified = source;
    modified.resize(fuzz_derived_disc::kOutputBytes, 'd');
    std::memcpy(modified.data() + 100, "MODDED", 6);
    const std::string stock = dir.file("derived-stock.bin");
    const std::string output = dir.file("derived-output.bin");
    const std::string delta = dir.file("derived.vcdiff");
    disc_test::write_bytes(stock, source);
    disc_test::write_bytes(output, modified);
    if (testsupport::run_child({"xdelta3", "-e", "-f", "-s", stock, output, delta}).status != 0) return;
    seed("fuzz_derived_disc", "delta.vcdiff", disc_test::read_bytes(delta));
}

// A snapshot blob of the target's two providers: header, then (layout, name length, payload length,
// name, payload) records in name order.
void mod_snapshot_seeds() {
    Bytes blob;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) blob.push_back(uint8_t(v >> (8 * i)));
    };
    put32(0x504E534Du);
    put32(1);
    put32(2);
    put32(0);
    for (const auto& [layout, name, payload] : {std::tuple<uint32_t, std::string, std::string>{7, "a.pkg", "AAAA"},
                                                {3, "b.pkg", "bb"}}) {
        put32(layout);
        put32(uint32_t(name.size()));
        put32(uint32_t(payload.size()));
        blob.insert(blob.end(), name.begin(), name.end());
        blob.insert(blob.end(), payload.begin(), payload.end());
    }
    seed("fuzz_mod_snapshot", "two-records.bin", blob);
}

void append_bytes(void* context, void* data, int size) {
    auto* bytes = static_cast<Bytes*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Small PNG, JPEG and WebP pictures, and a tracking blob of one upload in two fragments.
void texture_seeds(const disc_test::ScratchDir& dir) {
    const std::string png = dir.file("seed.png");
    const uint8_t rgb[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    if (png_write_rgb_file(png.c_str(), rgb, 2, 2, nullptr)) seed("fuzz_texture_image", "2x2.png", disc_test::read_bytes(png));
    Bytes rgba(8 * 8 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37);
    Bytes jpeg;
    if (stbi_write_jpg_to_func(append_bytes, &jpeg, 8, 8, 4, rgba.data(), 75)) seed("fuzz_texture_image", "8x8.jpg", jpeg);
    for (const bool lossless : {false, true}) {
        uint8_t* webp = nullptr;
        const size_t length = lossless ? WebPEncodeLosslessRGBA(rgba.data(), 8, 8, 32, &webp)
                                       : WebPEncodeRGBA(rgba.data(), 8, 8, 32, 75.0f, &webp);
        if (length > 0) seed("fuzz_texture_image", lossless ? "8x8-lossless.webp" : "8x8.webp", Bytes(webp, webp + length));
        WebPFree(webp);
    }
    Bytes blob = {'H', 'D', 'T', '1'};
    auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) blob.push_back(uint8_t(v >> (8 * i)));
    };
    put(1, 4);
    put(5, 8);
    put(1, 4);
    put(0, 4);
    put(3, 8);
    put(0x12345678, 4);
    put(8, 2);
    put(4, 2);
    put(2, 4);
    for (const uint32_t v : {1020u, 0u, 4u, 4u, 0u, 0u, 0u, 0u, 4u, 4u, 4u, 0u}) put(v, 2);
    seed("fuzz_hdt1", "two-fragments.bin", blob);
    // An HD movie index of two signature frames of 2 x 2 cells, with its LBA table.
    Bytes index = {'F', 'M', 'V', 'H', 'D', '0', '0', '3'};
    for (const uint32_t v : {2u, 2u, 2u, 3u, 15u, 1u, 0u, 0u, 320u, 240u, 0xFFFFFFFFu, 0xFFFFFFFFu, 100u, 160u})
        for (int i = 0; i < 4; ++i) index.push_back(uint8_t(v >> (8 * i)));
    for (int i = 0; i < 8; ++i) index.push_back(uint8_t(30 * i));
    for (const uint32_t v : {100u, 130u})
        for (int i = 0; i < 4; ++i) index.push_back(uint8_t(v >> (8 * i)));
    seed("fuzz_fmv_hd_index", "two-frames.bin", index);
    const std::string p8 = "texupload-STP8-0123456789abcdef-FEDCBA9876543210-16x16-0-0-32x16-P0-255.png";
    seed("fuzz_duck_name", "p8.txt", text_bytes(p8));
    const std::string c16 = "texpage-C16-0123456789ABCDEF-256x256-8-4-16x16.tag.webp";
    seed("fuzz_duck_name", "c16.txt", text_bytes(c16));
    seed("fuzz_duck_config", "options.yaml",
         text_bytes("MaxVRAMWriteSplits: 4 # c\nDumpTexturePages: 'yes'\nMaxHashCacheEntries: 9\nAliases:\n"
                    "  texupload-C16-0123456789ABCDEF-16x16-0-0-16x16: art/a.png\n"
                    "  texupload-C16-1123456789ABCDEF-16x16-0-0-16x16: |\n      art/a.png\n"));
}

// Overlay unit manifests: a hosted unit with its pair id and segment, and an orphan one.
void overlay_ranges_seeds() {
    seed("fuzz_overlay_ranges", "hosted.ranges",
         text_bytes("# psxzorv overlay provenance hosted-v1\nS 80000000\nP 7\nF 80010000 1C2B3A49\n"
                    "R 80010000 40\nF 80010100 00000000\nR 80010100 4\nR 80010200 1C\n"));
    seed("fuzz_overlay_ranges", "orphan.ranges",
         text_bytes("# psxzorv overlay provenance orphan-v1\r\nS A0000000\r\nF A0180000 FFFFFFFF\r\nR A0180000 800\r\n"));
}

// A game.toml that reaches the program, recompiler, runtime, netplay, widescreen and site tables,
// and a game options file of [[option]] tables (the target reads each text both ways).
void game_toml_seeds() {
    const std::string game =
        "[game]\nname = \"Demo\"\nexe = \"bin/MAIN.EXE\"\nload_address = \"0x80010000\"\n"
        "entry_pc = \"0x80010100\"\ntext_size = \"0x800\"\nstack_base = \"0x801FFF00\"\n"
        "[recompiler]\nseeds = \"seeds.txt\"\n";
    seed("fuzz_game_toml", "program.toml", text_bytes(game));
    seed("fuzz_game_toml", "tables.toml",
         text_bytes(game +
                    "[[recompiler.patch]]\nid = \"fix\"\naddress = \"80010000\"\nexpected = \"0\"\n"
                    "replacement = \"1\"\nnote = \"n\"\n"
                    "[[draw_distance.clamp]]\naddress = \"80010000\"\nexpected = \"24820010\"\nreg = 4\nmax = 9\n"
                    "[[mod_immediate.sites]]\naddress = \"801FFFFC\"\nexpected = \"24420001\"\ngroup = 0\n"
                    "values = [65535, -32768, 7]\n"
                    "[runtime]\ndebug_port = 4370\n[netplay]\nlocal_viewport = \"vertical_split\"\n"
                    "[widescreen]\nauto_ui_anchor = \"edges\"\n"));
    seed("fuzz_game_toml", "game_options.toml",
         text_bytes("[[option]]\nname = \"volume\"\naddr = \"0x800F0000\"\nsize = 1\nmin = 0\nmax = 10\n"
                    "[[option]]\nname = \"speed\"\naddr = \"800F0002\"\nsize = 2\ninit_store_pc = \"80012345\"\n"));
}

// A settings file of several tables, and a bare value as a --set override takes it.
void settings_toml_seeds() {
    seed("fuzz_settings_toml", "settings.toml",
         text_bytes("[video]\nfast_boot = true\nbios_hle = false\nwindow_width = 640\nfullscreen = 2\n"
                    "vsync = \"adaptive\"\nrenderer = \"vulkan\"\nframe_interpolation_fps = 90\nfov_scale = 2\n"));
    seed("fuzz_settings_toml", "value.txt", text_bytes("\"software\""));
}

void put_u32(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// Savestate inputs: edits of the target's valid states (first byte odd: a truncation length, then
// bit positions to flip) and containers of their own (first byte even) whose header the loader
// accepts, so that the fuzzer starts at the sections.
void boot_state_seeds() {
    for (const uint8_t base : {1, 3}) {
        seed("fuzz_boot_state", "whole-" + std::to_string(base), Bytes{base});
        Bytes cut{base};
        put_u32(cut, 36 + 16 + 100);
        seed("fuzz_boot_state", "cut-" + std::to_string(base), cut);
        Bytes flips{base};
        put_u32(flips, 0xFFFFFFFFu);
        for (const uint32_t bit : {8 * 40u + 3, 8 * 60u, 8 * 1000u + 7, 8 * 70000u + 1}) put_u32(flips, bit);
        seed("fuzz_boot_state", "flips-" + std::to_string(base), flips);
    }
    // Magic, version, integrity 1 and entry 2 as the target saves, code-generator hash, ABI tag,
    // code-generator version, section count, layout; then a CPU section cut short.
    Bytes container{0};
    for (const uint32_t word : {0x50535842u, 17u, 1u, 2u, 0x68AD6057u, 37u, 19u, 1u, 0x6517172Cu}) put_u32(container, word);
    put_u32(container, 1);
    put_u32(container, 0);
    put_u32(container, 8);
    put_u32(container, 0);
    container.resize(container.size() + 8, 0);
    seed("fuzz_boot_state", "header.pst", container);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUTPUT_FOLDER\n");
        return 1;
    }
    out_folder = argv[1];
    disc_test::ScratchDir dir;
    const disc_test::MasteredDisc disc = disc_test::master_standard_disc(dir, "seeds");
    iso_seeds(disc);
    cue_seeds(disc);
    chd_seeds(dir);
    exe_seeds(disc);
    manifest_seeds();
    debug_request_seeds();
    text_seeds();
    compile_output_seeds();
    mod_store_seeds();
    mod_writer_and_delta_seeds(dir);
    mod_snapshot_seeds();
    texture_seeds(dir);
    overlay_ranges_seeds();
    game_toml_seeds();
    settings_toml_seeds();
    boot_state_seeds();
    return 0;
}
