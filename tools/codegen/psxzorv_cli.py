#!/usr/bin/env python3
"""psxzorv code-generator stand-in: the SDK's `generate`, `rebuild` and `diagnostics` commands.

Nothing is translated: the generated BIOS backend hands every guest address to the runtime's
interpreter. `generate` describes the BIOS image (CRC-32, word sum, SHA-256) and writes the
backend records and the built-in registry; `rebuild` configures and builds the product with
cmake; `diagnostics` prints what the project holds and which build tools are on PATH. With
--json-progress every report is one compact JSON object per line.

Exit statuses: 0 success, 1 failure, 2 bad command line, 3 the given disc was refused.
"""

import argparse
import hashlib
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

BIOS_SIZE = 524288
OPEN_BIOS_STEM = "OpenBIOS"
# Where the project's build puts the open BIOS image, by build folder name; last, the build of the
# repository that holds the project.
OPEN_BIOS_BUILDS = ("build-release", "build", "build-ci", os.path.join(os.pardir, "build"))
OPEN_BIOS_FILE = os.path.join("bios", "openbios.bin")
BIOS_OUTPUT_DIR = os.path.join("psxzorv", "generated")
GAME_OUTPUT_DIR = "generated"
REGISTRY_FILE = "psx_bios_builtin_registry.c"
MODULE_HEADER = "psx_bios_module.h"
STEM_PATTERN = re.compile(r"[A-Za-z_][A-Za-z0-9_]{0,510}")

EXIT_OK, EXIT_FAILED, EXIT_REFUSED = 0, 1, 3


class Failure(Exception):
    """A failed command: its message is the one error line; refused marks a refused disc."""

    def __init__(self, message, refused=False):
        super().__init__(message)
        self.refused = refused


class Reporter:
    """Progress, log, error and result reports, as JSON lines or as plain text."""

    def __init__(self, json_lines):
        self.json_lines = json_lines

    def _emit(self, event):
        print(json.dumps(event, separators=(",", ":")), flush=True)

    def phase(self, phase, message, pct):
        if self.json_lines:
            self._emit({"event": "phase", "phase": phase, "message": message, "pct": pct})
        else:
            print(f"psxzorv_cli: [{int(pct * 100):3d}%] {message}", flush=True)

    def log(self, message):
        if self.json_lines:
            self._emit({"event": "log", "message": message})
        else:
            print(f"psxzorv_cli: {message}", flush=True)

    def error(self, message, refused=False):
        if self.json_lines:
            event = {"event": "error", "message": message}
            if refused:
                event["refused_given_disc"] = True
            self._emit(event)
        else:
            print(f"psxzorv_cli: error: {message}", file=sys.stderr, flush=True)

    def result(self, **members):
        if self.json_lines:
            self._emit({"event": "result", **members})


# ---- generate ----


def describe_bios(path):
    """The image's size, CRC-32, word sum (little-endian words added mod 2^32) and SHA-256."""
    try:
        with open(path, "rb") as f:
            data = f.read(BIOS_SIZE + 1)
    except OSError as e:
        raise Failure(f"cannot read BIOS image {path}: {e.strerror}")
    if len(data) != BIOS_SIZE:
        size = os.path.getsize(path)
        raise Failure(f"BIOS image {path} is {size} bytes; expected exactly {BIOS_SIZE}")
    wordsum = sum(int.from_bytes(data[i:i + 4], "little") for i in range(0, BIOS_SIZE, 4)) & 0xFFFFFFFF
    return {
        "size": BIOS_SIZE,
        "crc32": zlib.crc32(data) & 0xFFFFFFFF,
        "wordsum": wordsum,
        "sha256": hashlib.sha256(data).hexdigest(),
    }


def find_open_bios(root):
    for build in OPEN_BIOS_BUILDS:
        candidate = os.path.join(root, build, OPEN_BIOS_FILE)
        if os.path.isfile(candidate):
            return candidate
    tried = ", ".join(os.path.join(b, OPEN_BIOS_FILE) for b in OPEN_BIOS_BUILDS)
    raise Failure(f"open BIOS image not found under {root} (tried {tried}); build the openbios target first")


def disc_looks_playable(path):
    """True when the image carries an ISO 9660 volume descriptor (ISO, raw BIN or a cue sheet's
    first file) or is a CHD container."""
    try:
        if path.lower().endswith(".cue"):
            with open(path, "r", encoding="latin-1") as f:
                match = re.search(r'^\s*FILE\s+"([^"]+)"', f.read(65536), re.MULTILINE)
            if not match:
                return False
            return disc_looks_playable(os.path.join(os.path.dirname(path), match.group(1)))
        with open(path, "rb") as f:
            if f.read(8) == b"MComprHD":
                return True
            for offset in (16 * 2048, 16 * 2352 + 24, 16 * 2352 + 16):
                f.seek(offset)
                if f.read(6) == b"\x01CD001":
                    return True
    except OSError:
        return False
    return False


def plain_file_name(name, what):
    if not name or name in (".", "..") or "/" in name or "\\" in name or "\0" in name:
        raise Failure(f"{what} must be a plain file name: {name!r}")
    return name


def make_folders(folder):
    """Creates the folder and its missing parents, each with mode 0755 whatever the umask."""
    missing = []
    while folder and not os.path.isdir(folder):
        missing.append(folder)
        parent = os.path.dirname(folder)
        if parent == folder:
            break
        folder = parent
    for path in reversed(missing):
        try:
            os.mkdir(path, 0o755)
        except FileExistsError:
            pass


def write_file(path, text):
    """Writes under a temporary name in the same folder, then renames into place."""
    folder = os.path.dirname(path)
    make_folders(folder)
    fd, temp = tempfile.mkstemp(prefix=".tmp-", dir=folder)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(temp, path)
    except BaseException:
        if os.path.exists(temp):
            os.unlink(temp)
        raise


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


MODULE_HEADER_TEXT = """\
/* Generated by psxzorv_cli.py: the code-module records shared with the runtime. */
#ifndef PSX_BIOS_MODULE_H
#define PSX_BIOS_MODULE_H

#include <stddef.h>
#include <stdint.h>

struct CPUState;

typedef struct PsxBiosImage {
    uint32_t kbless_ram_lo;
    uint32_t kbless_ram_hi;
    uint32_t kbless_rom_off;
    uint32_t shell_entry_phys;
    uint32_t deliver_event_ret;
    uint32_t size;
    uint32_t crc32;
    uint32_t image_wordsum;
    const char* sha256;
    const char* image_id;
    uint32_t bundled;
    uint32_t reserved;
} PsxBiosImage;

typedef struct PsxBiosBackend {
    const PsxBiosImage* image;
    void (*dispatch)(struct CPUState* cpu, uint32_t pc);
    void (*dispatch_call)(struct CPUState* cpu, uint32_t target, uint32_t return_address);
    const void* kernel_bodies;
    uint32_t kernel_body_count;
    const void* kernel_patch_ranges;
    uint32_t kernel_patch_range_count;
    int (*is_entry)(uint32_t pc);
} PsxBiosBackend;

_Static_assert(sizeof(PsxBiosImage) == 56, "PsxBiosImage is 56 bytes");
_Static_assert(offsetof(PsxBiosImage, sha256) == 32, "PsxBiosImage.sha256 at 32");
_Static_assert(offsetof(PsxBiosImage, bundled) == 48, "PsxBiosImage.bundled at 48");
_Static_assert(sizeof(PsxBiosBackend) == 64, "PsxBiosBackend is 64 bytes");
_Static_assert(offsetof(PsxBiosBackend, is_entry) == 56, "PsxBiosBackend.is_entry at 56");

/* The runtime's interpreter runs every guest address of these backends. */
void psx_interp_backend_dispatch(struct CPUState* cpu, uint32_t pc);
void psx_interp_backend_dispatch_call(struct CPUState* cpu, uint32_t target, uint32_t return_address);

#endif
"""


def full_source(stem, bios, bundled):
    return f"""\
/* Generated by psxzorv_cli.py: the BIOS image {stem}. No guest function is translated. */
#include "{MODULE_HEADER}"

const PsxBiosImage {stem}_psx_bios_image = {{
    0u, 0u, 0u, /* no kernel bodies run translated */
    0u,         /* no shell entry: no boot skip */
    0u,         /* no event-delivery return: no kernel-call tier */
    {bios["size"]}u,
    0x{bios["crc32"]:08X}u,
    0x{bios["wordsum"]:08X}u,
    {c_string(bios["sha256"])},
    {c_string(stem)},
    {1 if bundled else 0}u,
    0u,
}};
"""


def dispatch_source(stem):
    return f"""\
/* Generated by psxzorv_cli.py: the backend {stem}; every guest address runs in the interpreter. */
#include "{MODULE_HEADER}"

extern const PsxBiosImage {stem}_psx_bios_image;

const PsxBiosBackend {stem}_psx_bios_backend = {{
    &{stem}_psx_bios_image,
    psx_interp_backend_dispatch,
    psx_interp_backend_dispatch_call,
    NULL, 0u,
    NULL, 0u,
    NULL,
}};
"""


def registry_source(stem):
    return f"""\
/* Generated by psxzorv_cli.py: the backends compiled into the product. */
#include "{MODULE_HEADER}"

extern const PsxBiosBackend {stem}_psx_bios_backend;

const PsxBiosBackend* const psx_bios_builtin_registry[] = {{&{stem}_psx_bios_backend}};
const uint32_t psx_bios_builtin_registry_count = 1u;
"""


def game_dispatch_source(disc):
    return f"""\
/* Generated by psxzorv_cli.py for the disc {os.path.basename(disc)}.
   No game function is translated: the BIOS backend's interpreter runs the game's code. */
"""


def generate(args, report):
    report.phase("check", "Checking the project", 0.05)
    root = args.project_root
    if not os.path.isdir(root):
        raise Failure(f"project root is not a folder: {root}")
    if not os.path.isfile(args.config):
        raise Failure(f"configuration file not found: {args.config}")
    marker = plain_file_name(args.gen_marker, "--gen-marker") if args.gen_marker is not None else None
    if args.bios_stem is not None and args.bios is None:
        raise Failure("--bios-stem needs --bios")
    if args.bios_stem is not None and not STEM_PATTERN.fullmatch(args.bios_stem):
        raise Failure(f"--bios-stem must be 1 to 511 letters, digits or underscores: {args.bios_stem!r}")

    if args.disc is not None:
        report.phase("disc", f"Checking the disc {os.path.basename(args.disc)}", 0.15)
        if not os.path.isfile(args.disc):
            raise Failure(f"disc image not found: {args.disc}")
        if not disc_looks_playable(args.disc):
            raise Failure(f"the disc {args.disc} is not a PlayStation disc image", refused=True)

    bios_path = args.bios if args.bios is not None else find_open_bios(root)
    # A staged image is the player's own; without a stem it is taken as the open BIOS.
    stem = args.bios_stem if args.bios_stem is not None else OPEN_BIOS_STEM
    bundled = stem == OPEN_BIOS_STEM
    report.phase("bios", f"Reading the BIOS image {os.path.basename(bios_path)}", 0.3)
    bios = describe_bios(bios_path)
    report.log(f"BIOS {stem}: {bios['size']} bytes, CRC-32 {bios['crc32']:08X}, word sum {bios['wordsum']:08X}")

    report.phase("write", "Writing the generated sources", 0.6)
    bios_dir = os.path.join(root, BIOS_OUTPUT_DIR)
    outputs = [
        (os.path.join(bios_dir, MODULE_HEADER), MODULE_HEADER_TEXT),
        (os.path.join(bios_dir, f"{stem}_full.c"), full_source(stem, bios, bundled)),
        (os.path.join(bios_dir, f"{stem}_dispatch.c"), dispatch_source(stem)),
        (os.path.join(bios_dir, REGISTRY_FILE), registry_source(stem)),
    ]
    if args.disc is not None and marker is not None:
        outputs.append((os.path.join(root, GAME_OUTPUT_DIR, marker), game_dispatch_source(args.disc)))
    for path, text in outputs:
        try:
            write_file(path, text)
        except OSError as e:
            raise Failure(f"cannot write {path}: {e.strerror}")
        report.log(f"wrote {path}")

    report.phase("done", "Generate complete", 1.0)
    report.result(command="generate", bios_stem=stem, crc32=f"{bios['crc32']:08X}", size=bios["size"],
                  bundled=bundled)


# ---- rebuild ----


NINJA_STEP = re.compile(r"^\[(\d+)/(\d+)\]")
MAKE_PERCENT = re.compile(r"^\[\s*(\d+)%\]")


def build_fraction(line):
    """The part of the build done by a Ninja "[n/m]" or Makefile "[ p%]" line, else None."""
    step = NINJA_STEP.match(line)
    if step and int(step.group(2)) > 0:
        return min(1.0, int(step.group(1)) / int(step.group(2)))
    percent = MAKE_PERCENT.match(line)
    if percent:
        return min(1.0, int(percent.group(1)) / 100)
    return None


def run_streamed(command, report, phase, low, high):
    """Runs a command, reporting each output line; returns (exit status, last output line)."""
    report.log("running: " + " ".join(command))
    try:
        child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                 errors="replace")
    except OSError as e:
        raise Failure(f"cannot run {command[0]}: {e.strerror}")
    last = ""
    for line in child.stdout:
        line = line.rstrip("\r\n")
        if not line:
            continue
        last = line
        done = build_fraction(line)
        if done is not None:
            report.phase(phase, line, round(low + (high - low) * done, 3))
        else:
            report.log(line)
    return child.wait(), last


def rebuild(args, report):
    report.phase("check", "Checking the project", 0.02)
    root = args.project_root
    if not os.path.isfile(os.path.join(root, "CMakeLists.txt")):
        raise Failure(f"no CMakeLists.txt in the project root {root}")
    if not os.path.isfile(args.config):
        raise Failure(f"configuration file not found: {args.config}")
    name = plain_file_name(args.exe_basename, "--exe-basename")
    cmake = shutil.which("cmake")
    if cmake is None:
        raise Failure("cmake is not on PATH")
    build = args.diagnostic_dir if args.diagnostic_only else args.build_dir
    if args.force_pgo:
        report.log("profile-guided optimisation is not available in this SDK: building without it")
    if args.prune_after:
        report.log(f"keeping {args.prune_after}: incremental rebuilds reuse them")

    if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
        configure = [cmake, "-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]
        if shutil.which("ninja") is not None:
            configure += ["-G", "Ninja"]
        status, last = run_streamed(configure, report, "configure", 0.05, 0.1)
        if status != 0:
            raise Failure(f"cmake configure failed (exit {status}): {last}")
    report.phase("configure", "Configured", 0.1)
    status, last = run_streamed([cmake, "--build", build, "--target", args.target], report, "build", 0.1, 0.95)
    if status != 0:
        raise Failure(f"cmake build failed (exit {status}): {last}")
    product = os.path.join(build, name)
    if not os.path.isfile(product):
        raise Failure(f"the build succeeded but {product} is missing")
    report.phase("done", "Build complete", 1.0)
    report.result(command="rebuild", executable=product)


# ---- diagnostics ----


BUILD_TOOLS = ("cmake", "ninja", "cc", "c++")
DIAGNOSTIC_BUILD = "build-diagnostic"


def generated_files(folder, suffix):
    try:
        return sorted(name for name in os.listdir(folder) if name.endswith(suffix))
    except OSError:
        return []


def diagnostics(args):
    """Prints one "name: value" line per finding on standard output."""
    root = args.project_root
    if not os.path.isdir(root):
        raise Failure(f"project root is not a folder: {root}")
    lines = [("project root", root), ("python", f"{sys.executable} {platform.python_version()}")]
    lines += [(tool, shutil.which(tool) or "not found on PATH") for tool in BUILD_TOOLS]
    lines.append(("game.toml", "present" if os.path.isfile(os.path.join(root, "game.toml")) else "missing"))
    backends = [name[:-len("_dispatch.c")] for name in generated_files(os.path.join(root, BIOS_OUTPUT_DIR),
                                                                       "_dispatch.c")]
    lines.append(("bios backends", ", ".join(backends) or "none"))
    lines.append(("game sources", ", ".join(generated_files(os.path.join(root, GAME_OUTPUT_DIR), ".c")) or "none"))
    for build in OPEN_BIOS_BUILDS + (DIAGNOSTIC_BUILD,):
        folder = os.path.join(root, build)
        if os.path.isdir(folder):
            configured = os.path.isfile(os.path.join(folder, "CMakeCache.txt"))
            lines.append((f"build folder {build}", "configured" if configured else "not configured"))
    for name, value in lines:
        print(f"psxzorv_cli: {name}: {value}", flush=True)


# ---- command line ----


class Parser(argparse.ArgumentParser):
    def error(self, message):
        self.print_usage(sys.stderr)
        print(f"psxzorv_cli: error: {message}", file=sys.stderr, flush=True)
        sys.exit(2)


def parser():
    top = Parser(prog="psxzorv_cli.py", description="psxzorv code-generator stand-in")
    commands = top.add_subparsers(dest="command", required=True, parser_class=Parser)

    gen = commands.add_parser("generate", help="write the BIOS backend sources")
    gen.add_argument("--project-root", required=True)
    gen.add_argument("--config", required=True)
    gen.add_argument("--disc")
    gen.add_argument("--bios")
    gen.add_argument("--bios-stem")
    gen.add_argument("--gen-marker")
    gen.add_argument("--json-progress", action="store_true")

    reb = commands.add_parser("rebuild", help="configure and build the product with cmake")
    reb.add_argument("--project-root", required=True)
    reb.add_argument("--config", required=True)
    reb.add_argument("--build-dir", required=True)
    reb.add_argument("--target", required=True)
    reb.add_argument("--exe-basename", required=True)
    reb.add_argument("--disc")
    mode = reb.add_mutually_exclusive_group(required=True)
    mode.add_argument("--diagnostic-only", action="store_true")
    mode.add_argument("--force-pgo", action="store_true")
    mode.add_argument("--no-pgo", action="store_true")
    reb.add_argument("--diagnostic-dir")
    reb.add_argument("--pgo-video", action="store_true")
    reb.add_argument("--prune-after")
    reb.add_argument("--json-progress", action="store_true")

    diag = commands.add_parser("diagnostics", help="print what the project holds and the build tools found")
    diag.add_argument("--project-root", required=True)
    return top


def main(argv):
    args = parser().parse_args(argv)
    if args.command == "rebuild" and args.diagnostic_only and not args.diagnostic_dir:
        parser().error("--diagnostic-only needs --diagnostic-dir")
    report = Reporter(getattr(args, "json_progress", False))
    try:
        if args.command == "diagnostics":
            diagnostics(args)
        else:
            (generate if args.command == "generate" else rebuild)(args, report)
    except Failure as failure:
        report.error(str(failure), refused=failure.refused)
        return EXIT_REFUSED if failure.refused else EXIT_FAILED
    return EXIT_OK


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
