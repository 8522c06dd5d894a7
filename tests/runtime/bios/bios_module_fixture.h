// Test helpers for BIOS code modules: images with a chosen CRC-32, a stand-in toolchain whose
// build script compiles a tiny module with gcc, and modules compiled directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/crc32.h"
#include "support/child_process.h"
#include "support/files.h"

namespace biosmod {

namespace fs = std::filesystem;

constexpr uint32_t kScph1001 = 0x37157331u;
constexpr uint32_t kScph5501 = 0x8D8CB7E4u;

// `size` bytes of a fixed pattern (shifted by `seed`) whose last four bytes make the standard CRC-32
// equal `crc`.
inline std::vector<uint8_t> image_with_crc(uint32_t crc, size_t size = 524288, uint8_t seed = 0) {
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i + 4 < size; ++i) bytes[i] = uint8_t(i * 7 + (i >> 11) + seed);
    // Walk back from the wanted register to the table rows the last four bytes must select.
    uint32_t reg = crc ^ 0xFFFFFFFFu;
    uint32_t rows[4];
    for (int k = 3; k >= 0; --k) {
        uint32_t row = 0;
        while ((table[row] >> 24) != (reg >> 24)) ++row;
        rows[k] = row;
        reg = (reg ^ table[row]) << 8;
    }
    reg = crc32_update(0xFFFFFFFFu, bytes.data(), size - 4);
    for (int k = 0; k < 4; ++k) {
        const uint8_t b = uint8_t((reg ^ rows[k]) & 0xFF);
        bytes[size - 4 + k] = b;
        reg = (reg >> 8) ^ table[(reg ^ b) & 0xFF];
    }
    return bytes;
}

// The module's C source: the four exports, an image record, a dispatch that leaves a mark in r2,
// and a copy of the callback record it was given. Variants are chosen with -D.
inline const char* module_source() {
    return R"(#include <stdint.h>
#include <string.h>
#ifndef MODULE_ABI
#define MODULE_ABI 3u
#endif
#ifndef MODULE_HASH
#define MODULE_HASH 0x68AD6057u
#endif
#ifndef INIT_RESULT
#define INIT_RESULT 1
#endif
#ifndef IMAGE_CRC
#define IMAGE_CRC 1u
#endif
#ifndef IMAGE_NAME
#define IMAGE_NAME "SCPH-TEST"
#endif
struct Image { uint32_t w[8]; const char* sha256; const char* image_id; uint32_t bundled, reserved; };
struct Backend {
    const struct Image* image;
    void (*dispatch)(uint32_t*, uint32_t);
    void (*dispatch_call)(uint32_t*, uint32_t, uint32_t);
    const void* bodies; uint32_t body_count; const void* ranges; uint32_t range_count;
    int (*is_entry)(uint32_t);
};
static const struct Image image = {{0, 0, 0, 0, 0, 524288u, IMAGE_CRC, 0}, 0, IMAGE_NAME, 0, 0};
static void dispatch(uint32_t* cpu, uint32_t pc) { cpu[2] = pc ^ 0x5A5A5A5Au; }
static void dispatch_call(uint32_t* cpu, uint32_t target, uint32_t ra) { cpu[2] = target ^ ra; }
#ifdef NO_CALL
static const struct Backend backend = {&image, dispatch, 0, 0, 0, 0, 0, 0};
#else
static const struct Backend backend = {&image, dispatch, dispatch_call, 0, 0, 0, 0, 0};
#endif
static unsigned char saved[200];
static const void* saved_overlay = (const void*)1;
uint32_t psx_bios_module_abi(void) { return MODULE_ABI; }
uint32_t psx_bios_module_codegen_hash(void) { return MODULE_HASH; }
int psx_bios_module_init(const void* overlay, const void* callbacks) {
    saved_overlay = overlay;
    memcpy(saved, callbacks, sizeof saved);
    return INIT_RESULT;
}
#ifndef NO_BACKEND_EXPORT
const struct Backend* psx_bios_module_backend(void) { return &backend; }
#endif
const unsigned char* test_module_saved_callbacks(void) { return saved; }
)";
}

// The build script: records its arguments (one line, NUL-separated) and the SHA-256 and mode of the
// image it reads (dumped.txt, one line each run), prints the progress lines, compiles module.c with
// the given compiler (gcc in tcc mode too) and ends as settings.txt says: abi=, hash=, write=0 (no
// module), kill=1 (killed by a signal), exit=N; first it copies the file swap_from= over swap_to=.
inline const char* build_script() {
    return R"(import hashlib, os, shutil, subprocess, sys, zlib
args = sys.argv[1:]
opts = {args[i]: args[i + 1] for i in range(0, len(args) - 1, 2)}
root = opts['--toolchain']
with open(os.path.join(root, 'argv.txt'), 'a') as f:
    f.write('\0'.join(args) + '\n')
cfg = {}
for line in open(os.path.join(root, 'settings.txt')):
    if '=' in line:
        key, value = line.strip().split('=', 1)
        cfg[key] = value
if 'swap_to' in cfg:
    shutil.copyfile(cfg['swap_from'], cfg['swap_to'])
with open(opts['--dump'], 'rb') as f:
    image = f.read()
crc = zlib.crc32(image)
with open(os.path.join(root, 'dumped.txt'), 'a') as f:
    f.write('%s %o\n' % (hashlib.sha256(image).hexdigest(), os.stat(opts['--dump']).st_mode & 0o777))
for line in ['dump: 524288 bytes read', 'warning: opcode 0x2F at 0x0000BEEF', '', '   ', 'emit: 12 functions',
             '  compile: bios.c', 'note: translation done']:
    print(line, flush=True)
if cfg.get('kill') == '1':
    os.kill(os.getpid(), 9)
if cfg.get('write', '1') == '1':
    subprocess.check_call([opts.get('--gcc', '/usr/bin/gcc'), '-shared', '-fPIC', '-O1', '-o', opts['--out'],
                           os.path.join(root, 'module.c'), '-DMODULE_ABI=%su' % cfg.get('abi', '3'),
                           '-DMODULE_HASH=%su' % cfg.get('hash', '0x68AD6057'), '-DIMAGE_CRC=%du' % crc,
                           '-DIMAGE_NAME="%s"' % opts['--stem']], env=dict(os.environ, PATH='/usr/bin:/bin'))
print('self-check: ok', flush=True)
print('PSX_BIOS_MODULE_PUBLISHED ' + opts['--out'], flush=True)
sys.exit(int(cfg.get('exit', '0')))
)";
}

// Writes the toolchain under <program>/overlay_toolchain: the interpreter (a wrapper around the
// system's python3), the build script, the translation tool, module.c and settings.txt.
inline fs::path write_toolchain(const fs::path& program, const std::string& settings = "") {
    const fs::path root = program / "overlay_toolchain";
    fs::create_directories(root / "python/bin");
    EXPECT_TRUE(testsupport::write_text(root / "python/bin/python3", "#!/bin/sh\nexec /usr/bin/python3 \"$@\"\n"));
    fs::permissions(root / "python/bin/python3", fs::perms::owner_all);
    EXPECT_TRUE(testsupport::write_text(root / "bios_module_build.py", build_script()));
    EXPECT_TRUE(testsupport::write_text(root / "psxzorv-bios", "translator\n"));
    EXPECT_TRUE(testsupport::write_text(root / "module.c", module_source()));
    EXPECT_TRUE(testsupport::write_text(root / "settings.txt", settings));
    return root;
}

// The build script's recorded argument vectors, one per run.
inline std::vector<std::vector<std::string>> recorded_runs(const fs::path& root) {
    std::vector<std::vector<std::string>> runs;
    const std::string text = testsupport::read_text(root / "argv.txt");
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        std::vector<std::string> args;
        size_t a = 0;
        for (;;) {
            const size_t b = line.find('\0', a);
            args.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
            if (b == std::string::npos) break;
            a = b + 1;
        }
        runs.push_back(args);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return runs;
}

// Compiles module.c with extra -D flags into `out`.
inline void compile_module(const fs::path& out, const std::vector<std::string>& defines) {
    const fs::path source = out.parent_path() / "module_source.c";
    ASSERT_TRUE(testsupport::write_text(source, module_source()));
    std::vector<std::string> argv = {"/usr/bin/gcc", "-shared", "-fPIC", "-O1", "-o", out.string(), source.string()};
    for (const std::string& d : defines) argv.push_back("-D" + d);
    const testsupport::ChildResult r = testsupport::run_child(argv, true);
    ASSERT_EQ(r.status, 0) << r.out;
}

}  // namespace biosmod
