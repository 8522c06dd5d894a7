#!/usr/bin/env python3
"""psxzorv overlay compile command (stand-in): capture file in, overlay units out.

Reads the capture file (--captures, else PSX_OVERLAY_CAPTURES), takes as functions the entries
dispatched in each window and the starts of its runs of executed words, and writes for each
window and address segment one overlay unit with its .ranges manifest into the title's gcc tier
of the cache (--out-dir, else PSX_OVERLAY_CACHE_DIR). Each function becomes C that runs its MIPS
instructions one by one the way the runtime's interpreter does, reaching the runtime only through
the services record handed to overlay_init. What it cannot translate is reported as "SHARD FAIL [class] ..." and left to the
interpreter; the run ends with "PSX_SHARD_RESULT ok=N failed=N skipped=N" counting functions.

Failure classes: capture (a window or the file failed validation), call (JAL, JALR), coprocessor
(COP0..COP3 words, LWC2, SWC2), trap (SYSCALL, BREAK), unaligned (LWL, LWR, SWL, SWR), reserved
(an undefined or branch-likely word), delay-slot (a transfer in a delay slot), too-long (more
than MAX_WORDS words), cc (the C compiler refused the unit).

Exit statuses: 0 every function compiled or skipped, 1 some failed, 2 bad command line or
unreadable capture file.
"""

import argparse
import base64
import json
import os
import re
import subprocess
import sys
import tempfile
import zlib

SCHEMA = "psxzorv overlay capture v3"
ABI_TAG = 37
CODEGEN_VER = 19
CODEGEN_HASH = 0x68AD6057
RAM_LIMIT = 0x800000
MAX_WORDS = 4096
ADDRESS = re.compile(r"0x[0-9A-F]{8}")
SEGMENTS = (("kseg0", 0x80000000, ""), ("kuseg", 0x00000000, "seg-kuseg"), ("kseg1", 0xA0000000, "seg-kseg1"))
REGS = ("zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
        "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra")

# Register roles of cycle charging (1 rs, 2 rt, 4 rd, 8 r31), as the interpreter charges them.
PRIMARY_ROLES = [0, 1, 0, 8, 3, 3, 1, 1, 3, 3, 3, 3, 3, 3, 3, 2] + [0] * 16 + \
                [1, 1, 1, 1, 1, 1, 1, 0, 3, 3, 3, 3, 0, 0, 3, 0] + [0] * 16
SPECIAL_ROLES = [6, 0, 6, 6, 7, 0, 7, 7, 5, 5, 0, 0, 0, 0, 0, 0, 4, 1, 4, 1, 0, 0, 0, 0,
                 3, 3, 3, 3, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 7, 7] + [0] * 20


class Untranslatable(Exception):
    """A word the translator does not handle: its failure class and the reason."""

    def __init__(self, klass, pc, reason):
        super().__init__(f"0x{pc:08X}: {reason}")
        self.klass = klass


class BadCapture(Exception):
    pass


def fields(w):
    return w >> 26, (w >> 21) & 31, (w >> 16) & 31, (w >> 11) & 31, (w >> 6) & 31, w & 63


def simm(w):
    v = w & 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def is_transfer(w):
    op, _, _, _, _, fn = fields(w)
    return 1 <= op <= 7 or (op == 0 and fn in (8, 9))


def roles_and_dest(w):
    """The cycle-charging roles of a word and the register it writes with its own result (32: none)."""
    op, rs, rt, rd, _, fn = fields(w)
    if op == 0:
        roles = SPECIAL_ROLES[fn]
        dest = rd if fn in (0, 2, 3, 4, 6, 7, 9, 16, 18, 32, 33, 34, 35, 36, 37, 38, 39, 42, 43) else 32
    else:
        roles = PRIMARY_ROLES[op]
        dest = 31 if op == 3 else rt if 8 <= op <= 15 else 32
    if op == 1 and (rt & 0x1E) == 16:
        roles |= 8
        dest = 31
    return roles, dest


# ---- capture file -------------------------------------------------------------------------

def address_list(value, what):
    if not isinstance(value, list) or not all(isinstance(a, str) and ADDRESS.fullmatch(a) for a in value):
        raise BadCapture(f"{what} is not a list of addresses")
    return [int(a, 16) for a in value]


def read_window(entry):
    """One validated window: (physical start, bytes without guard, {segment name: entry PCs})."""
    if not isinstance(entry, dict) or entry.get("schema") != SCHEMA:
        raise BadCapture("not a capture window of this schema")
    load = entry.get("load_addr")
    if not isinstance(load, str) or not ADDRESS.fullmatch(load) or int(load, 16) & 0xE0000000 != 0x80000000:
        raise BadCapture("load_addr is not a KSEG0 address")
    start = int(load, 16) & 0x1FFFFFFF
    size, guard = entry.get("size"), entry.get("guard_bytes")
    if not isinstance(size, int) or not isinstance(guard, int) or guard not in (0, 4) or size <= guard:
        raise BadCapture("size or guard_bytes out of range")
    if start % 4096 or (size - guard) % 4096 or start + size > RAM_LIMIT:
        raise BadCapture("the window is not whole pages inside RAM")
    try:
        data = base64.b64decode(entry.get("bytes_b64", ""), validate=True)
    except (ValueError, TypeError) as error:
        raise BadCapture(f"bytes_b64: {error}") from None
    if len(data) != size:
        raise BadCapture(f"bytes_b64 holds {len(data)} bytes, size says {size}")
    segments = entry.get("dispatch_entry_segments")
    if not isinstance(segments, dict):
        raise BadCapture("dispatch_entry_segments is not an object")
    entries = {}
    for name, bits, _ in SEGMENTS:
        pcs = address_list(segments.get(name, []), name)
        for pc in pcs:
            if pc & 3 or pc & 0xE0000000 != bits or not start <= (pc & 0x1FFFFFFF) < start + size - guard:
                raise BadCapture(f"{name} entry 0x{pc:08X} lies outside the window")
        entries[name] = set(pcs)
    # Calls made inside the interpreter enter no dispatch: every run of executed words starts a
    # function too.
    executed = set(address_list(entry.get("executed_pcs", []), "executed_pcs"))
    for pc in executed:
        if pc & 3 or pc & 0xE0000000 != 0x80000000 or not start <= (pc & 0x1FFFFFFF) < start + size - guard:
            raise BadCapture(f"executed 0x{pc:08X} lies outside the window")
        if pc - 4 not in executed:
            entries["kseg0"].add(pc)
    return start, data[:size - guard], {name: sorted(pcs) for name, pcs in entries.items()}


def read_captures(path):
    try:
        with open(path, "rb") as f:
            document = json.loads(f.read().decode("ascii"))
    except (OSError, ValueError, RecursionError) as error:
        raise BadCapture(f"{path}: {error}") from None
    if not isinstance(document, list):
        raise BadCapture(f"{path}: not a JSON array")
    return document


# ---- translation ------------------------------------------------------------------------------

PRELUDE = r"""#include <stdint.h>
#include <stddef.h>

typedef struct CPUState {
    uint32_t r[32], pc, hi, lo, cop0[32], gte_data[32], gte_ctrl[32];
    uint32_t (*read_word)(uint32_t);
    void (*write_word)(uint32_t, uint32_t);
    uint32_t (*read_half)(uint32_t);
    void (*write_half)(uint32_t, uint32_t);
    uint32_t (*read_byte)(uint32_t);
    void (*write_byte)(uint32_t, uint32_t);
    uint64_t muldiv_ready_cycle, gte_ready_cycle;
    uint8_t read_absorb[33], read_absorb_which, read_fudge, ld_which;
    uint32_t ld_absorb, interp_delayed_reg, interp_delayed_value, interp_delayed_pending;
} CPUState;
_Static_assert(offsetof(CPUState, pc) == 128, "pc");
_Static_assert(offsetof(CPUState, cop0) == 140, "cop0");
_Static_assert(offsetof(CPUState, gte_ctrl) == 396, "gte_ctrl");

static const void* const* S;
#define SLOT(n, type) ((type)S[n])
#define CHARGE(n) SLOT(3, void (*)(uint32_t))(n)
#define BAD_ENTRY(c, a, k) SLOT(16, void (*)(CPUState*, uint32_t, uint32_t))(c, a, k)
#define LOAD_WORD(c, a, d, m) SLOT(17, uint32_t (*)(CPUState*, uint32_t, uint32_t, uint32_t))(c, a, d, m)
#define LOAD_HALF(c, a, d, m) SLOT(18, uint16_t (*)(CPUState*, uint32_t, uint32_t, uint32_t))(c, a, d, m)
#define LOAD_BYTE(c, a, d, m) SLOT(19, uint8_t (*)(CPUState*, uint32_t, uint32_t, uint32_t))(c, a, d, m)
#define FETCH(c, pc) SLOT(21, void (*)(CPUState*, uint32_t))(c, pc)
#define MULDIV_SET(c, n) SLOT(22, void (*)(CPUState*, uint32_t))(c, n)
#define MULDIV_STALL(c) SLOT(23, void (*)(CPUState*))(c)
#define MULT_LAT_S(v) SLOT(24, uint32_t (*)(int32_t))(v)
#define MULT_LAT_U(v) SLOT(25, uint32_t (*)(uint32_t))(v)
#define LAST_STORE_PC (*SLOT(46, volatile uint32_t*))

int overlay_abi(void) { return ABI_TAG; }
void overlay_init(const void* const* services) { S = services; }
void overlay_flush_cycles(void) {}

static void commit_load(CPUState* c) {
    if (c->interp_delayed_reg != 0) {
        c->r[c->interp_delayed_reg & 31] = c->interp_delayed_value;
        c->interp_delayed_reg = 0;
        c->interp_delayed_pending = 0;
    }
    c->r[0] = 0;
}

/* Before a word: the load of two words back lands; dest (32: none) cancels a pending load. */
static void begin(CPUState* c, uint32_t pc, uint32_t dest) {
    if (c->interp_delayed_reg != 0) {
        if (c->interp_delayed_pending) commit_load(c);
        else c->interp_delayed_pending = 1;
    }
    if (c->interp_delayed_reg != 0 && dest == c->interp_delayed_reg) {
        c->interp_delayed_reg = 0;
        c->interp_delayed_pending = 0;
    }
    FETCH(c, pc);
}

static void place_pending(CPUState* c, uint32_t written) {
    const uint32_t reg = c->ld_which;
    if (reg >= 32) {
        c->read_absorb[32] = (uint8_t)c->ld_absorb;
        c->read_fudge = 32;
        return;
    }
    if (written == reg) {
        c->read_absorb[0] = (uint8_t)c->ld_absorb;
        c->read_fudge = 0;
    } else {
        c->read_absorb[reg] = (uint8_t)c->ld_absorb;
        c->read_fudge = (uint8_t)reg;
        c->read_absorb_which |= (uint8_t)(reg & 31);
    }
    c->ld_which = 32;
}

/* The issue cycle of a word that is not a timed load, with the load-window countdowns. */
static void step(CPUState* c, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t roles, uint32_t written) {
    int running = 0;
    for (int i = 0; i < 32; ++i) running |= c->read_absorb[i];
    if (!running && c->ld_which >= 32) {
        CHARGE(1);
        c->read_absorb[32] = (uint8_t)c->ld_absorb;
        c->read_fudge = 32;
        return;
    }
    uint8_t* credit = &c->read_absorb[c->read_absorb_which];
    if (*credit) --*credit;
    else CHARGE(1);
    if (roles & 1) c->read_absorb[rs ? rs : 32] = 0;
    if (roles & 2) c->read_absorb[rt ? rt : 32] = 0;
    if (roles & 4) c->read_absorb[rd ? rd : 32] = 0;
    if (roles & 8) c->read_absorb[31] = 0;
    place_pending(c, written);
}

/* After a load into rt: the value reaches rt one word late. */
static void delay_load(CPUState* c, uint32_t rt, uint32_t old) {
    const uint32_t value = c->r[rt];
    c->r[rt] = old;
    if (c->interp_delayed_reg != 0 && c->interp_delayed_reg != rt) commit_load(c);
    c->interp_delayed_reg = rt;
    c->interp_delayed_value = value;
    c->interp_delayed_pending = 0;
}
"""


def discover(entry, data, start):
    """The words of the function at entry, reached from it inside the window: {pc: word}."""
    end = start + len(data)
    words, todo = {}, [entry]

    def word_at(pc):
        p = (pc & 0x1FFFFFFF) - start
        return int.from_bytes(data[p:p + 4], "little")

    def inside(pc):
        return start <= (pc & 0x1FFFFFFF) < end and pc & 0xE0000000 == entry & 0xE0000000

    while todo:
        pc = todo.pop()
        while inside(pc) and pc not in words:
            if len(words) >= MAX_WORDS:
                raise Untranslatable("too-long", entry, f"more than {MAX_WORDS} words")
            w = word_at(pc)
            words[pc] = w
            if not is_transfer(w):
                pc += 4
                continue
            if not inside(pc + 4):
                raise Untranslatable("delay-slot", pc, "the delay slot lies outside the window")
            slot = word_at(pc + 4)
            if is_transfer(slot) or 0x14 <= slot >> 26 <= 0x17:
                raise Untranslatable("delay-slot", pc + 4, "a transfer in a delay slot")
            words[pc + 4] = slot
            op, _, rt, _, _, fn = fields(w)
            if op == 0 or op == 3 or (op == 1 and rt & 16):
                break  # JR, JALR, JAL and the linking branches end the walk (calls fail later)
            if op == 2:
                pc = ((pc + 4) & 0xF0000000) | ((w & 0x03FFFFFF) << 2)
                continue
            todo.append(pc + 4 + (simm(w) << 2))
            pc += 8
    return words


def goto(target, words):
    return f"goto L_{target:08X};" if target in words else f"{{ c->pc = 0x{target:08X}u; return; }}"


def word_body(pc, w):
    """C for a word that is no transfer, after its begin(): the step and the operation."""
    op, rs, rt, rd, sa, fn = fields(w)
    roles, dest = roles_and_dest(w)
    imm, uimm = simm(w) & 0xFFFFFFFF, w & 0xFFFF
    step = f"step(c, {rs}, {rt}, {rd}, {roles}, {dest}); "
    r = "c->r"
    trap = f"{{ BAD_ENTRY(c, 0x{pc:08X}u, 12); return; }}"
    if op == 0:
        alu = {0: f"{r}[{rd}] = {r}[{rt}] << {sa};", 2: f"{r}[{rd}] = {r}[{rt}] >> {sa};",
               3: f"{r}[{rd}] = (uint32_t)((int32_t){r}[{rt}] >> {sa});",
               4: f"{r}[{rd}] = {r}[{rt}] << ({r}[{rs}] & 31);", 6: f"{r}[{rd}] = {r}[{rt}] >> ({r}[{rs}] & 31);",
               7: f"{r}[{rd}] = (uint32_t)((int32_t){r}[{rt}] >> ({r}[{rs}] & 31));",
               16: f"MULDIV_STALL(c); {r}[{rd}] = c->hi;", 17: f"c->hi = {r}[{rs}];",
               18: f"MULDIV_STALL(c); {r}[{rd}] = c->lo;", 19: f"c->lo = {r}[{rs}];",
               24: f"{{ int64_t p = (int64_t)(int32_t){r}[{rs}] * (int32_t){r}[{rt}]; "
                   f"MULDIV_SET(c, MULT_LAT_S((int32_t){r}[{rs}])); c->hi = (uint32_t)((uint64_t)p >> 32); c->lo = (uint32_t)p; }}",
               25: f"{{ uint64_t p = (uint64_t){r}[{rs}] * {r}[{rt}]; "
                   f"MULDIV_SET(c, MULT_LAT_U({r}[{rs}])); c->hi = (uint32_t)(p >> 32); c->lo = (uint32_t)p; }}",
               26: f"{{ int32_t n = (int32_t){r}[{rs}], d = (int32_t){r}[{rt}]; "
                   f"if (d == 0) {{ c->lo = n < 0 ? 1u : 0xFFFFFFFFu; c->hi = (uint32_t)n; }} "
                   f"else if ((uint32_t)n == 0x80000000u && d == -1) {{ c->lo = 0x80000000u; c->hi = 0; }} "
                   f"else {{ c->lo = (uint32_t)(n / d); c->hi = (uint32_t)(n % d); }} MULDIV_SET(c, 37); }}",
               27: f"{{ uint32_t n = {r}[{rs}], d = {r}[{rt}]; "
                   f"if (d == 0) {{ c->lo = 0xFFFFFFFFu; c->hi = n; }} else {{ c->lo = n / d; c->hi = n % d; }} "
                   f"MULDIV_SET(c, 37); }}",
               32: f"{{ uint32_t a = {r}[{rs}], b = {r}[{rt}], s = a + b; "
                   f"if (((a ^ s) & (b ^ s)) >> 31) {trap} {r}[{rd}] = s; }}",
               33: f"{r}[{rd}] = {r}[{rs}] + {r}[{rt}];",
               34: f"{{ uint32_t a = {r}[{rs}], b = {r}[{rt}], s = a - b; "
                   f"if (((a ^ b) & (a ^ s)) >> 31) {trap} {r}[{rd}] = s; }}",
               35: f"{r}[{rd}] = {r}[{rs}] - {r}[{rt}];", 36: f"{r}[{rd}] = {r}[{rs}] & {r}[{rt}];",
               37: f"{r}[{rd}] = {r}[{rs}] | {r}[{rt}];", 38: f"{r}[{rd}] = {r}[{rs}] ^ {r}[{rt}];",
               39: f"{r}[{rd}] = ~({r}[{rs}] | {r}[{rt}]);",
               42: f"{r}[{rd}] = (int32_t){r}[{rs}] < (int32_t){r}[{rt}];",
               43: f"{r}[{rd}] = {r}[{rs}] < {r}[{rt}];"}
        if fn in (12, 13):
            raise Untranslatable("trap", pc, "SYSCALL or BREAK")
        if fn not in alu:
            raise Untranslatable("reserved", pc, f"SPECIAL function {fn}")
        return step + alu[fn]
    alu = {8: f"{{ uint32_t a = {r}[{rs}], b = 0x{imm:08X}u, s = a + b; "
              f"if (((a ^ s) & (b ^ s)) >> 31) {trap} {r}[{rt}] = s; }}",
           9: f"{r}[{rt}] = {r}[{rs}] + 0x{imm:08X}u;",
           10: f"{r}[{rt}] = (int32_t){r}[{rs}] < (int32_t)0x{imm:08X}u;",
           11: f"{r}[{rt}] = {r}[{rs}] < 0x{imm:08X}u;",
           12: f"{r}[{rt}] = {r}[{rs}] & 0x{uimm:X}u;", 13: f"{r}[{rt}] = {r}[{rs}] | 0x{uimm:X}u;",
           14: f"{r}[{rt}] = {r}[{rs}] ^ 0x{uimm:X}u;", 15: f"{r}[{rt}] = 0x{uimm << 16:08X}u;"}
    if op in alu:
        return step + alu[op]
    address = f"uint32_t a = {r}[{rs}] + 0x{imm:08X}u;"
    mask = f"0x{1 << rs:X}u"
    loads = {32: f"(uint32_t)(int32_t)(int8_t)LOAD_BYTE(c, a, {rt}, {mask})",
             36: f"(uint32_t)LOAD_BYTE(c, a, {rt}, {mask})",
             33: f"(uint32_t)(int32_t)(int16_t)LOAD_HALF(c, a, {rt}, {mask})",
             37: f"(uint32_t)LOAD_HALF(c, a, {rt}, {mask})",
             35: f"LOAD_WORD(c, a, {rt}, {mask})"}
    align = {32: 0, 36: 0, 33: 1, 37: 1, 35: 3, 40: 0, 41: 1, 43: 3}
    if op in loads:
        check = f"if (a & {align[op]}) {{ BAD_ENTRY(c, 0x{pc:08X}u, 4); return; }} " if align[op] else ""
        old = f"uint32_t old = {r}[{rt}]; " if rt else ""
        land = f" delay_load(c, {rt}, old);" if rt else f" {r}[0] = 0;"
        return f"{{ {address} {old}{check}{r}[{rt}] = {loads[op]};{land} }}"
    stores = {40: f"c->write_byte(a, {r}[{rt}] & 0xFF);", 41: f"c->write_half(a, {r}[{rt}] & 0xFFFF);",
              43: f"c->write_word(a, {r}[{rt}]);"}
    if op in stores:
        check = f"if (a & {align[op]}) {{ BAD_ENTRY(c, 0x{pc:08X}u, 5); return; }} " if align[op] else ""
        return f"{step}{{ {address} {check}LAST_STORE_PC = 0x{pc:08X}u; {stores[op]} }}"
    if op in (34, 38, 42, 46):
        raise Untranslatable("unaligned", pc, "LWL, LWR, SWL or SWR")
    if 16 <= op <= 19 or op in (48, 49, 50, 51, 56, 57, 58, 59):
        raise Untranslatable("coprocessor", pc, f"coprocessor opcode {op}")
    raise Untranslatable("reserved", pc, f"opcode {op}")


def plain_word(pc, w):
    _, dest = roles_and_dest(w)
    return f"begin(c, 0x{pc:08X}u, {dest}); {word_body(pc, w)} c->r[0] = 0;"


def transfer(pc, w, slot, words):
    """C for a transfer word and its delay slot."""
    op, rs, rt, rd, _, fn = fields(w)
    roles, dest = roles_and_dest(w)
    r = "c->r"
    head = f"begin(c, 0x{pc:08X}u, {dest}); step(c, {rs}, {rt}, {rd}, {roles}, {dest}); "
    slot_code = plain_word(pc + 4, slot)
    if op == 0:
        if fn == 9:
            raise Untranslatable("call", pc, "JALR")
        return (f"{head}{{ uint32_t t = {r}[{rs}]; if (t & 3) {{ BAD_ENTRY(c, 0x{pc:08X}u, 4); return; }} "
                f"{slot_code} c->pc = t; return; }}")
    if op == 3 or (op == 1 and rt & 16):
        raise Untranslatable("call", pc, "JAL or a linking branch")
    if op == 1 and rt not in (0, 1):
        raise Untranslatable("reserved", pc, f"REGIMM rt {rt}")
    if op == 2:
        target = ((pc + 4) & 0xF0000000) | ((w & 0x03FFFFFF) << 2)
        return f"{head}{slot_code} {goto(target, words)}"
    target = (pc + 4 + (simm(w) << 2)) & 0xFFFFFFFF
    condition = {1: f"(int32_t){r}[{rs}] {'>=' if rt & 1 else '<'} 0", 4: f"{r}[{rs}] == {r}[{rt}]",
                 5: f"{r}[{rs}] != {r}[{rt}]", 6: f"(int32_t){r}[{rs}] <= 0", 7: f"(int32_t){r}[{rs}] > 0"}[op]
    return (f"{head}{{ int taken = {condition}; {slot_code} "
            f"if (taken) {goto(target, words)} {goto(pc + 8, words)} }}")


def function_source(entry, words):
    lines = [f"void func_{entry:08X}(CPUState* c) {{", f"    goto L_{entry:08X};"]
    slots = set()
    for pc in sorted(words):
        if pc in slots:
            continue
        w = words[pc]
        if is_transfer(w):
            slots.add(pc + 4)
            lines.append(f"L_{pc:08X}: {transfer(pc, w, words[pc + 4], words)}")
        else:
            follow = "" if pc + 4 in words else f" c->pc = 0x{pc + 4:08X}u; return;"
            lines.append(f"L_{pc:08X}: {plain_word(pc, w)}{follow}")
    # A branch may name the delay slot of another transfer as its target.
    for pc in sorted(slots):
        lines.append(f"L_{pc:08X}: {plain_word(pc, words[pc])} {goto(pc + 4, words)}")
    lines.append("}")
    return "\n".join(lines) + "\n"


# ---- units ----------------------------------------------------------------------------------

def tag_folder(root, title, config_hash):
    """The gcc tier's tag folder, for the architecture and flavour the runtime gives the command."""
    arch = os.environ.get("PSX_OVERLAY_ARCH_ABI", "linux-x86_64")
    flavour = os.environ.get("PSX_OVERLAY_FLAVOR", "0")
    if not re.fullmatch(r"[a-z0-9_-]{1,31}", arch) or not flavour.isdigit():
        raise BadCapture(f"unusable PSX_OVERLAY_ARCH_ABI or PSX_OVERLAY_FLAVOR: {arch!r} {flavour!r}")
    tag = f"cg{CODEGEN_VER}_{CODEGEN_HASH:08x}_gc{config_hash:08x}_f{int(flavour)}"
    return os.path.join(root, title, "gcc", arch, tag)


def crc32(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def fail(klass, text):
    print(f"SHARD FAIL [{klass}] {text}", flush=True)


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


def compile_unit(compiler, source, unit_path):
    """Compiles the unit into place (through a temporary name): None, or the compiler's output."""
    folder = os.path.dirname(unit_path)
    with tempfile.TemporaryDirectory(dir=folder) as scratch:
        c_file = os.path.join(scratch, "unit.c")
        with open(c_file, "w", encoding="ascii") as f:
            f.write(source)
        built = os.path.join(scratch, "unit.so")
        try:
            run = subprocess.run([compiler, "-shared", "-fPIC", "-O1", "-o", built, c_file], capture_output=True,
                                 text=True, stdin=subprocess.DEVNULL, check=False)
        except OSError as error:
            return str(error)
        if run.returncode != 0:
            return (run.stderr or run.stdout or f"exit {run.returncode}").strip()
        # The runtime loads only units that neither group nor others can write.
        os.chmod(built, 0o755)
        os.replace(built, unit_path)
    return None


def build_window(args, start, data, entries, counts):
    for name, bits, subfolder in SEGMENTS:
        if not entries[name]:
            continue
        folder = args.tag_folder
        if subfolder:
            folder = os.path.join(folder, subfolder)
        stem = os.path.join(folder, f"{start:08X}_{crc32(data):08X}")
        if os.path.exists(stem + ".so") and os.path.exists(stem + ".ranges"):
            counts["skipped"] += len(entries[name])
            continue
        functions, manifest = [], [] if not subfolder else [f"S {bits:08X}"]
        for entry in entries[name]:
            try:
                words = discover(entry, data, start)
                source = function_source(entry, words)
            except Untranslatable as error:
                fail(error.klass, f"func_{entry:08X} {error}")
                counts["failed"] += 1
                continue
            low, high = min(words) & 0x1FFFFFFF, (max(words) & 0x1FFFFFFF) + 4
            functions.append(source)
            manifest += [f"F {entry:08X} {crc32(data[low - start:high - start]):08X}",
                         f"R {0x80000000 | low:08X} {high - low:X}"]
        if not functions:
            continue
        make_folders(folder)
        source = PRELUDE.replace("ABI_TAG", str(ABI_TAG)) + "\n".join(functions)
        manifest_path = stem + ".ranges"
        with open(manifest_path + ".tmp", "w", encoding="ascii") as f:
            f.write("\n".join(manifest) + "\n")
        os.chmod(manifest_path + ".tmp", 0o644)
        os.replace(manifest_path + ".tmp", manifest_path)
        error = compile_unit(args.compiler, source, stem + ".so")
        if error is not None:
            os.remove(manifest_path)
            print(f"COMPILE ERROR: {os.path.basename(stem)}.so", flush=True)
            for line in error.splitlines()[:20]:
                print(f"  {line[:1000]}", flush=True)
            fail("cc", f"{os.path.basename(stem)}.so ({len(functions)} functions)")
            counts["failed"] += len(functions)
        else:
            counts["ok"] += len(functions)
            counts["units"] += 1


def hex_number(text):
    try:
        value = int(text, 16)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a hexadecimal number: {text}") from None
    if not 0 <= value <= 0xFFFFFFFF:
        raise argparse.ArgumentTypeError(f"not a 32-bit number: {text}")
    return value


def title_name(text):
    if not re.fullmatch(r"[A-Za-z0-9_.-]{1,63}", text) or text in (".", ".."):
        raise argparse.ArgumentTypeError(f"not a title folder name: {text}")
    return text


def parser():
    p = argparse.ArgumentParser(description="Compile overlay captures into overlay units.")
    p.add_argument("--captures", default=os.environ.get("PSX_OVERLAY_CAPTURES", ""))
    p.add_argument("--out-dir", default=os.environ.get("PSX_OVERLAY_CACHE_DIR", ""), help="the cache root")
    p.add_argument("--title", type=title_name, help="the title's folder in the cache (PSX_OVERLAY_TITLE)")
    p.add_argument("--config-hash", type=hex_number,
                   help="the title's code-generation hash (PSX_OVERLAY_CONFIG_HASH)")
    p.add_argument("--compiler", default="gcc")
    return p


def runtime_value(args, name, variable, convert, show):
    """The value the runtime gives in `variable` and the one on the command line must agree: units
    under another folder would never be read."""
    given = getattr(args, name)
    text = os.environ.get(variable, "")
    if not text:
        return given is not None
    try:
        ours = convert(text)
    except argparse.ArgumentTypeError as error:
        print(f"compile_overlays: {variable}: {error}", file=sys.stderr)
        return False
    if given is not None and given != ours:
        print(f"compile_overlays: --{name.replace('_', '-')} {show(given)} differs from the runtime's {show(ours)} "
              f"({variable}): its units would land where the runtime never reads", file=sys.stderr)
        return False
    setattr(args, name, ours)
    return True


def main(argv):
    args = parser().parse_args(argv)
    for name, variable, convert, show in (("title", "PSX_OVERLAY_TITLE", title_name, str),
                                          ("config_hash", "PSX_OVERLAY_CONFIG_HASH", hex_number, "{:08x}".format)):
        if not runtime_value(args, name, variable, convert, show):
            if getattr(args, name) is None and not os.environ.get(variable):
                print(f"compile_overlays: no --{name.replace('_', '-')} given and {variable} is not set", file=sys.stderr)
            return 2
    if not args.captures or not args.out_dir:
        print("compile_overlays: no capture file or cache folder given", file=sys.stderr)
        return 2
    try:
        args.tag_folder = tag_folder(args.out_dir, args.title, args.config_hash)
        windows = read_captures(args.captures)
    except BadCapture as error:
        fail("capture", str(error))
        print("PSX_SHARD_RESULT ok=0 failed=0 skipped=0", flush=True)
        return 2
    counts = {"ok": 0, "failed": 0, "skipped": 0, "units": 0}
    for n, entry in enumerate(windows):
        try:
            start, data, entries = read_window(entry)
        except BadCapture as error:
            fail("capture", f"window {n}: {error}")
            counts["failed"] += 1
            continue
        build_window(args, start, data, entries, counts)
    print(f"PSX_SHARD_RESULT ok={counts['ok']} failed={counts['failed']} skipped={counts['skipped']} "
          f"units={counts['units']}", flush=True)
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
