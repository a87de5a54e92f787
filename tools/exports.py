#!/usr/bin/env python3
"""The export table (src/frame/exports.tsv) and what is made from it.

  exports.py check [--root DIR]    the .def files and the bindings' declarations
                                   are what the table gives, and kavrolin.h
                                   declares every export (prototype and PFN_
                                   pointer type) once, as the table does, and
                                   nothing else with KVAPI
  exports.py write [--root DIR]    writes the .def files and the bindings'
                                   declarations from the table
  exports.py c-table OUT           a C header of the table for the tests
  exports.py inputs                the files of every export's cases and
                                   sections that `check` reads, one a line

A new export, step by step (the build stops, naming the file, on each step
forgotten; at most these six files are edited by hand):
  1. its row in src/frame/exports.tsv, with each parameter's role (the last
     column), which decides its type in every language: a row whose role
     does not fit its C type, or whose buffer is counted by no count or
     capacity of the row, is refused;
  2. its prototype, PFN_ type and contract in include/kavrolin.h;
  3. its implementation, in src/<subsystem>/<topic>_exports.cpp (a new file
     also goes into that subsystem's CMakeLists.txt);
  4. its cases in tests/frame/export_cases.tsv: every host runs them (the C,
     MSVC-ABI, LoadLibraryW and Pascal hosts, the cross-build answers, the
     concurrency test; tools/export_cases.py writes them out), and
     `kvtool call` takes the export by its roles;
  5. its line in README.md's table of exports;
  6. its section in docs/API.md.
Then `exports.py write`: the .def files and the bindings' declarations.
"""
import argparse
import os
import re
import sys

DLLS = ("KavrolinMisc", "KavrolinReenter")
BEGIN = "BEGIN EXPORTS"
END = "END EXPORTS"


# Each role and the C types it fits: (const, base type, pointer).
ROLES = {
    "byte": [(False, "uint8_t", True)],
    "count": [(False, "uint32_t", False), (False, "int32_t", False)],
    "capacity": [(False, "uint32_t", False), (False, "int32_t", False)],
    "in-bytes": [(True, "void", True), (True, "uint8_t", True)],
    "in-text": [(True, "char", True)],
    "in-wide": [(True, "KVWCHAR", True)],
    "out-bytes": [(False, "void", True), (False, "uint8_t", True)],
    "out-text": [(False, "char", True)],
    "out-wide": [(False, "KVWCHAR", True)],
    "path": [(True, "KVWCHAR", True)],
    "name": [(True, "char", True)],
    "object": [(False, "struct IDispatch", True)],
}
# The roles of buffers, which name the parameter that counts them.
COUNTED = {"in-bytes", "in-text", "in-wide", "out-bytes", "out-text", "out-wide"}


class Param:
    def __init__(self, text, role):
        m = re.fullmatch(r"(const )?(struct IDispatch|KVWCHAR|uint8_t|uint32_t|int32_t|char|void) (\*?)(\w+)",
                         text.strip())
        if not m:
            raise ValueError("unknown parameter type: %r" % text)
        self.const = bool(m.group(1))
        self.base = m.group(2)
        self.pointer = bool(m.group(3))
        self.name = m.group(4)
        self.c = text.strip()
        r = re.fullmatch(r"([a-z-]+)(?:\((\w+)\))?", role.strip())
        if not r or r.group(1) not in ROLES:
            raise ValueError("%s: unknown role %r" % (self.name, role.strip()))
        self.role, self.partner = r.group(1), r.group(2)
        if (self.partner is None) == (self.role in COUNTED):
            raise ValueError("%s: a buffer, and only a buffer, names the parameter that counts it: %r"
                             % (self.name, role.strip()))
        if (self.const, self.base, self.pointer) not in ROLES[self.role]:
            raise ValueError("%s: the role %s does not fit the C type %s" % (self.name, self.role, self.c))


class Export:
    def __init__(self, fields):
        if len(fields) != 7:
            raise ValueError("a row has 7 columns: %r" % (fields,))
        self.name, dlls, self.group, self.result, params, nbytes, roles = fields
        self.dlls = ["Kavrolin" + d for d in dlls.split()]
        if not self.dlls or any(d not in DLLS for d in self.dlls):
            raise ValueError("%s: DLLs are Misc and/or Reenter" % self.name)
        if self.result not in ("void", "int32_t", "uint32_t"):
            raise ValueError("%s: unknown result type %s" % (self.name, self.result))
        params, roles = params.split(","), roles.split(",")
        if len(params) != len(roles):
            raise ValueError("%s: %d roles for %d parameters" % (self.name, len(roles), len(params)))
        try:
            self.params = [Param(p, r) for p, r in zip(params, roles)]
        except ValueError as e:
            raise ValueError("%s: %s" % (self.name, e))
        self.check_partners()
        self.x86_bytes = int(nbytes)
        # Every argument is one 32-bit slot on x86.
        if self.x86_bytes != 4 * len(self.params):
            raise ValueError("%s: %d argument bytes for %d arguments" % (self.name, self.x86_bytes,
                                                                         len(self.params)))

    def check_partners(self):
        """An input is counted by a count, an output by a capacity or a
        count, and every capacity is some output's."""
        by_name = {p.name: p for p in self.params}
        for p in self.params:
            if p.partner is None:
                continue
            partner = by_name.get(p.partner)
            allowed = ("count",) if p.role.startswith("in-") else ("count", "capacity")
            if partner is None or partner.role not in allowed:
                raise ValueError("%s: %s is counted by %s, which is no %s of the row"
                                 % (self.name, p.name, p.partner, " or ".join(allowed)))
        for p in self.params:
            if p.role == "capacity" and not any(q.partner == p.name for q in self.params):
                raise ValueError("%s: %s is the capacity of no output" % (self.name, p.name))

    def c_params(self):
        return ", ".join(p.c for p in self.params)


def read_table(root):
    rows = []
    with open(os.path.join(root, "src/frame/exports.tsv"), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                try:
                    rows.append(Export(line.split("\t")))
                except ValueError as e:
                    raise ValueError("src/frame/exports.tsv:%d: %s" % (number, e))
    return rows


def of(rows, dll):
    return [r for r in rows if dll in r.dlls]


# ---- module-definition files ---------------------------------------------

def def_file(rows, dll):
    out = ["LIBRARY " + dll, "EXPORTS"]
    group = None
    for r in of(rows, dll):
        if r.group != group:
            group = r.group
            out.append("; " + group)
        out.append("    " + r.name)
    return "\n".join(out) + "\n"


# ---- C# --------------------------------------------------------------------

def type_of(p, roles, numbers):
    """A parameter's type in a language: a number's by its C type, anything
    else's by its role."""
    return numbers[p.base] if p.role in ("count", "capacity") else roles[p.role]


CS_TYPES = {
    "byte": "ref byte",
    "in-bytes": "[In] byte[]", "in-text": "[In] byte[]", "in-wide": "[In] char[]",
    "out-bytes": "[Out] byte[]", "out-text": "[Out] byte[]", "out-wide": "[Out] char[]",
    "path": "[MarshalAs(UnmanagedType.LPWStr)] string",
    "name": "[MarshalAs(UnmanagedType.LPStr)] string",
    "object": "[MarshalAs(UnmanagedType.IDispatch)] object",
}
CS_NUMBERS = {"uint32_t": "uint", "int32_t": "int"}
CS_RESULTS = {"void": "void", "int32_t": "int", "uint32_t": "uint"}
CS_NAMES = {"object": "obj"}


def csharp(rows, dll):
    out = []
    for r in of(rows, dll):
        params = ", ".join("%s %s" % (type_of(p, CS_TYPES, CS_NUMBERS), CS_NAMES.get(p.name, p.name)) for p in r.params)
        out.append("        [DllImport(Dll, CallingConvention = CallingConvention.Winapi, "
                   "CharSet = CharSet.Unicode, ExactSpelling = true)]")
        out.append("        public static extern %s %s(%s);" % (CS_RESULTS[r.result], r.name, params))
    return out


# ---- Free Pascal / Delphi ----------------------------------------------------

# A counted byte buffer is a Pointer for void * and a PByte for uint8_t *.
PAS_TYPES = {
    "byte": "var %s: Byte", "in-text": "PAnsiChar", "out-text": "PAnsiChar",
    "in-wide": "PWideChar", "out-wide": "PWideChar", "path": "PWideChar", "name": "PAnsiChar",
    "object": "const %s: IDispatch",
}
PAS_BUFFERS = {"void": "Pointer", "uint8_t": "PByte"}
PAS_NUMBERS = {"uint32_t": "Cardinal", "int32_t": "LongInt"}
PAS_RESULTS = {"int32_t": "LongInt", "uint32_t": "Cardinal"}
# object is a reserved word in Pascal.
PAS_NAMES = {"object": "Obj"}


def pascal(rows, dll):
    out = []
    for r in of(rows, dll):
        params = []
        for p in r.params:
            name = PAS_NAMES.get(p.name, p.name[0].upper() + p.name[1:])
            t = PAS_BUFFERS[p.base] if p.role in ("in-bytes", "out-bytes") else \
                type_of(p, PAS_TYPES, PAS_NUMBERS)
            params.append(t % name if "%s" in t else "%s: %s" % (name, t))
        head = "procedure %s(%s)" % (r.name, "; ".join(params)) if r.result == "void" else \
            "function %s(%s): %s" % (r.name, "; ".join(params), PAS_RESULTS[r.result])
        out.append("%s;" % head)
        out.append("  stdcall; external %sDll name '%s';" % (dll, r.name))
    return out


# ---- VBA -------------------------------------------------------------------

# Counted buffers go by reference to their first element (pass buf(0)), the
# path as a pointer (StrPtr: a String argument would be converted to ANSI).
VBA_TYPES = {
    "byte": "ByRef %s As Byte",
    "in-bytes": "ByRef %s As Byte", "in-text": "ByRef %s As Byte", "in-wide": "ByRef %s As Integer",
    "out-bytes": "ByRef %s As Byte", "out-text": "ByRef %s As Byte", "out-wide": "ByRef %s As Integer",
    "path": "ByVal %s As LongPtr", "name": "ByVal %s As String", "object": "ByVal %s As Object",
}
VBA_NUMBERS = {"uint32_t": "ByVal %s As Long", "int32_t": "ByVal %s As Long"}
# Names VBA keeps for itself.
VBA_NAMES = {"object": "obj", "name": "propertyName"}


def vba(rows, dll):
    def declares(ptrsafe):
        lines = []
        for r in of(rows, dll):
            params = ", ".join(type_of(p, VBA_TYPES, VBA_NUMBERS) % VBA_NAMES.get(p.name, p.name) for p in r.params)
            if not ptrsafe:
                params = params.replace("LongPtr", "Long")
            kind = "Sub" if r.result == "void" else "Function"
            tail = "" if r.result == "void" else " As Long"
            lines.append("    Public Declare %s%s %s Lib \"%s.dll\" _\n        (%s)%s" % (
                "PtrSafe " if ptrsafe else "", kind, r.name, dll, params, tail))
        return lines
    return ["#If VBA7 Then"] + declares(True) + ["#Else"] + declares(False) + ["#End If"]


# ---- Python ----------------------------------------------------------------

# Every 8-bit buffer is a c_char_p, which takes bytes and ctypes character
# arrays but refuses a str; numbers go through the module's range-checked
# types, which refuse what c_uint32 and c_int32 would silently wrap.
PY_TYPES = {
    "byte": "POINTER(c_uint8)",
    "in-bytes": "c_char_p", "in-text": "c_char_p", "in-wide": "c_wchar_p",
    "out-bytes": "c_char_p", "out-text": "c_char_p", "out-wide": "c_wchar_p",
    "path": "c_wchar_p", "name": "c_char_p", "object": "c_void_p",
}
PY_NUMBERS = {"uint32_t": "_UInt32", "int32_t": "_Int32"}
PY_RESULTS = {"void": "None", "int32_t": "c_int32", "uint32_t": "c_uint32"}


def python(rows, _dll):
    out = ["# name: (restype, argtypes, DLLs)", "_EXPORTS = {"]
    for r in rows:
        out.append("    %r: (%s, [%s], %r)," % (
            r.name, PY_RESULTS[r.result], ", ".join(type_of(p, PY_TYPES, PY_NUMBERS) for p in r.params),
            tuple(r.dlls)))
    out.append("}")
    return out


# One region per (file, DLL): the declarations between its BEGIN and END lines.
BINDINGS = [
    ("bindings/csharp/Kavrolin.cs", "KavrolinMisc", csharp),
    ("bindings/csharp/Kavrolin.cs", "KavrolinReenter", csharp),
    ("bindings/pascal/Kavrolin.pas", "KavrolinMisc", pascal),
    ("bindings/pascal/KavrolinReenter.pas", "KavrolinReenter", pascal),
    ("bindings/vba/Kavrolin.bas", "KavrolinMisc", vba),
    ("bindings/vba/KavrolinReenter.bas", "KavrolinReenter", vba),
    ("bindings/python/kavrolin.py", None, python),
]


def regenerate(text, dll, lines, path):
    """text with the region of dll (or the only region) replaced by lines."""
    out, inside, found = [], False, 0
    for line in text.split("\n"):
        if BEGIN in line and (dll is None or re.search(r"\b%s\b" % dll, line)):
            out.append(line)
            out.extend(lines)
            inside, found = True, found + 1
        elif inside and END in line:
            out.append(line)
            inside = False
        elif not inside:
            out.append(line)
    if found != 1 or inside:
        raise ValueError("%s: expected one %s ... %s region for %s" % (path, BEGIN, END, dll or "the table"))
    return "\n".join(out)


def expected_files(root, rows):
    """{path: the text it should have}"""
    files = {}
    for dll in DLLS:
        files["src/frame/%s.def" % dll] = def_file(rows, dll)
    for path, dll, make in BINDINGS:
        if path not in files:
            with open(os.path.join(root, path), encoding="utf-8", newline="") as f:
                files[path] = f.read()
        files[path] = regenerate(files[path], dll, make(rows, dll), path)
    return files


# In the header's code (comments taken out), each export's prototype and its
# pointer type; group 1 the result, 2 the name, 3 the parameters.
PROTOTYPE = re.compile(r"\b(\w+)\s+KVAPI\s+(KV\w+)\s*\(([^()]*)\)\s*KV_NOEXCEPT\s*;")
POINTER_TYPE = re.compile(r"\btypedef\s+(\w+)\s*\(\s*KVAPI\s*\*\s*PFN_(\w+)\s*\)\s*\(([^()]*)\)\s*;")
# Any name declared with KVAPI, however it is written, for the ones the
# table lacks.
ANY_PROTOTYPE = re.compile(r"\bKVAPI\s+(KV\w+)\s*\(")
ANY_POINTER_TYPE = re.compile(r"\bKVAPI\s*\*\s*PFN_(\w+)")


def c_code(text):
    """text without its comments, which may quote a declaration."""
    return re.sub(r"//[^\n]*", " ", re.sub(r"/\*.*?\*/", " ", text, flags=re.S))


def tokens(text):
    """C tokens: spacing and line breaks do not matter."""
    return re.findall(r"\w+|[^\s\w]", text)


def header_faults(root, rows):
    """Each export has one prototype and one pointer type in kavrolin.h, with
    the table's result and parameters, and the header declares no other."""
    with open(os.path.join(root, "include/kavrolin.h"), encoding="utf-8") as f:
        code = c_code(f.read())
    faults = []
    names = {r.name for r in rows}
    for what, label, pattern, any_pattern, form in (
            ("prototype", "%s", PROTOTYPE, ANY_PROTOTYPE, "%s KVAPI %s(%s) KV_NOEXCEPT;"),
            ("pointer type", "PFN_%s", POINTER_TYPE, ANY_POINTER_TYPE, "typedef %s (KVAPI *PFN_%s)(%s);")):
        found = {}
        for m in pattern.finditer(code):
            found.setdefault(m.group(2), []).append(m)
        for r in rows:
            want = form % (r.result, r.name, r.c_params())
            got = found.get(r.name, [])
            if not got:
                faults.append("kavrolin.h lacks the %s `%s`" % (what, want))
            elif len(got) > 1:
                faults.append("kavrolin.h declares %s %d times" % (label % r.name, len(got)))
            elif tokens(got[0].group(1)) != tokens(r.result) or tokens(got[0].group(3)) != tokens(r.c_params()):
                have = form % (got[0].group(1), r.name, " ".join(got[0].group(3).split()))
                faults.append("kavrolin.h has the %s `%s` where the table gives `%s`" % (what, have, want))
        for extra in sorted(set(any_pattern.findall(code)) - names):
            faults.append("kavrolin.h declares %s, which the table lacks" % (label % extra))
    return faults


# Where every export must have a case (any of the files), and the exports
# that need none there, with the reason.
# Every export's cases are the lines of tests/frame/export_cases.tsv
# (tools/export_cases.py writes them out for each host); these places run all
# of them, each through the mark named here, so none needs a line per export.
CASES = "tests/frame/export_cases.tsv"
COVERAGE = (
    ("the cross-build answers", "tests/frame/cross_build_answers.cpp", "kv_run_export_cases("),
    ("the C host", "tests/c_host/host.c", "kv_run_export_cases("),
    ("the MSVC-ABI host", "tests/c_host/msvc_host.c", "kv_run_export_cases("),
    ("the LoadLibraryW host", "tests/c_host/loadlibrary_host.c", "kv_run_export_cases("),
    ("the Pascal host", "tests/bindings/pascal_host.pas", "RunExportCases_KavrolinMisc;"),
    ("the Pascal host", "tests/bindings/pascal_host.pas", "RunExportCases_KavrolinReenter;"),
    ("the concurrency test", "tests/frame/concurrency_test.cpp", "kv_case_table["),
    # `kvtool call` takes every export of the table, by its roles.
    ("kvtool's commands", "kvtool/main.cpp", "RunCall"),
)


# Where every export has its line (the table of exports) and its section.
README = "README.md"
GUIDE = "docs/API.md"


def coverage_inputs():
    """Every file coverage_faults reads, for the build to check again when one changes."""
    return [CASES] + [path for _, path, _ in COVERAGE] + [README, GUIDE]


def case_exports(root):
    """The exports that tests/frame/export_cases.tsv has a case of (its first
    column; tools/export_cases.py reads the rest)."""
    names = set()
    with open(os.path.join(root, CASES), encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                names.add(line.split("\t", 1)[0])
    return names


def coverage_faults(root, rows):
    """Each export has a case in tests/frame/export_cases.tsv, every place of
    COVERAGE runs the cases, and each export has its line in README.md's
    table and its section in docs/API.md."""
    faults = []
    covered = case_exports(root)
    for r in rows:
        if r.name not in covered:
            faults.append("%s: no case of %s (every host runs the cases of this table)" % (CASES, r.name))
    for what, path, mark in COVERAGE:
        with open(os.path.join(root, path), encoding="utf-8") as f:
            if mark not in f.read():
                faults.append("%s: %s no longer runs the export cases (%s)" % (path, what, mark))
    with open(os.path.join(root, README), encoding="utf-8") as f:
        table = "\n".join(line for line in f.read().splitlines() if line.startswith("| `KV"))
    with open(os.path.join(root, GUIDE), encoding="utf-8") as f:
        headings = "\n".join(line for line in f.read().splitlines() if line.startswith("## "))
    for r in rows:
        if not re.search(r"`%s`" % r.name, table):
            faults.append("README.md: no line of %s in the table of exports" % r.name)
        if not re.search(r"\b%s\b" % r.name, headings):
            faults.append("docs/API.md: no section (## heading) of %s" % r.name)
    return faults


def c_table(rows):
    out = ["/* Written by tools/exports.py from src/frame/exports.tsv. */",
           "/* KV_EXPORT(name, in KavrolinMisc, in KavrolinReenter, x86 argument bytes) */"]
    for r in rows:
        out.append("KV_EXPORT(%s, %d, %d, %d)" % (r.name, "KavrolinMisc" in r.dlls, "KavrolinReenter" in r.dlls,
                                                  r.x86_bytes))
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=("check", "write", "c-table", "inputs"))
    parser.add_argument("out", nargs="?")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--stamp", help="touched when the check passes")
    args = parser.parse_args()
    if args.command == "inputs":
        print("\n".join(sorted(set(coverage_inputs()))))
        return 0
    try:
        rows = read_table(args.root)
        if args.command == "c-table":
            text = c_table(rows)
            old = open(args.out, encoding="utf-8").read() if os.path.exists(args.out) else None
            if text != old:  # unchanged: no rebuild of what includes it
                with open(args.out, "w", encoding="utf-8", newline="\n") as f:
                    f.write(text)
            return 0
        files = expected_files(args.root, rows)
    except (OSError, ValueError) as e:
        print("exports.py: %s" % e, file=sys.stderr)
        return 1
    faults = header_faults(args.root, rows) + coverage_faults(args.root, rows)
    for path, text in sorted(files.items()):
        full = os.path.join(args.root, path)
        current = open(full, encoding="utf-8", newline="").read() if os.path.exists(full) else None
        if current == text:
            continue
        if args.command == "write":
            with open(full, "w", encoding="utf-8", newline="") as f:
                f.write(text)
            print("exports.py: wrote " + path)
        else:
            faults.append("%s is not what the table gives (tools/exports.py write)" % path)
    for fault in faults:
        print("exports.py: " + fault, file=sys.stderr)
    if faults:
        return 1
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("")
    return 0


if __name__ == "__main__":
    sys.exit(main())
