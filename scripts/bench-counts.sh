#!/usr/bin/env bash
# Host instructions per item of the key benchmarks, counted by callgrind (counts, unlike times, do
# not drift on a busy machine): each benchmark runs a short fixed pass under valgrind, callgrind
# counts inside the benchmarks' `timed_pass` functions only, and the script divides by the items the
# benchmark reports. One line per figure. Builds into build-bench/ (benchmarks on) when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
# PSXZORV_BENCH names another benchmark binary to count and PSXZORV_PRODUCT another product binary
# (older builds, for figures before a change; the product finds its BIOS, and this script the demo
# disc, beside it).
bench=${PSXZORV_BENCH:-}
product=${PSXZORV_PRODUCT:-}
dir=build-bench
if [ -z "$bench" ] || [ -z "$product" ]; then
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF -DPSXZORV_BUILD_BENCH=ON >/dev/null
  fi
  cmake --build "$dir" --target psxzorv_bench psxzorv openbios demo_disc -- -j"${JOBS:-3}" >/dev/null
fi
bench=${bench:-$dir/bench/psxzorv_bench}
product=$(realpath "${product:-$dir/psxzorv}")
disc="$(dirname "$product")/demo/demo.cue"
if [ ! -f "$disc" ]; then
  echo "bench-counts.sh: no demo disc beside the product ($disc)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name|benchmark|item
figures=(
  "interpreter crc32|BM_InterpreterProgram/program:0/icache:0/exact:0|guest instruction"
  "interpreter sort|BM_InterpreterProgram/program:1/icache:0/exact:0|guest instruction"
  "interpreter recursive|BM_InterpreterProgram/program:2/icache:0/exact:0|guest instruction"
  "interpreter crc32 exact-only|BM_InterpreterProgram/program:0/icache:0/exact:1|guest instruction"
  "code module, a poll of two-deep nested calls|BM_InterpBackendNestedCalls|guest instruction"
  "code module, the BIOS's wait on the drive's interrupt flags from ROM|BM_InterpBackendDrivePoll|guest instruction"
  "code module, a wait on GPUSTAT from ROM|BM_InterpBackendGpustatPoll|guest instruction"
  "code module, a wait on a counter's count on the system clock from ROM, every pass run|BM_InterpBackendCounterPoll/source:0/skip:0|guest instruction"
  "code module, a wait on a counter's count on the system clock from ROM|BM_InterpBackendCounterPoll/source:0/skip:1|guest instruction"
  "code module, a wait on a counter's count on the system clock / 8 from ROM, every pass run|BM_InterpBackendCounterPoll/source:1/skip:0|guest instruction"
  "code module, a wait on a counter's count on the system clock / 8 from ROM|BM_InterpBackendCounterPoll/source:1/skip:1|guest instruction"
  "code module, a wait on a counter's count on the dot clock from ROM, every pass run|BM_InterpBackendCounterPoll/source:2/skip:0|guest instruction"
  "code module, a wait on a counter's count on the dot clock from ROM|BM_InterpBackendCounterPoll/source:2/skip:1|guest instruction"
  "interpreter crc32, widescreen off|BM_InterpreterWidescreenTables/tables:0|guest instruction"
  "interpreter crc32, widescreen tables loaded, no site hit|BM_InterpreterWidescreenTables/tables:1|guest instruction"
  "interpreter crc32, mod runtime started|BM_InterpreterModRuntime/mods:1|guest instruction"
  "interpreter crc32, one mod entry hook armed|BM_InterpreterModRuntime/mods:2|guest instruction"
  "interpreter recursive, text translation off|BM_InterpreterTextTranslation/tables:0|guest instruction"
  "interpreter recursive, translation tables loaded, nothing translated|BM_InterpreterTextTranslation/tables:1|guest instruction"
  "interpreter crc32, precise geometry off|BM_InterpreterPreciseGeometry/precise:0|guest instruction"
  "interpreter crc32, precise geometry on|BM_InterpreterPreciseGeometry/precise:1|guest instruction"
  "GTE RTPS, precise geometry off|BM_GteRtps|command"
  "GTE RTPS, precise geometry on|BM_GteRtpsPrecise|command"
  "frame-generation camera fit and trial placement, 2,000 triangles|BM_FgCamFitAndPlace|fit"
  "software large textured-Gouraud triangle|BM_SwTexturedGouraudTriangle/1|pixel"
  "software 600 small textured-Gouraud triangles|BM_SwSmallTexturedGouraudTriangles/1|pixel"
  "software 600 small textured-Gouraud triangles in their own texture page|BM_SwSmallTrianglesInTheirTexturePage/1|pixel"
  "software 16x16 sprites|BM_SwSprite16/1|pixel"
  "GP0 intake and execution|BM_Gp0WordsThroughIntakeAndExecution|word"
  "DMA GPU block into GP0|BM_DmaGpuBlockToGp0/0|word"
  "I_MASK load 4 cycles after the last, no device event near|BM_MmioLoadBetweenDeviceEvents/0|load"
  "memory-control load 4 cycles after the last, no device event near|BM_MmioLoadBetweenDeviceEvents/1|load"
  "root-counter load 4 cycles after the last, no device event near|BM_MmioLoadBetweenDeviceEvents/2|load"
  "MDEC default decoder, 15-bit colour|BM_MdecDecodeMacroblocks/3/8|macroblock"
  "MDEC reference timing model, 15-bit colour, 128-cycle grants|BM_MdecSourceDecodeMacroblocks/3/8|macroblock"
  "CD-ROM status read through the register dispatch|BM_CdromStatusRead/0|read"
  "CD-ROM interrupt-flag read through the register dispatch|BM_CdromStatusRead/1|read"
  "CD-ROM status read through the timed byte load|BM_CdromStatusTimedLoad/0|read"
  "CD-ROM interrupt-flag read through the timed byte load|BM_CdromStatusTimedLoad/1|read"
  "CD-ROM data sector at single speed, default drive|BM_CdromDriveModelRead/model:0|sector"
  "CD-ROM data sector at single speed, reference clock with its seek and pipeline models|BM_CdromDriveModelRead/model:1|sector"
  "CD-ROM data sector at single speed, reference clock and drive model|BM_CdromDriveModelRead/model:2|sector"
  "CD-ROM data sector at single speed, reference DMA FIFO|BM_CdromDriveModelRead/model:4|sector"
  "CD-audio sector, default drive|BM_CdromDriveModelAudio/model:0|sector"
  "CD-audio sector, reference clock and CD-audio model|BM_CdromDriveModelAudio/model:3|sector"
  "DMA engine alone|BM_DmaGpuUploadEngine|word"
  "DMA through the guest clock|BM_DmaGpuUploadScheduled/0|word"
  "DMA through the guest clock, stopping at every word|BM_DmaGpuUploadScheduled/1|word"
  "SPU frame, 24 voices with reverb, default model|BM_SpuRenderModel/reference:0|frame"
  "SPU frame, 24 voices with reverb, reference model|BM_SpuRenderModel/reference:1|frame"
  "frame loop headless pass|BM_FrameLoopHeadlessPass|frame"
  "window frame beyond the emulation, software renderer at 1x (Xvfb, Mesa)|BM_WindowSoftwarePresentFrame|frame"
  "window frame beyond the emulation, OpenGL renderer at 1x (llvmpipe)|BM_GlWindowPresentFrame|frame"
  "window vblank with the driver's drawing, software renderer at 1x, a new picture every vblank (llvmpipe on the presenting thread)|BM_WindowSoftwarePresentCadence/1|vblank"
  "window vblank with the driver's drawing, software renderer at 1x, a new picture every second vblank as the demo's 3D scene|BM_WindowSoftwarePresentCadence/2|vblank"
  "window vblank with the driver's drawing, software renderer at 1x, a still picture|BM_WindowSoftwarePresentCadence/0|vblank"
  "window frame with the driver's drawing, OpenGL renderer at 1x, a fill and its present (llvmpipe on the presenting thread)|BM_GlWindowPresentFrameWithDriver/1|frame"
  "window frame with the driver's drawing, OpenGL renderer at 1x, a still picture|BM_GlWindowPresentFrameWithDriver/0|frame"
  "debug server idle frame|BM_DebugServerIdleFrame|frame"
  "debug server idle frame, OpenGL renderer (llvmpipe)|BM_GlDebugServerIdleFrame|frame"
  "debug server idle frame, Vulkan renderer (lavapipe)|BM_VkDebugServerIdleFrame|frame"
  "state save, compressed (a slot save)|BM_StateSave/0|save"
  "state save, raw copy|BM_StateSave/1|save"
  "slot save on the emulation thread, whole save|BM_SlotSaveEmulationThread/0|save"
  "slot save on the emulation thread, copy and hand-over|BM_SlotSaveEmulationThread/1|save"
  "replacement-texture lookup of a draw, no session|BM_HdTexturesDrawLookup/0|draw"
  "replacement-texture lookup of a draw no pack replaces, pack open|BM_HdTexturesDrawLookup/1|draw"
  "replacement-texture lookup of a draw from a page of the game's own unreplaced uploads, pack open|BM_HdTexturesDrawLookup/2|draw"
  "replacement-texture lookup of a draw, two replaced textures tracked in other pages|BM_HdTexturesDrawLookup/3|draw"
  "replacement-texture lookup of a draw, name-keyed pack of 10,000 files, no match|BM_HdTexturesNameKeyedNoMatch10000|draw"
  "dumping a frame of 50 new textures, emulation thread|BM_HdTexturesDumpFrame50/iterations:100|frame"
  "GL textured triangle, replacement textures off|BM_GlTexturedTrianglesReplacement/pack:0|primitive"
  "GL textured triangle, pack open that replaces none|BM_GlTexturedTrianglesReplacement/pack:1|primitive"
  "emulation thread, cube program at scale 2 with the render thread, frame generation off|BM_GlFgCubeEmulationThread/fg:0|frame"
  "emulation thread, cube program at scale 2 with the render thread, frame generation on|BM_GlFgCubeEmulationThread/fg:1|frame"
)
# name|base|benchmark without|benchmark with|limit in %: what "with" costs more than "without", as a
# share of the base, per item of the base.
comparisons=(
  "GL textured triangle, pack open that replaces none, against replacement textures off|BM_GlTexturedTrianglesReplacement/pack:0|BM_GlTexturedTrianglesReplacement/pack:0|BM_GlTexturedTrianglesReplacement/pack:1|5"
  "replacement-texture draw query and match of a draw no pack replaces, against a GL textured triangle with replacement textures off|BM_GlTexturedTrianglesReplacement/pack:0|BM_HdTexturesDrawLookup/0|BM_HdTexturesDrawLookup/1|5"
  "replacement-texture draw query and match of a draw from a page of unreplaced uploads, against a GL textured triangle with replacement textures off|BM_GlTexturedTrianglesReplacement/pack:0|BM_HdTexturesDrawLookup/0|BM_HdTexturesDrawLookup/2|5"
  "replacement-texture draw query and match of a draw, two replaced textures tracked in other pages, against a GL textured triangle with replacement textures off|BM_GlTexturedTrianglesReplacement/pack:0|BM_HdTexturesDrawLookup/0|BM_HdTexturesDrawLookup/3|5"
  "replacement-texture draw query of a name-keyed pack of 10,000 files, no match, against a GL textured triangle with replacement textures off|BM_GlTexturedTrianglesReplacement/pack:0|BM_HdTexturesDrawLookup/0|BM_HdTexturesNameKeyedNoMatch10000|5"
  "emulation thread, cube program frame with frame generation on, against off|BM_GlFgCubeEmulationThread/fg:0|BM_GlFgCubeEmulationThread/fg:0|BM_GlFgCubeEmulationThread/fg:1|10"
)
# The OpenGL, Vulkan and window figures need a display: without one they run under a virtual X server of their own.
x_wrap=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  x_wrap=(xvfb-run -a -s "-screen 0 1024x768x24")
fi

# Start-up of the headless demo disc: host instructions of the main thread from process start to
# the first guest instruction (entry of psx_scheduler_run), then the peak resident size and page
# faults of a whole run. Both runs work in a folder of their own (the product writes its reports
# into the working folder) with a data folder of their own (cards and settings stay out of the
# product's folder).
(
  cd "$work"
  PSX_EXIT_AFTER_MS=1 valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$work/start.out" \
    --dump-before=psx_scheduler_run "$product" --headless --data-dir "$work/data" --disc "$disc" \
    >/dev/null 2>"$work/valgrind.log" || true
  first=$(awk '/^(summary|totals):/ {print $2; exit}' "$work/start.out.1-01" 2>/dev/null || true)
  echo "start-up to the first guest instruction: ${first:-?} host instructions (main thread)"
  PSX_EXIT_AFTER_MS=10000 /usr/bin/time -f '%M %R' -o "$work/time.txt" "$product" --headless --data-dir "$work/data" \
    --disc "$disc" >/dev/null 2>&1 || true
  read -r rss faults < <(tail -n 1 "$work/time.txt")
  echo "headless demo run: peak RSS $((rss / 1024)) MB, $faults minor page faults"
)

# The whole headless demo run, every thread, start to exit: host instructions per guest
# instruction, the guest's count taken from the run's own report (in a folder of its own).
(
  mkdir -p "$work/demo"
  cd "$work/demo"
  valgrind --tool=callgrind --callgrind-out-file="$work/demo.out" "$product" --headless --data-dir "$work/data" \
    --disc "$disc" >/dev/null 2>"$work/valgrind.log" || true
  total=$(awk '/^(summary|totals):/ {print $2; exit}' "$work/demo.out" 2>/dev/null || true)
  python3 - "$work/demo/psx_last_run_report.json" "${total:-0}" <<'PY'
import json, sys
try:
    report = json.load(open(sys.argv[1]))
    guest = report["interp_detail"]["interpreter"]["insns_run"]
    frames = report["frame"]
except (OSError, ValueError, KeyError):
    print("whole headless demo run: not measured")
    sys.exit(0)
total = float(sys.argv[2])
if total == 0 or guest == 0:
    print("whole headless demo run: not measured")
    sys.exit(0)
print(f"whole headless demo run: {total / guest:.1f} host instructions per guest instruction "
      f"({total / 1e6:,.0f} M host for {guest / 1e6:.1f} M guest instructions, {frames} frames)")
PY
)

# The whole demo in a window at 1x, per renderer, every thread (the emulation, the presenting thread,
# Mesa's drawing, the audio thread), start to exit, under the virtual X server with Mesa's software
# drivers: host instructions per vertical blank. Each run takes a few minutes under callgrind;
# PSXZORV_BENCH_WINDOW_DEMO=0 leaves them out.
if [ "${PSXZORV_BENCH_WINDOW_DEMO:-1}" != 0 ]; then
  for renderer in software opengl; do
    (
      mkdir -p "$work/window-$renderer"
      cd "$work/window-$renderer"
      "${x_wrap[@]}" valgrind --tool=callgrind --callgrind-out-file="$work/window-$renderer.out" "$product" \
        --no-launcher --windowed --renderer "$renderer" --data-dir "$work/window-data" --disc "$disc" \
        >/dev/null 2>"$work/valgrind.log" || true
      total=$(awk '/^(summary|totals):/ {print $2; exit}' "$work/window-$renderer.out" 2>/dev/null || true)
      python3 - "$work/window-$renderer/psx_last_run_report.json" "${total:-0}" "$renderer" <<'PY'
import json, sys
renderer = sys.argv[3]
try:
    frames = json.load(open(sys.argv[1]))["frame"]
except (OSError, ValueError, KeyError):
    frames = 0
total = float(sys.argv[2])
if total == 0 or frames == 0:
    print(f"whole demo in a window, {renderer} renderer at 1x: not measured")
    sys.exit(0)
print(f"whole demo in a window, {renderer} renderer at 1x (Xvfb, Mesa): {total / frames / 1e6:.1f} M host "
      f"instructions per vertical blank ({total / 1e6:,.0f} M for {frames} vertical blanks, every thread)")
PY
    )
  done
fi

for figure in "${figures[@]}"; do
  IFS='|' read -r name benchmark item <<<"$figure"
  out="$work/callgrind.out"
  rm -f "$out" "$work/result.json"
  # A minimum time this short makes one iteration: the work is fixed by the benchmark itself.
  # The results go to a file of their own: the code under test logs to standard output.
  wrap=()
  [[ "$benchmark" == BM_Gl* || "$benchmark" == BM_Vk* || "$benchmark" == BM_Window* ]] && wrap=("${x_wrap[@]}")
  "${wrap[@]}" valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no --toggle-collect='*timed_pass*' \
    "$bench" --benchmark_filter="^${benchmark}\$" --benchmark_min_time=0.000001 --benchmark_out="$work/result.json" \
    --benchmark_out_format=json >/dev/null 2>"$work/valgrind.log" || { echo "$name: benchmark failed"; continue; }
  instructions=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
  python3 - "$work/result.json" "$instructions" "$name" "$item" <<'PY'
import json, sys
path, instructions, name, item = sys.argv[1], float(sys.argv[2] or 0), sys.argv[3], sys.argv[4]
runs = [b for b in json.load(open(path))["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
if not runs or "error_message" in runs[0]:
    print(f"{name}: benchmark skipped")
    sys.exit(0)
b = runs[0]
if "items_per_second" in b:
    seconds = b["cpu_time"] * b["iterations"] / {"ns": 1e9, "us": 1e6, "ms": 1e3, "s": 1.0}[b["time_unit"]]
    items = round(b["items_per_second"] * seconds)
else:
    items = b["iterations"]
print(f"{name}: {instructions / items:.1f} host instructions per {item} ({items} {item}s)")
PY
done | tee "$work/figures.txt"

for comparison in "${comparisons[@]}"; do
  IFS='|' read -r name base without with limit <<<"$comparison"
  python3 - "$work/figures.txt" "$name" "$base" "$without" "$with" "$limit" "${figures[@]}" <<'PY'
import re, sys
path, name, base, without, with_ = sys.argv[1:6]
limit, figures = float(sys.argv[6]), sys.argv[7:]
names = {f.split("|")[1]: f.split("|")[0] for f in figures}
items = {f.split("|")[1]: f.split("|")[2] for f in figures}
counts = {}
for line in open(path):
    for bench, figure in names.items():
        m = re.match(re.escape(figure) + r": ([0-9.]+) host instructions per ", line)
        if m:
            counts[bench] = float(m.group(1))
if any(b not in counts for b in (base, without, with_)) or counts[base] == 0:
    print(f"{name}: not measured")
    sys.exit(0)
more = (counts[with_] - counts[without]) / counts[base] * 100
verdict = "within" if more <= limit else "OVER"
print(f"{name}: {more:+.1f} % host instructions per {items[base]} ({verdict} the {limit:g} % limit)")
PY
done
