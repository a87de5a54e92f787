#!/usr/bin/env python3
"""Compares the bindings' declarations with the export table.

  check_bindings.py csharp BINDINGS WORK   compiled with mcs, read back by
                                           reflection under mono; the wrappers
                                           run against a stub of the DLL
                                           (csharp_wrappers.cs)
  check_bindings.py python BINDINGS        imported with the DLL loading
                                           stubbed: argtypes, restype, and the
                                           wrappers (python_wrappers.py)
  check_bindings.py vba BINDINGS           the Declare lines of both branches
  check_bindings.py pascal BINDINGS        the unit's external declarations
  check_bindings.py pascal-run BINDINGS WORK --arch x86|x64 --dlls DIR --run RUNNER
                    --answers EXE --exif DIR [--levels LEVEL,...]
                                           the units compiled in every mode
                                           that has units, and a program that
                                           calls every export through them run
                                           under Wine: each of its answers must
                                           be the C++ host's (cross_build_answers);
                                           with --levels, once per basE91
                                           instruction-set level (KV_BASE91_ISA,
                                           which the test builds of the DLLs read)

BINDINGS is a bindings/ directory, the source tree's or an unpacked
package's. The check reads what the bindings declare from the files
themselves, each parameter's C type from kavrolin.h (BINDINGS/../include)
and its role from the export table (BINDINGS/exports.tsv in a package,
src/frame/exports.tsv in the source tree). Each language states here, on
its own, what a parameter of each role and C type must be in it. Exit
status 1 and one line per fault on a mismatch.
"""
import os
import shutil
import re
import subprocess
import sys
import types

sys.dont_write_bytecode = True  # nothing written into the bindings checked

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
DLLS = {"KavrolinMisc": "Misc", "KavrolinReenter": "Reenter"}


class Param:
    """One parameter: its C type as kavrolin.h declares it, its role as the
    table gives it."""
    def __init__(self, c, role):
        m = re.fullmatch(r"(const\s+)?(struct\s+\w+|\w+)\s*(\*?)\s*(\w+)", c.strip())
        if not m:
            raise ValueError("kavrolin.h: cannot read the parameter %r" % c)
        self.c = " ".join(c.split())
        self.name = m.group(4)
        # "const void *", "uint32_t": the type without the name
        self.type = " ".join(filter(None, [(m.group(1) or "").strip(), " ".join(m.group(2).split()),
                                           m.group(3)]))
        r = re.fullmatch(r"\s*([a-z-]+)(?:\((\w+)\))?\s*", role)
        if not r:
            raise ValueError("the table: cannot read the role %r" % role)
        self.role, self.partner = r.groups()


class Row:
    def __init__(self, name, dlls, result, params):
        self.name, self.dlls, self.result, self.params = name, dlls, result, params

    def c_params(self):
        return ", ".join(p.c for p in self.params)


def read_rows(bindings):
    """The exports: names, DLLs and roles from the table, result and
    parameter types from kavrolin.h's prototypes."""
    table = os.path.join(bindings, "exports.tsv")
    if not os.path.exists(table):
        table = os.path.join(bindings, "..", "src", "frame", "exports.tsv")
    with open(os.path.join(bindings, "..", "include", "kavrolin.h"), encoding="utf-8") as f:
        header = re.sub(r"/\*.*?\*/", " ", f.read(), flags=re.S)
    prototypes = {m.group(2): (m.group(1), m.group(3)) for m in
                  re.finditer(r"\b(\w+)\s+KVAPI\s+(KV\w+)\s*\(([^()]*)\)\s*KV_NOEXCEPT\s*;", header)}
    rows = []
    with open(table, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if not line.startswith("KV"):
                continue
            if len(fields) != 7:
                raise ValueError("%s: %s has %d columns, not 7" % (table, fields[0], len(fields)))
            name, dlls, roles = fields[0], ["Kavrolin" + d for d in fields[1].split()], fields[6].split(",")
            if name not in prototypes:
                raise ValueError("kavrolin.h declares no %s" % name)
            result, params = prototypes[name]
            params = [p for p in params.split(",") if p.strip() and p.strip() != "void"]
            if len(params) != len(roles):
                raise ValueError("%s: %d roles in the table for %d parameters in kavrolin.h"
                                 % (name, len(roles), len(params)))
            rows.append(Row(name, dlls, result, [Param(c, r) for c, r in zip(params, roles)]))
    if not rows:
        raise ValueError("%s: no exports" % table)
    return rows


def of(rows, dll):
    return [r for r in rows if dll in r.dlls]


def role_types(where, param, types):
    """What types says a parameter of this role and C type is, or a fault."""
    want = types.get((param.role, param.type))
    if want is None:
        fault("%s: %s has the role %s, which a %s cannot have" % (where, param.c, param.role, param.type))
    return want


def by_role(roles, numbers):
    """{(role, C type): language type}: the C types each role has, and the
    numbers' types by their C type."""
    c_types = {
        "byte": ["uint8_t *"], "in-bytes": ["const void *", "const uint8_t *"], "in-text": ["const char *"],
        "in-wide": ["const KVWCHAR *"], "out-bytes": ["void *", "uint8_t *"], "out-text": ["char *"],
        "out-wide": ["KVWCHAR *"], "path": ["const KVWCHAR *"], "name": ["const char *"],
        "object": ["struct IDispatch *"],
    }
    table = {(role, c): want for role, want in roles.items() for c in c_types[role]}
    for role in ("count", "capacity"):
        table.update({(role, c): want for c, want in numbers.items()})
    return table

# n, KV_BASE91_ENCODE_MAX(n), KV_BASE91_DECODE_MAX(n): the header's examples
# and both ends of each saturation.
MAX_CASES = [
    (0, 4, 3), (1, 4, 3), (3, 6, 5), (13, 20, 14), (33, 44, 31), (1413, 1742, 1239),
    (1744830460, 2147483646, 1526726655), (1744830461, 2147483647, 1526726656),
    (2454267021, 2147483647, 2147483646), (2454267022, 2147483647, 2147483647),
    (4294967295, 2147483647, 2147483647),
]

faults = []


def fault(text):
    faults.append(text)


def each_export(rows, found, dll, where):
    """found: {name: declaration}; every export of dll, once, and no other."""
    names = [r.name for r in of(rows, dll)]
    for name in names:
        if name not in found:
            fault("%s: %s not declared" % (where, name))
    for name in found:
        if name not in names:
            fault("%s: %s is no export of %s" % (where, name, dll))
    return [(r, found[r.name]) for r in of(rows, dll) if r.name in found]


# ---- C# ----------------------------------------------------------------------

# (managed type, [In], [Out], MarshalAs) that marshal each role exactly.
CS_PARAMS = by_role({
    "byte": ("System.Byte&", False, False, "-"),
    "in-bytes": ("System.Byte[]", True, False, "-"), "in-text": ("System.Byte[]", True, False, "-"),
    "in-wide": ("System.Char[]", True, False, "-"),
    "out-bytes": ("System.Byte[]", False, True, "-"), "out-text": ("System.Byte[]", False, True, "-"),
    "out-wide": ("System.Char[]", False, True, "-"),
    "path": ("System.String", False, False, "LPWStr"),
    "name": ("System.String", False, False, "LPStr"),
    "object": ("System.Object", False, False, "IDispatch"),
}, {"uint32_t": ("System.UInt32", False, False, "-"), "int32_t": ("System.Int32", False, False, "-")})
CS_RESULTS = {"void": "System.Void", "int32_t": "System.Int32", "uint32_t": "System.UInt32"}


def check_csharp(bindings, work):
    rows = read_rows(bindings)
    os.makedirs(work, exist_ok=True)
    assembly = os.path.join(work, "Kavrolin.dll")
    reader = os.path.join(work, "csharp_declarations.exe")
    for command in (["mcs", "-nologo", "-warnaserror", "-target:library", "-out:" + assembly,
                     os.path.join(bindings, "csharp", "Kavrolin.cs")],
                    ["mcs", "-nologo", "-out:" + reader,
                     os.path.join(os.path.dirname(os.path.abspath(__file__)), "csharp_declarations.cs")]):
        subprocess.run(command, check=True)
    text = subprocess.run(["mono", reader, assembly] + [str(n) for n, _, _ in MAX_CASES], check=True,
                          capture_output=True, text=True).stdout
    methods, current, maxima = {}, None, {}
    for line in text.splitlines():
        words = line.split()
        if words[0] == "method":
            current = {"words": words[1:], "params": []}
            if words[3].lower() != "kernel32.dll":  # the loader's own LoadLibraryW
                methods.setdefault(words[1], {}).setdefault(words[2], []).append(current)
        elif words[0] == "param":
            current["params"].append(words[1:])
        elif words[0] == "max":
            maxima[int(words[1])] = (int(words[2]), int(words[3]))
    for dll, cls in DLLS.items():
        where = "C# Kavrolin.%s" % cls
        found = {}
        for name, overloads in methods.pop("Kavrolin." + cls, {}).items():
            if len(overloads) > 1:
                fault("%s: %s declared %d times" % (where, name, len(overloads)))
            found[name] = overloads[0]
        for row, decl in each_export(rows, found, dll, where):
            at = "%s.%s" % (where, row.name)
            _, _, lib, entry, convention, charset, exact, result, result_marshal = decl["words"]
            if lib != dll + ".dll":
                fault("%s: DllImport(%s), not %s.dll" % (at, lib, dll))
            if entry != row.name:
                fault("%s: EntryPoint %s" % (at, entry))
            if convention not in ("Winapi", "StdCall"):
                fault("%s: CallingConvention.%s, not Winapi or StdCall" % (at, convention))
            if charset != "Unicode":
                fault("%s: CharSet.%s, not Unicode" % (at, charset))
            if exact != "True":
                fault("%s: ExactSpelling is not true" % at)
            if (result, result_marshal) != (CS_RESULTS[row.result], "-"):
                fault("%s: returns %s (%s) for %s" % (at, result, result_marshal, row.result))
            if len(decl["params"]) != len(row.params):
                fault("%s: %d parameters for %d" % (at, len(decl["params"]), len(row.params)))
                continue
            for param, got in zip(row.params, decl["params"]):
                want = role_types(at, param, CS_PARAMS)
                if want is None:
                    continue
                got = (got[0], got[1] == "True", got[2] == "True", got[3])
                if got != want:
                    fault("%s: %s is %s [In=%s] [Out=%s] MarshalAs %s; %s (%s) needs %s [In=%s] [Out=%s] "
                          "MarshalAs %s" % ((at, param.name) + got + (param.c, param.role) + want))
    for cls in methods:
        fault("C#: %s declares P/Invoke methods of no DLL's class" % cls)
    check_maxima("C# Kavrolin.Misc", maxima)
    check_csharp_wrappers(assembly, work)


def check_csharp_wrappers(assembly, work):
    """csharp_wrappers.cs run under mono beside the assembly, with
    csharp_stub.c built as the KavrolinMisc.dll that mono finds on Linux."""
    run_dir = os.path.join(work, "wrappers")
    os.makedirs(run_dir, exist_ok=True)
    shutil.copy(assembly, run_dir)
    program = os.path.join(run_dir, "csharp_wrappers.exe")
    for command in ([os.environ.get("CC", "cc"), "-shared", "-fPIC", "-Wall", "-Werror", "-o",
                     os.path.join(run_dir, "libKavrolinMisc.so"), os.path.join(HERE, "csharp_stub.c")],
                    ["mcs", "-nologo", "-warnaserror", "-r:" + os.path.join(run_dir, "Kavrolin.dll"),
                     "-out:" + program, os.path.join(HERE, "csharp_wrappers.cs")]):
        subprocess.run(command, check=True)
    run = subprocess.run(["mono", program], cwd=run_dir, capture_output=True, text=True)
    for line in (run.stdout + run.stderr).splitlines():
        fault("C# wrappers, " + line)
    if run.returncode != 0 and not run.stdout:
        fault("C# wrappers: mono exited %d" % run.returncode)


def check_maxima(where, maxima):
    for n, encode, decode in MAX_CASES:
        if maxima.get(n) != (encode, decode):
            fault("%s: KV_BASE91_ENCODE_MAX/DECODE_MAX(%d) give %s, not %s"
                  % (where, n, maxima.get(n), (encode, decode)))


# ---- Python --------------------------------------------------------------------

def python_numbers_fault(argtype, c_type):
    """None when argtype passes every value of c_type as that C type and
    refuses the first value past each end (which c_uint32 and c_int32 would
    wrap), else what is wrong."""
    import ctypes
    base, low, high = {"uint32_t": (ctypes.c_uint32, 0, 2 ** 32 - 1),
                       "int32_t": (ctypes.c_int32, -2 ** 31, 2 ** 31 - 1)}[c_type]
    if not isinstance(argtype, type) or not issubclass(argtype, base) or not hasattr(argtype, "from_param"):
        return "%s is no %s" % (argtype, base.__name__)
    for value in (low - 1, high + 1, 2 ** 32 + 5, -2 ** 32 - 5):
        try:
            converted = argtype.from_param(value)
        except (TypeError, ValueError, OverflowError):
            continue
        return "%s passes %d (as %r) where it should refuse it" % (argtype.__name__, value, converted)
    for value in (low, high, 5):
        converted = argtype.from_param(value)
        if getattr(converted, "value", None) != value or ctypes.sizeof(converted) != 4:
            return "%s passes %d as %r" % (argtype.__name__, value, converted)
    return None


def load_python(bindings):
    """kavrolin.py imported as a host would, from its file, with the one
    function that loads a DLL replaced by opener."""
    path = os.path.join(bindings, "python", "kavrolin.py")
    module = types.ModuleType("kavrolin")
    module.__file__ = path
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
    return module


def check_python(bindings):
    import ctypes
    rows = read_rows(bindings)
    py = by_role({
        "byte": ctypes.POINTER(ctypes.c_uint8),
        # c_char_p: bytes and ctypes character arrays, never a str
        "in-bytes": ctypes.c_char_p, "in-text": ctypes.c_char_p, "in-wide": ctypes.c_wchar_p,
        "out-bytes": ctypes.c_char_p, "out-text": ctypes.c_char_p, "out-wide": ctypes.c_wchar_p,
        "path": ctypes.c_wchar_p, "name": ctypes.c_char_p, "object": ctypes.c_void_p,
    }, {"uint32_t": "uint32_t", "int32_t": "int32_t"})
    results = {"void": None, "int32_t": ctypes.c_int32, "uint32_t": ctypes.c_uint32}

    module = load_python(bindings)

    class Library:
        def __init__(self, path):
            self.path, self.functions = path, {}

        def __getattr__(self, name):
            return self.functions.setdefault(name, types.SimpleNamespace(name=name))

    opened = []
    module._open_library = lambda path: opened.append(Library(path)) or opened[-1]
    for dll, cls in DLLS.items():
        where = "Python kavrolin.%s" % cls
        binding = getattr(module, cls)()
        library = opened[-1]
        beside = os.path.join(os.path.dirname(os.path.abspath(module.__file__)), dll + ".dll")
        if library.path != beside:
            fault("%s: loads %s by default, not %s" % (where, library.path, beside))
        for row, function in each_export(rows, library.functions, dll, where):
            at = "%s.%s" % (where, row.name)
            if getattr(binding, row.name, None) is not function:
                fault("%s: not an attribute of the loaded library" % at)
            if getattr(function, "restype", "unset") is not results[row.result]:
                fault("%s: restype %s for %s" % (at, getattr(function, "restype", "unset"), row.result))
            argtypes = list(getattr(function, "argtypes", None) or [])
            if len(argtypes) != len(row.params):
                fault("%s: %d argtypes for (%s)" % (at, len(argtypes), row.c_params()))
                continue
            for param, argtype in zip(row.params, argtypes):
                want = role_types(at, param, py)
                if want in ("uint32_t", "int32_t"):
                    wrong = python_numbers_fault(argtype, want)
                elif want is not None and argtype is not want:
                    wrong = "%s, not %s" % (argtype, want)
                else:
                    wrong = None
                if wrong:
                    fault("%s: %s (%s): %s" % (at, param.c, param.role, wrong))

    maxima = {n: (module.KV_BASE91_ENCODE_MAX(n), module.KV_BASE91_DECODE_MAX(n)) for n, _, _ in MAX_CASES}
    check_maxima("Python kavrolin", maxima)
    sys.path.insert(0, HERE)
    import python_wrappers  # noqa: E402  (beside this file)
    python_wrappers.check(load_python(bindings), rows, byte_cases(), fault)


# ---- VBA -------------------------------------------------------------------------

# The declaration of each role; LongPtr (VBA 7) is Long in VBA 6.
VBA_PARAMS = by_role({
    "byte": "ByRef Byte", "in-bytes": "ByRef Byte", "in-text": "ByRef Byte", "in-wide": "ByRef Integer",
    "out-bytes": "ByRef Byte", "out-text": "ByRef Byte", "out-wide": "ByRef Integer",
    "path": "ByVal LongPtr", "name": "ByVal String", "object": "ByVal Object",
}, {"uint32_t": "ByVal Long", "int32_t": "ByVal Long"})
DECLARE = re.compile(r"^\s*(Public |Private )?Declare (PtrSafe )?(Sub|Function) (\w+) Lib \"([^\"]+)\""
                     r"(?: Alias \"([^\"]+)\")? \(([^)]*)\)(?: As (\w+))?\s*$", re.I)


def vba_branches(path):
    """{"VBA7": {name: match}, "VBA6": {...}} of the KV declarations."""
    with open(path, encoding="utf-8") as f:
        text = re.sub(r" _\r?\n\s*", " ", f.read())
    branches, branch = {"VBA7": {}, "VBA6": {}}, None
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.lower() == "#if vba7 then":
            branch = "VBA7"
        elif stripped.lower() == "#else" and branch == "VBA7":
            branch = "VBA6"
        elif stripped.lower() == "#end if":
            branch = None
        elif re.search(r"\bDeclare\b", stripped) and not stripped.startswith("'"):
            m = DECLARE.match(stripped)
            if not m:
                fault("%s: cannot read %r" % (path, stripped))
            elif m.group(4).startswith("KV"):
                if branch is None:
                    fault("%s: %s outside the #If VBA7 branches" % (path, m.group(4)))
                elif m.group(4) in branches[branch]:
                    fault("%s: %s declared twice" % (path, m.group(4)))
                else:
                    branches[branch][m.group(4)] = m
    return branches


def check_vba(bindings):
    rows = read_rows(bindings)
    for dll, module in (("KavrolinMisc", "Kavrolin"), ("KavrolinReenter", "KavrolinReenter")):
        path = os.path.join(bindings, "vba", module + ".bas")
        for branch, found in vba_branches(path).items():
            where = "VBA %s.bas (%s)" % (module, branch)
            for row, m in each_export(rows, found, dll, where):
                at = "%s %s" % (where, row.name)
                _, ptrsafe, kind, _, lib, alias, params, result = m.groups()
                if bool(ptrsafe) != (branch == "VBA7"):
                    fault("%s: PtrSafe %s" % (at, "missing" if branch == "VBA7" else "in VBA 6"))
                if lib.lower() != (dll + ".dll").lower():
                    fault("%s: Lib %s" % (at, lib))
                if alias not in (None, row.name):
                    fault("%s: Alias %s" % (at, alias))
                want = ("Sub", None) if row.result == "void" else ("Function", "Long")
                if (kind, result) != want:
                    fault("%s: %s As %s for a %s result" % (at, kind, result, row.result))
                got = [p.split() for p in params.split(",")] if params.strip() else []
                if len(got) != len(row.params):
                    fault("%s: %d parameters for %d" % (at, len(got), len(row.params)))
                    continue
                for param, words in zip(row.params, got):
                    want = role_types(at, param, VBA_PARAMS)
                    if want is None:
                        continue
                    if branch == "VBA6":
                        want = want.replace("LongPtr", "Long")
                    if len(words) != 4 or words[2] != "As" or "%s %s" % (words[0], words[3]) != want:
                        fault("%s: %s for %s (want %s)" % (at, " ".join(words), param.c, want))


# ---- Pascal ----------------------------------------------------------------------

PAS_PARAMS = by_role({
    "byte": "var Byte", "in-text": "PAnsiChar", "out-text": "PAnsiChar", "in-wide": "PWideChar",
    "out-wide": "PWideChar", "path": "PWideChar", "name": "PAnsiChar", "object": "const IDispatch",
}, {"uint32_t": "Cardinal", "int32_t": "LongInt"})
# A counted byte buffer is as untyped as the header's: Pointer for void *.
PAS_PARAMS.update({("in-bytes", "const void *"): "Pointer", ("in-bytes", "const uint8_t *"): "PByte",
                   ("out-bytes", "void *"): "Pointer", ("out-bytes", "uint8_t *"): "PByte"})
PAS_RESULTS = {"void": None, "int32_t": "LongInt", "uint32_t": "Cardinal"}
EXTERNAL = re.compile(r"(procedure|function)\s+(\w+)\s*(?:\(([^)]*)\))?\s*(?::\s*(\w+))?\s*;\s*stdcall\s*;\s*"
                      r"external\s+(\w+)\s+name\s+'(\w+)'\s*;", re.I)


def check_pascal(bindings):
    rows = read_rows(bindings)
    for dll, unit in (("KavrolinMisc", "Kavrolin"), ("KavrolinReenter", "KavrolinReenter")):
        path = os.path.join(bindings, "pascal", unit + ".pas")
        where = "Pascal %s.pas" % unit
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"\{[^}]*\}", " ", f.read())
        interface = text.split("implementation")[0]
        library = re.search(r"(\w+)\s*=\s*'%s\.dll'" % dll, interface, re.I)
        found = {}
        for m in EXTERNAL.finditer(interface):
            found[m.group(2)] = m
        if len(re.findall(r"\bexternal\b", interface, re.I)) != len(found):
            fault("%s: an external declaration that is not 'stdcall; external <DLL> name ...'" % where)
        for row, m in each_export(rows, found, dll, where):
            at = "%s %s" % (where, row.name)
            kind, _, params, result, lib, entry = m.groups()
            if not library or lib != library.group(1):
                fault("%s: external %s, not the constant naming %s.dll" % (at, lib, dll))
            if entry != row.name:
                fault("%s: name '%s'" % (at, entry))
            want_result = PAS_RESULTS[row.result]
            if (kind.lower() == "procedure") != (want_result is None) or (result or None) != want_result:
                fault("%s: %s %s for a %s result" % (at, kind, result or "", row.result))
            got = []
            for group in (params or "").split(";"):
                if group.strip():
                    m2 = re.fullmatch(r"\s*((?:var|const|out)\s+)?([\w\s,]+):\s*(\w+)\s*", group, re.I)
                    if not m2:
                        fault("%s: cannot read %r" % (at, group))
                        continue
                    for _ in m2.group(2).split(","):
                        got.append(((m2.group(1) or "").strip() + " " + m2.group(3)).strip())
            want = [role_types(at, p, PAS_PARAMS) for p in row.params]
            if got != want:
                fault("%s: (%s) for (%s), want (%s)" % (at, "; ".join(got), row.c_params(), "; ".join(want)))


# ---- Pascal, run --------------------------------------------------------------

# Every mode that has units (iso and extendedpascal have none).
PAS_MODES = ("fpc", "objfpc", "delphi", "tp", "macpas", "delphiunicode")


def fpc_command(arch):
    version = subprocess.run(["ppcx64", "-iV"], check=True, capture_output=True, text=True).stdout.strip()
    home = os.path.join(os.environ.get("KV_FPC_DIR", os.path.expanduser("~/.cache/kavrolin/fpc")), version)
    if arch == "x86":
        return [os.path.join(home, "bin", "ppcross386"), "-n", "-Twin32", "-Pi386",
                "-Fu" + os.path.join(home, "units", "i386-win32")]
    return ["ppcx64", "-n", "-Twin64", "-Px86_64", "-Fu" + os.path.join(home, "units", "x86_64-win64")]


def answers(command, cwd, env=None):
    # The hosts always print answers: a run that printed nothing and exited
    # 0 never ran (a loaded machine's Wine does that now and then), and is
    # started again, twice at most.
    for _ in range(3):
        run = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, errors="replace",
                             timeout=300)
        if run.returncode != 0 or run.stdout or run.stderr:
            break
    lines = run.stdout.replace("\r", "").splitlines()
    if run.returncode != 0 or not lines:
        fault("%s failed (%d):\n%s%s" % (" ".join(command), run.returncode, run.stdout, run.stderr))
    return lines


def byte_cases():
    """tests/utils/byte_utility_cases.h, the byte utilities' one table of
    cases: {"steps": [(name, before, incremented, decremented)], "pads":
    [(name, count, source, widened)], "room": n, "untouched": "0x..."}, the
    numbers as the header writes them, comma-separated."""
    with open(os.path.join(ROOT, "tests", "utils", "byte_utility_cases.h"), encoding="utf-8") as f:
        text = f.read()
    numbers = r"\{([^{}]*)\}"
    steps = re.findall(r'\{"([^"]*)", %s, %s, %s\}' % (numbers, numbers, numbers), text)
    pads = re.findall(r'\{"([^"]*)", (\d+), %s, %s\}' % (numbers, numbers), text)
    room = int(re.search(r"#define KV_PAD_ROOM (\d+)", text).group(1))
    untouched = re.search(r"#define KV_PAD_UNTOUCHED (0x[0-9A-Fa-f]+)", text).group(1)
    if not steps or not pads:
        raise ValueError("byte_utility_cases.h: no cases read")
    return {"steps": steps, "pads": pads, "room": room, "untouched": untouched}


def byte_cases_inc():
    """The byte utilities' cases as Pascal constants for the Pascal host."""
    cases = byte_cases()
    steps, pads, room, untouched = cases["steps"], cases["pads"], cases["room"], cases["untouched"]

    def name(n):
        return "'%s'" % n.replace("'", "''")

    def array(values, size):
        items = [v.strip() for v in values.split(",") if v.strip()]
        items += ["0"] * (size - len(items))
        return "(%s)" % ", ".join("$" + v[2:] if v.lower().startswith("0x") else v for v in items)

    out = ["{ Written by check_bindings.py from tests/utils/byte_utility_cases.h. }", "const",
           "  PadRoom = %d;" % room, "  PadUntouched = $%s;" % untouched[2:],
           "  StepCases: array[0..%d] of TStepCase = (" % (len(steps) - 1)]
    out.append(",\n".join("    (Name: %s; Before: %s; Incremented: %s; Decremented: %s)"
                          % (name(n), array(b, 4), array(i, 4), array(d, 4)) for n, b, i, d in steps) + ");")
    out.append("  PadCases: array[0..%d] of TPadCase = (" % (len(pads) - 1))
    out.append(",\n".join("    (Name: %s; Count: %s; Source: %s; Widened: %s)"
                          % (name(n), c, array(src, room), array(w, room)) for n, c, src, w in pads) + ");")
    return "\n".join(out) + "\n"


def check_pascal_run(bindings, work, options):
    fpc = fpc_command(options["arch"])
    units = os.path.join(bindings, "pascal")
    shutil.rmtree(work, ignore_errors=True)
    for mode in PAS_MODES:
        out = os.path.join(work, "mode-" + mode)
        os.makedirs(out)
        for unit in ("Kavrolin.pas", "KavrolinReenter.pas"):
            run = subprocess.run(fpc + ["-M" + mode, "-Sew", "-vew", "-FU" + out, os.path.join(units, unit)],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                fault("Pascal %s in mode %s:\n%s" % (unit, mode, run.stdout + run.stderr))
    # The program beside copies of the DLLs, which it imports by name; the
    # units in the compiler's default mode, where Integer is 16-bit.
    exe_dir = os.path.join(work, "host")
    os.makedirs(os.path.join(exe_dir, "units"))
    for dll in DLLS:
        shutil.copy(os.path.join(options["dlls"], dll + ".dll"), exe_dir)
    host = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pascal_host.pas")
    with open(os.path.join(exe_dir, "units", "byte_cases.inc"), "w", encoding="utf-8") as f:
        f.write(byte_cases_inc())
    # Every export's cases, as Pascal, from the tool that writes them for every host.
    run = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "export_cases.py"), "pascal",
                          os.path.join(exe_dir, "units", "export_cases.inc")], capture_output=True, text=True)
    if run.returncode != 0:
        fault("tools/export_cases.py pascal:\n" + run.stdout + run.stderr)
        return
    run = subprocess.run(fpc + ["-Sew", "-vew", "-Fu" + units, "-Fi" + os.path.join(exe_dir, "units"),
                                "-FU" + os.path.join(exe_dir, "units"),
                                "-FE" + exe_dir, host], capture_output=True, text=True)
    if run.returncode != 0:
        fault("pascal_host.pas:\n" + run.stdout + run.stderr)
        return
    exif = "Z:" + os.path.abspath(options["exif"]).replace("/", "\\")
    want = set(answers([options["run"], options["answers"]], os.path.dirname(options["answers"])))
    levels = options["levels"].split(",") if "levels" in options else [None]
    for level in levels:
        env = None if level is None else dict(os.environ, KV_BASE91_ISA=level)
        at = options["arch"] + ("" if level is None else ", " + level)
        got = answers([options["run"], os.path.join(exe_dir, "pascal_host.exe"), exif], exe_dir, env)
        missing = [line for line in got if line not in want]
        for line in missing[:20]:
            fault("Pascal (%s) answers %s; the C++ host does not" % (at, line))
        if len(missing) > 20:
            fault("... and %d more" % (len(missing) - 20))
        if not faults and len(got) < 250:
            fault("the Pascal host (%s) gave %d answers, not all of them" % (at, len(got)))
        if not faults:
            print("pascal-run (%s): %d answers through both units, each the C++ host's" % (at, len(got)))


def main():
    language, bindings = sys.argv[1], sys.argv[2]
    try:
        if language == "pascal-run":
            rest = sys.argv[4:]
            options = dict(zip([k.lstrip("-") for k in rest[0::2]], rest[1::2]))
            check_pascal_run(bindings, sys.argv[3], options)
        elif language == "csharp":
            check_csharp(bindings, sys.argv[3])
        elif language == "python":
            check_python(bindings)
        elif language == "vba":
            check_vba(bindings)
        elif language == "pascal":
            check_pascal(bindings)
        else:
            raise SystemExit(__doc__)
    except (OSError, ValueError, subprocess.SubprocessError) as e:
        fault(str(e))
    for text in faults:
        print(text, file=sys.stderr)
    if faults:
        return 1
    if language != "pascal-run":
        print("%s: every declaration of %s agrees with the export table" % (language, bindings))
    return 0


if __name__ == "__main__":
    sys.exit(main())
