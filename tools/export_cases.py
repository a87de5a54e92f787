#!/usr/bin/env python3
"""The cases every host runs on every export (tests/frame/export_cases.tsv),
written out for each host's language, and the typed calls kvtool's `call`
command makes from the export table.

  export_cases.py cases OUT    the cases as C (C89, freestanding-safe) for the
                               C hosts, the cross-build answers and the
                               concurrency test: kv_export_cases.h
  export_cases.py pascal OUT   the cases as Pascal for the Pascal host
  export_cases.py calls OUT    every export as a typed call from an array of
                               arguments, for kvtool (C++)
  export_cases.py check        the table reads, and every export has a case
  (each with --root DIR: the table and cases of another tree)

A case is one line of five columns, separated by tabs: the export, the case's
name, one argument per parameter (separated by spaces), the result ("-" for a
void export) and the buffers' contents after the call ("name=value", separated
by spaces; a buffer not named there is not checked, only answered). By role:
  count, capacity   a number (decimal, or 0x hexadecimal; negative for a
                    signed one), or `len` for a count: the units of the input
                    it counts
  in-*, name        data: "text" (C escapes \\\\ \\" \\n \\r \\t \\0 \\xNN), x:HEX
                    (raw bytes), each with an optional *N (repeated N times),
                    joined by +; in 16-bit text a string's characters widen
                    to units, hex is the units' bytes (little-endian);
                    or null
  out-*             out (room for as many units as its capacity or count
                    says), out:N (room for N units), or null; the host adds
                    KV_CASE_GUARD bytes of fill past the room, which must
                    stay untouched
  byte              data: the bytes the pointer addresses, read and written
  path              file:DATA (a temporary file holding DATA), missing (the
                    name of a file that is not there), or "text"
  object            null, or progid:NAME (an object made on the host's thread)
The same syntax is kvtool's: `kvtool call EXPORT ARG...`.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exports  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
CASES = "tests/frame/export_cases.tsv"
# A case's buffers live on the caller's stack: the MSVC-ABI host has no
# __chkstk, so a frame stays under a page.
MAX_FRAME = 3000
# Bytes of fill past every output's room (KV_CASE_GUARD in case_host.h).
GUARD = 16
UNIT = {"in-wide": 2, "out-wide": 2}


def unit_of(p):
    return UNIT.get(p.role, 1)


# ---- the syntax --------------------------------------------------------------

def split_tokens(text):
    """Arguments separated by spaces; a quoted string may hold spaces."""
    tokens, i = [], 0
    while i < len(text):
        if text[i] == " ":
            i += 1
            continue
        j, quoted = i, False
        while j < len(text) and (quoted or text[j] != " "):
            if text[j] == "\\" and quoted:
                j += 1
            elif text[j] == '"':
                quoted = not quoted
            j += 1
        if quoted:
            raise ValueError("an unended string: %s" % text[i:])
        tokens.append(text[i:j])
        i = j
    return tokens


ESCAPES = {"\\": 92, '"': 34, "n": 10, "r": 13, "t": 9, "0": 0}


def string_codes(body):
    codes, i = [], 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            if ord(c) > 126 or ord(c) < 32:
                raise ValueError("write a character outside printable ASCII as \\xNN: %r" % body)
            codes.append(ord(c))
            i += 1
            continue
        e = body[i + 1:i + 2]
        if e == "x" and re.fullmatch(r"[0-9A-Fa-f]{2}", body[i + 2:i + 4]):
            codes.append(int(body[i + 2:i + 4], 16))
            i += 4
        elif e in ESCAPES:
            codes.append(ESCAPES[e])
            i += 2
        else:
            raise ValueError("unknown escape in %r" % body)
    return codes


def data(text, unit):
    """DATA as the bytes a buffer of `unit`-byte units holds."""
    out = bytearray()
    parts = re.findall(r'(?:"(?:[^"\\]|\\.)*"|[^+"]+)+', text)
    if "+".join(parts) != text:
        raise ValueError("not data: %r" % text)
    for part in parts:
        m = re.fullmatch(r'("(?:[^"\\]|\\.)*"|x:[0-9A-Fa-f]*)(?:\*(\d+))?', part)
        if not m:
            raise ValueError("not data: %r" % part)
        atom, times = m.group(1), int(m.group(2) or 1)
        if atom.startswith('"'):
            chunk = bytearray()
            for code in string_codes(atom[1:-1]):
                chunk += code.to_bytes(unit, "little")
        else:
            if len(atom) % 2:
                raise ValueError("an odd number of hex digits in %r" % atom)
            chunk = bytearray.fromhex(atom[2:])
            if len(chunk) % unit:
                raise ValueError("%r is not a whole number of %d-byte units" % (atom, unit))
        out += chunk * times
    return bytes(out)


def number(text, p):
    value = int(text, 0)
    low, high = (-2 ** 31, 2 ** 31 - 1) if p.base == "int32_t" else (0, 2 ** 32 - 1)
    if not low <= value <= high:
        raise ValueError("%s: %s is outside %s" % (p.name, text, p.base))
    return value


class Arg:
    """One argument of a case: its parameter and what the host passes."""

    def __init__(self, p, token):
        self.p, self.kind, self.value, self.room = p, None, None, None
        role = p.role
        if token == "null" and p.pointer and role != "byte":
            self.kind = "null"
        elif role in ("count", "capacity"):
            if token == "len" and role == "count":
                self.kind = "len"
            else:
                self.kind, self.value = "number", number(token, p)
        elif role.startswith("in-") or role in ("name", "byte"):
            self.kind, self.value = "data", data(token, unit_of(p))
            if role == "name":
                self.value += b"\0"
        elif role.startswith("out-"):
            m = re.fullmatch(r"out(?::(\d+))?", token)
            if not m:
                raise ValueError("%s: an output is out, out:N or null, not %s" % (p.name, token))
            self.kind, self.room = "out", None if m.group(1) is None else int(m.group(1))
        elif role == "path":
            if token == "missing":
                self.kind = "missing"
            elif token.startswith("file:"):
                self.kind, self.value = "file", data(token[5:], 1)
            else:
                self.kind, self.value = "literal", data(token, 2) + b"\0\0"
        elif role == "object":
            if not token.startswith("progid:"):
                raise ValueError("%s: an object is null or progid:NAME, not %s" % (p.name, token))
            self.kind, self.value = "object", token[7:]
        else:
            raise ValueError("%s: no value for the role %s" % (p.name, role))

    @property
    def is_buffer(self):
        """A buffer the call may write, which the host checks and answers."""
        return self.kind == "out" or (self.kind == "data" and self.p.role == "byte")

    @property
    def size(self):
        """The bytes a buffer's host holds: an output's room and guard, or a byte's data."""
        return self.room * unit_of(self.p) + GUARD if self.kind == "out" else len(self.value)


class Case:
    def __init__(self, row, name, args, result, after, where):
        self.row, self.name, self.where = row, name, where
        tokens = split_tokens(args)
        if len(tokens) != len(row.params):
            raise ValueError("%s has %d parameters, the case gives %d arguments"
                             % (row.name, len(row.params), len(tokens)))
        self.args = [Arg(p, t) for p, t in zip(row.params, tokens)]
        by_name = {a.p.name: a for a in self.args}
        for a in self.args:
            if a.kind == "len":
                counted = [b for b in self.args if b.p.partner == a.p.name and b.p.role.startswith("in-")]
                if not counted or counted[0].kind != "data":
                    raise ValueError("%s: len counts no input given as data" % a.p.name)
                a.kind, a.value = "number", len(counted[0].value) // unit_of(counted[0].p)
        for a in self.args:
            if a.kind == "out" and a.room is None:
                partner = by_name[a.p.partner]
                a.room = max(0, partner.value) if partner.kind == "number" else 0
                if a.room > MAX_FRAME:
                    raise ValueError("%s: room for %d units: give out:N" % (a.p.name, a.room))
        frame = sum(a.size for a in self.args if a.kind == "out")
        if frame > MAX_FRAME:
            raise ValueError("the outputs need %d bytes of stack; at most %d" % (frame, MAX_FRAME))
        if row.result == "void":
            if result != "-":
                raise ValueError("%s returns nothing: its result is -" % row.name)
            self.result = None
        else:
            self.result = int(result, 0)
        self.after = {}
        for item in split_tokens(after) if after != "-" else []:
            key, _, value = item.partition("=")
            a = by_name.get(key)
            if a is None or not a.is_buffer:
                raise ValueError("%s is no output or byte buffer of %s" % (key, row.name))
            want = data(value, unit_of(a.p))
            if len(want) > a.size:
                raise ValueError("%s: %d bytes expected in a buffer of %d" % (key, len(want), a.size))
            self.after[key] = want
        self.uses_object = any(a.kind == "object" for a in self.args)


def read_cases(root=ROOT):
    rows = exports.read_table(root)
    by_name = {r.name: r for r in rows}
    cases, seen = [], set()
    with open(os.path.join(root, CASES), encoding="utf-8") as f:
        for number_, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            where = "%s:%d" % (CASES, number_)
            fields = line.split("\t")
            if len(fields) != 5:
                raise ValueError("%s: a case has 5 columns separated by tabs, not %d" % (where, len(fields)))
            row = by_name.get(fields[0])
            if row is None:
                raise ValueError("%s: %s is no export of src/frame/exports.tsv" % (where, fields[0]))
            if (fields[0], fields[1]) in seen:
                raise ValueError("%s: a second case %s of %s" % (where, fields[1], fields[0]))
            seen.add((fields[0], fields[1]))
            try:
                cases.append(Case(row, *fields[1:], where=where))
            except ValueError as e:
                raise ValueError("%s: %s" % (where, e))
    return rows, cases


def missing_cases(rows, cases):
    covered = {c.row.name for c in cases}
    faults = ["%s: no case of %s" % (CASES, r.name) for r in rows if r.name not in covered]
    for r in rows:
        if r.name in covered:
            try:
                probe_case(r, cases)
            except ValueError as e:
                faults.append(str(e))
    return faults


# ---- C -----------------------------------------------------------------------

def c_bytes(values, per_line=16):
    items = ["0x%02X" % b for b in values] or ["0"]
    return ",\n        ".join(", ".join(items[i:i + per_line]) for i in range(0, len(items), per_line))


def c_units(values):
    units = [values[i] | values[i + 1] << 8 for i in range(0, len(values), 2)] or [0]
    return ",\n        ".join(", ".join("0x%04X" % u for u in units[i:i + 12]) for i in range(0, len(units), 12))


def c_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def dll_mask(row):
    """KV_CASE_MISC (1) and/or KV_CASE_REENTER (2): the DLLs that export `row`."""
    return ("KavrolinMisc" in row.dlls) | ("KavrolinReenter" in row.dlls) << 1


C_BUFFER = {"void": "uint8_t", "uint8_t": "uint8_t", "char": "char", "KVWCHAR": "KVWCHAR"}


def c_case(i, case):
    row = case.row
    decl, before, call, after, cleanup = [], [], [], [], []
    for k, a in enumerate(case.args):
        p = a.p
        v = "a%d" % k
        if a.kind == "null":
            call.append("0")
        elif a.kind == "number":
            call.append(("%du" if p.base == "uint32_t" else "%d") % a.value
                        if a.value != -2 ** 31 else "(-2147483647 - 1)")
        elif a.kind == "data" and p.role == "byte":
            decl.append("static const uint8_t %s_start[%d] = {%s};" % (v, max(1, len(a.value)), c_bytes(a.value)))
            decl.append("uint8_t %s[%d];" % (v, max(1, len(a.value))))
            before.append("kv_case_copy(%s, %s_start, %d);" % (v, v, len(a.value)))
            call.append(v)
        elif a.kind == "data":
            if p.role == "in-wide":
                decl.append("static const KVWCHAR %s[%d] = {%s};" % (v, max(1, len(a.value) // 2), c_units(a.value)))
                call.append(v)
            else:
                decl.append("static const uint8_t %s[%d] = {%s};" % (v, max(1, len(a.value)), c_bytes(a.value)))
                call.append("kv_case_text(%s)" % v if p.base == "char" else v)
        elif a.kind == "out":
            decl.append("%s %s[%d];" % (C_BUFFER[p.base], v, a.size // unit_of(p)))
            before.append("kv_case_fill(%s, sizeof %s);" % (v, v))
            call.append(v)
        elif a.kind in ("file", "missing"):
            decl.append("KVWCHAR %s[KV_CASE_PATH];" % v)
            if a.kind == "file":
                decl.append("static const uint8_t %s_bytes[%d] = {%s};" % (v, max(1, len(a.value)), c_bytes(a.value)))
                before.append("if (!kv_case_file(run, %s, %s_bytes, %d)) return;" % (v, v, len(a.value)))
                cleanup.append("kv_case_unfile(%s);" % v)
            else:
                before.append("if (!kv_case_missing(run, %s)) return;" % v)
            call.append(v)
        elif a.kind == "literal":
            decl.append("static const KVWCHAR %s[%d] = {%s};" % (v, len(a.value) // 2, c_units(a.value)))
            call.append(v)
        elif a.kind == "object":
            decl.append("struct IDispatch *%s;" % v)
            decl.append("int %s_com;" % v)
            before.append("%s = kv_case_object(run, %s, &%s_com);" % (v, c_string(a.value), v))
            before.append("if (!%s) { kv_case_release(%s, %s_com); return; }" % (v, v, v))
            call.append(v)
            cleanup.append("kv_case_release(%s, %s_com);" % (v, v))
    for k, a in enumerate(case.args):
        v = "a%d" % k
        if a.is_buffer:
            want = case.after.get(a.p.name)
            if want is not None:
                decl.append("static const uint8_t %s_want[%d] = {%s};" % (v, max(1, len(want)), c_bytes(want)))
            after.append("kv_case_buffer(run, %s, %s, %d, %s, %d);"
                         % (c_string(a.p.name), v, a.size, v + "_want" if want is not None else "0",
                            len(want) if want is not None else 0))
    invoke = "e->%s(%s)" % (row.name, ", ".join(call))
    if row.result == "void":
        body = [invoke + ";", "kv_case_void(run);"]
    else:
        decl.append("%s r;" % row.result)
        body = ["r = %s;" % invoke,
                "kv_case_result(run, (unsigned long)r, %sul, %d);"
                % (case.result & 0xFFFFFFFF, 1 if row.result == "int32_t" else 0)]
    lines = ["/* %s: %s (%s) */" % (row.name, case.name.replace("*/", "* /"), case.where),
             "KV_CASE_STATIC void kv_case_%d(const struct kv_case_exports *e, struct kv_case_run *run) {" % i]
    lines += ["    " + d for d in decl]
    lines.append("    kv_case_begin(run, %s, %s);" % (c_string(row.name), c_string(case.name)))
    lines += ["    " + s for s in before + body + after + cleanup]
    lines.append("    kv_case_end(run);")
    lines.append("}")
    return "\n".join(lines)


PLAIN = ("null", "number", "data", "out", "literal")


def probe_case(row, cases):
    """The first case of `row` that needs no file and no object: its
    arguments are the calling-convention probes' for the export."""
    for c in cases:
        if c.row is row and all(a.kind in PLAIN for a in c.args):
            return c
    raise ValueError("%s: %s needs a case with no file and no object (null, a literal path), for the "
                     "calling-convention probes" % (CASES, row.name))


def c_probes(rows, cases):
    """Each export's probe arguments as raw values: a pointer, or a 32-bit
    number (narrow: it fills the low half of a 64-bit slot)."""
    out = ["#ifdef KV_CASE_PROBES",
           "/* One call of each export with the arguments of its first case that needs",
           " * no file and no object, as raw slots, for the calling-convention probes. */",
           "struct kv_case_probe {",
           "    const char *export_name;",
           "    int returns;  /* 0: a void export, whose result register means nothing */",
           "    unsigned count;",
           "    void (*fill)(uintptr_t *values, int *narrow);",
           "};"]
    for i, r in enumerate(rows):
        c = probe_case(r, cases)
        out.append("/* %s: %s */" % (r.name, c.name.replace("*/", "* /")))
        out.append("KV_CASE_STATIC void kv_case_probe_%d(uintptr_t *values, int *narrow) {" % i)
        body = []
        for k, a in enumerate(c.args):
            v = "p%d" % k
            if a.kind == "null":
                body.append("values[%d] = 0;" % k)
                body.append("narrow[%d] = 0;" % k)
                continue
            if a.kind == "number":
                body.append("values[%d] = (uintptr_t)(uint32_t)%s;" % (k, ("%du" % (a.value & 0xFFFFFFFF))))
                body.append("narrow[%d] = 1;" % k)
                continue
            if a.kind == "out":
                out.append("    static uint8_t %s[%d];" % (v, a.size))
            elif a.kind == "data" and a.p.role == "byte":
                out.append("    static uint8_t %s[%d] = {%s};" % (v, max(1, len(a.value)), c_bytes(a.value)))
            else:
                # Inputs end in zero units: the probe's call reads only what it counts.
                out.append("    static const uint8_t %s[%d] = {%s};" % (v, len(a.value) + 2, c_bytes(a.value + b"\0\0")))
            body.append("values[%d] = (uintptr_t)%s;" % (k, v))
            body.append("narrow[%d] = 0;" % k)
        out += ["    " + b for b in body]
        out.append("}")
    out.append("KV_CASE_STATIC const struct kv_case_probe kv_case_probes[] = {")
    for i, r in enumerate(rows):
        out.append("    {%s, %d, %d, kv_case_probe_%d}," % (c_string(r.name), int(r.result != "void"),
                                                         len(r.params), i))
    out.append("};")
    out.append("#endif /* KV_CASE_PROBES */")
    return out


def c_header(rows, cases):
    out = ["/* Written by tools/export_cases.py from %s and src/frame/exports.tsv. */" % CASES,
           "#ifndef KV_EXPORT_CASES_H", "#define KV_EXPORT_CASES_H", "", '#include "harness/case_host.h"', "",
           "/* Every export, each null until the host finds it in its DLL. */",
           "struct kv_case_exports {"]
    out += ["    PFN_%s %s;" % (r.name, r.name) for r in rows]
    out.append("};")
    out.append("")
    out.append("KV_CASE_STATIC void kv_case_exports_clear(struct kv_case_exports *e) {")
    out += ["    e->%s = 0;" % r.name for r in rows]
    out.append("}")
    out.append("")
    for dll in exports.DLLS:
        out.append("/* The exports of %s.dll, from GET(PFN_ type, name). */" % dll)
        out.append("#define KV_CASE_EXPORTS_%s(e, GET) ( \\" % dll)
        out += ["    (e)->%s = GET(PFN_%s, %s), \\" % (r.name, r.name, r.name) for r in exports.of(rows, dll)]
        out.append("    (void)0)")
    out.append("")
    out += [c_case(i, c) for i, c in enumerate(cases)]
    out.append("")
    out.append("struct kv_case_entry {")
    out.append("    void (*run)(const struct kv_case_exports *e, struct kv_case_run *run);")
    out.append("    const char *export_name;")
    out.append("    int dlls;        /* 1: KavrolinMisc, 2: KavrolinReenter */")
    out.append("    int uses_object; /* an automation object, which belongs to its thread */")
    out.append("};")
    out.append("#define KV_CASE_MISC 1")
    out.append("#define KV_CASE_REENTER 2")
    out.append("KV_CASE_STATIC const struct kv_case_entry kv_case_table[] = {")
    for i, c in enumerate(cases):
        out.append("    {kv_case_%d, %s, %d, %d}," % (i, c_string(c.row.name), dll_mask(c.row), int(c.uses_object)))
    out.append("};")
    out.append("#define KV_CASE_COUNT (sizeof kv_case_table / sizeof kv_case_table[0])")
    out.append("")
    out.append("/* Every case of the DLL `dll` (KV_CASE_MISC or KV_CASE_REENTER) whose exports")
    out.append(" * are in e; an export of that DLL missing from e is a failure. */")
    out.append("KV_CASE_STATIC int kv_run_export_cases(const struct kv_case_exports *e, int dll, struct kv_case_run *run) {")
    out.append("    unsigned i;")
    for r in rows:
        out.append("    if ((dll & %d) && !e->%s) kv_case_fail(run, \"missing export \", %s);"
                   % (dll_mask(r), r.name, c_string(r.name)))
    out.append("    for (i = 0; i < KV_CASE_COUNT; ++i) {")
    out.append("        if (kv_case_table[i].dlls & dll) kv_case_table[i].run(e, run);")
    out.append("    }")
    out.append("    return run->failures;")
    out.append("}")
    out.append("")
    out += c_probes(rows, cases)
    out.append("")
    out.append("#endif /* KV_EXPORT_CASES_H */")
    return "\n".join(out) + "\n"


# ---- Pascal ------------------------------------------------------------------

def pas_bytes(values):
    items = ["$%02X" % b for b in values] or ["0"]
    return ",\n    ".join(", ".join(items[i:i + 16]) for i in range(0, len(items), 16))


def pas_string(text):
    return "'%s'" % text.replace("'", "''")


def pas_case(i, case, unit):
    row = case.row
    consts, vars_, before, call, after, cleanup = [], [], [], [], [], []
    for k, a in enumerate(case.args):
        p = a.p
        v = "A%d" % k
        if p.role in ("in-bytes", "out-bytes"):
            ptype = exports.PAS_BUFFERS[p.base]
        elif p.role in ("count", "capacity"):
            ptype = exports.PAS_NUMBERS[p.base]
        elif p.role in ("byte", "object"):
            ptype = None
        else:
            ptype = exports.PAS_TYPES[p.role]
        if a.kind == "null":
            call.append("nil")
        elif a.kind == "number":
            call.append(("Cardinal(%d)" if p.base == "uint32_t" else "LongInt(%d)") % a.value)
        elif a.kind == "data" and p.role == "byte":
            consts.append("%s_Start: array[0..%d] of Byte = (%s);" % (v, max(1, len(a.value)) - 1, pas_bytes(a.value)))
            vars_.append("%s: array[0..%d] of Byte;" % (v, max(1, len(a.value)) - 1))
            before.append("Move(%s_Start, %s, %d);" % (v, v, len(a.value)))
            call.append("%s[0]" % v)
        elif a.kind in ("data", "literal"):
            consts.append("%s: array[0..%d] of Byte = (%s);" % (v, max(1, len(a.value)) - 1, pas_bytes(a.value)))
            call.append("%s(@%s[0])" % (ptype, v))
        elif a.kind == "out":
            vars_.append("%s: array[0..%d] of Byte;" % (v, a.size - 1))
            before.append("FillChar(%s, SizeOf(%s), CaseFillByte);" % (v, v))
            call.append("%s(@%s[0])" % (ptype, v))
        elif a.kind in ("file", "missing"):
            vars_.append("%s: UnicodeString;" % v)
            if a.kind == "file":
                consts.append("%s_Bytes: array[0..%d] of Byte = (%s);" % (v, max(1, len(a.value)) - 1,
                                                                         pas_bytes(a.value)))
                before.append("if not CaseFile(%s, @%s_Bytes[0], %d) then Exit;" % (v, v, len(a.value)))
                cleanup.append("CaseUnfile(%s);" % v)
            else:
                before.append("if not CaseMissing(%s) then Exit;" % v)
            call.append("PWideChar(%s)" % v)
        elif a.kind == "object":
            vars_.append("%s: IDispatch;" % v)
            before.append("if not CaseObject(%s, %s) then Exit;" % (v, pas_string(a.value)))
            call.append(v)
            cleanup.append("%s := nil;" % v)
    for k, a in enumerate(case.args):
        v = "A%d" % k
        if a.is_buffer:
            want = case.after.get(a.p.name)
            if want is not None:
                consts.append("%s_Want: array[0..%d] of Byte = (%s);" % (v, max(1, len(want)) - 1, pas_bytes(want)))
                after.append("CaseBuffer(%s, @%s[0], %d, @%s_Want[0], %d);" % (pas_string(a.p.name), v, a.size, v,
                                                                              len(want)))
            else:
                after.append("CaseBuffer(%s, @%s[0], %d, nil, 0);" % (pas_string(a.p.name), v, a.size))
    invoke = "%s.%s(%s)" % (unit, row.name, ", ".join(call))
    if row.result == "void":
        body = [invoke + ";", "CaseVoid;"]
    else:
        vars_.append("R: Int64;")
        body = ["R := %s;" % invoke, "CaseResult(R, %d);" % case.result]
    name = "Case%d_%s" % (i, unit)
    lines = ["{ %s: %s (%s) }" % (row.name, case.name.replace("}", ")"), case.where),
             "procedure %s;" % name]
    if consts:
        lines.append("const")
        lines += ["  " + c for c in consts]
    if vars_:
        lines.append("var")
        lines += ["  " + v for v in vars_]
    lines.append("begin")
    lines.append("  CaseBegin(%s, %s);" % (pas_string(row.name), pas_string(case.name)))
    if cleanup:
        lines.append("  try")
        lines += ["    " + s for s in before + body + after]
        lines.append("  finally")
        lines += ["    " + s for s in cleanup]
        lines.append("  end;")
    else:
        lines += ["  " + s for s in before + body + after]
    lines.append("  CaseEnd;")
    lines.append("end;")
    return name, "\n".join(lines)


def pascal(rows, cases):
    out = ["{ Written by tools/export_cases.py from %s and src/frame/exports.tsv. }" % CASES]
    runs = {}
    for dll, unit in (("KavrolinMisc", "Kavrolin"), ("KavrolinReenter", "KavrolinReenter")):
        runs[dll] = []
        for i, c in enumerate(cases):
            if dll in c.row.dlls:
                name, text = pas_case(i, c, unit)
                out.append(text)
                runs[dll].append(name)
    for dll, names in runs.items():
        out.append("procedure RunExportCases_%s;" % dll)
        out.append("begin")
        out.append("  CaseDll := %s;" % pas_string(dll[len("Kavrolin"):]))
        out += ["  %s;" % n for n in names]
        out.append("end;")
    return "\n".join(out) + "\n"


# ---- kvtool's typed calls -------------------------------------------------------

def calls(rows):
    out = ["// Written by tools/export_cases.py from src/frame/exports.tsv: every export",
           "// as a call from an array of argument addresses, with each parameter's",
           "// role, for kvtool's call command.",
           "#pragma once", "#include <cstdint>", "", "#include <kavrolin.h>", "", "namespace kvtool {", "",
           "struct ExportParam {",
           "    const char* name;",
           "    const char* role;      // as src/frame/exports.tsv's last column names it",
           "    int partner;           // the parameter that counts a buffer, or -1",
           "    bool is_signed;        // a number's C type is int32_t",
           "};", "",
           "struct ExportCall {",
           "    const char* name;",
           "    bool misc, reenter;    // which DLLs export it",
           "    const char* result;    // void, int32_t or uint32_t",
           "    int param_count;",
           "    ExportParam params[4];",
           "    // Calls fn (the export's address) with args[i] pointing at argument i's",
           "    // value: a pointer or a 32-bit number. Answers the result as 64 bits.",
           "    int64_t (*call)(void (*fn)(), void* const* args);",
           "};", "", "namespace calls {"]
    for r in rows:
        if len(r.params) > 4:
            raise ValueError("%s: kvtool's calls take 4 parameters at most" % r.name)
        args = []
        for k, p in enumerate(r.params):
            if p.pointer:
                ctype = p.c[:p.c.rindex("*") + 1].strip()
                args.append("*static_cast<%s const*>(args[%d])" % (ctype, k))
            else:
                args.append("*static_cast<const %s*>(args[%d])" % (p.base, k))
        invoke = "reinterpret_cast<PFN_%s>(fn)(%s)" % (r.name, ", ".join(args))
        out.append("inline int64_t %s(void (*fn)(), void* const* args) {" % r.name)
        if not r.params:
            out.append("    (void)args;")
        if r.result == "void":
            out.append("    %s;" % invoke)
            out.append("    return 0;")
        else:
            out.append("    return %s;" % invoke)
        out.append("}")
    out.append("}  // namespace calls")
    out.append("")
    out.append("inline const ExportCall kExportCalls[] = {")
    for r in rows:
        index = {p.name: k for k, p in enumerate(r.params)}
        params = ", ".join('{"%s", "%s", %d, %s}' % (p.name, p.role, index.get(p.partner, -1),
                                                      "true" if p.base == "int32_t" else "false")
                           for p in r.params)
        out.append('    {"%s", %s, %s, "%s", %d, {%s}, calls::%s},'
                   % (r.name, str("KavrolinMisc" in r.dlls).lower(), str("KavrolinReenter" in r.dlls).lower(),
                      r.result, len(r.params), params, r.name))
    out.append("};")
    out.append("")
    out.append("}  // namespace kvtool")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
    if text != old:  # unchanged: nothing that includes it is built again
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


def main():
    args = sys.argv[1:]
    root = ROOT
    if "--root" in args:  # another tree's table and cases (the tests' copies)
        at = args.index("--root")
        root = args[at + 1]
        del args[at:at + 2]
    if not args or args[0] not in ("cases", "pascal", "calls", "check"):
        raise SystemExit(__doc__)
    sys.argv[1:] = args
    try:
        rows, cases = read_cases(root)
        faults = missing_cases(rows, cases)
        if faults:
            for f in faults:
                print("export_cases.py: " + f, file=sys.stderr)
            return 1
        if sys.argv[1] == "cases":
            write_if_changed(sys.argv[2], c_header(rows, cases))
        elif sys.argv[1] == "pascal":
            write_if_changed(sys.argv[2], pascal(rows, cases))
        elif sys.argv[1] == "calls":
            write_if_changed(sys.argv[2], calls(rows))
    except (OSError, ValueError) as e:
        print("export_cases.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
