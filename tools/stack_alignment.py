#!/usr/bin/env python3
"""Finds aligned vector accesses to the stack in 32-bit x86 code that does
not align its own stack.

A 32-bit host guarantees 4 bytes of stack alignment at a call, nothing more.
A legacy SSE instruction with a 16-byte memory operand (movdqa, movaps,
pand, pcmpgtw, pshufb, ...) faults unless that operand is 16-byte aligned,
and so does a VEX aligned move (vmovdqa, vmovaps, ...) unless it is aligned
to its width. Such an access to the stack (through %esp or %ebp) is sound
only in a function that aligns its stack itself (`and $-16,%esp` or
stricter in its prologue).

    stack_alignment.py [--pdbutil PDBUTIL] OBJDUMP NM BINARY DEBUG_FILE [BINARY DEBUG_FILE ...]

BINARY is a stripped x86 PE file and DEBUG_FILE the debug file that holds
its symbols (the functions' boundaries): a GCC build's <binary>.debug, read
with NM, or an LLVM build's PDB, read with llvm-pdbutil (its public symbols
of functions, which cover the run-time libraries' code too, and its
function records). Prints each offending instruction
with its function and exits 1 if there is any; exits 0 and prints a summary
otherwise.
"""
import os
import re
import subprocess
import sys

# Legacy SSE forms whose memory operand may be unaligned: the unaligned
# moves, the 8-, 16-, 32- and 64-bit loads and stores, inserts and extracts,
# and the widening loads that read half a register.
UNALIGNED_OK = {
    "movups", "movupd", "movdqu", "lddqu", "movq", "movd", "movss", "movsd",
    "movlps", "movhps", "movlpd", "movhpd", "movddup", "movntss", "movntsd",
    "pinsrb", "pinsrw", "pinsrd", "pinsrq", "pextrb", "pextrw", "pextrd", "pextrq",
    "insertps", "extractps", "cvtdq2pd", "cvtps2pd", "cvtpi2ps", "cvtpi2pd",
    "pmovzxbw", "pmovzxbd", "pmovzxbq", "pmovzxwd", "pmovzxwq", "pmovzxdq",
    "pmovsxbw", "pmovsxbd", "pmovsxbq", "pmovsxwd", "pmovsxwq", "pmovsxdq",
}
# VEX forms that still require alignment (every other VEX form does not).
VEX_ALIGNED = {
    "vmovaps", "vmovapd", "vmovdqa", "vmovdqa32", "vmovdqa64",
    "vmovntps", "vmovntpd", "vmovntdq", "vmovntdqa",
}
STACK_OPERAND = re.compile(r"\((%esp|%ebp)[,)]")
REALIGN = re.compile(r"^and[l]?\s+\$0xffffff[fec]0,%esp$")
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(.*)$")


def scalar(mnemonic):
    """A scalar SSE form (32- or 64-bit operand): addss, cvtsi2sd, comisd, cmpltss..."""
    return mnemonic.endswith(("ss", "sd")) or (mnemonic.startswith("cvt") and "si" in mnemonic)


def needs_alignment(mnemonic, operands):
    if "%xmm" not in operands and "%ymm" not in operands:
        return False
    if not STACK_OPERAND.search(operands):
        return False
    if mnemonic.startswith("v"):
        return mnemonic in VEX_ALIGNED
    return mnemonic not in UNALIGNED_OK and not scalar(mnemonic)


def pdb_functions(pdbutil, binary, pdb):
    """functions() from a PDB: its section:offset addresses made virtual
    addresses with the binary's section table."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import pe_headers
    image = pe_headers.read(binary)
    found = set()
    publics = subprocess.run([pdbutil, "dump", "-publics", pdb], check=True, capture_output=True, text=True).stdout
    for name, section, offset in re.findall(
            r"S_PUB32 \[size = \d+\] `([^`]+)`\n\s+flags = [^\n]*function[^\n]*, addr = (\d+):(\d+)", publics):
        found.add((int(section), int(offset), name))
    records = subprocess.run([pdbutil, "dump", "-symbols", pdb], check=True, capture_output=True, text=True).stdout
    for name, section, offset in re.findall(
            r"S_[GL]PROC32 \[size = \d+\] `([^`]+)`\n\s+parent = \d+, end = \d+, addr = (\d+):(\d+)", records):
        found.add((int(section), int(offset), name))
    symbols = {}
    for section, offset, name in sorted(found):
        if not 1 <= section <= len(image.sections):
            continue
        address = image.image_base + image.sections[section - 1].virtual_address + offset
        symbols.setdefault(address, name)
    if not symbols:
        sys.exit(f"{pdb}: no function symbols")
    return sorted(symbols.items())


def functions(nm, debug_file):
    """Sorted (address, name) of the code symbols."""
    out = subprocess.run([nm, "-n", "--defined-only", debug_file], check=True,
                         capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in "tT":
            found.append((int(parts[0], 16), parts[2]))
    if not found:
        sys.exit(f"{debug_file}: no code symbols")
    return found


def scan(objdump, nm, binary, debug_file, pdbutil=None):
    """The offending instructions of one binary, and how many functions it has."""
    if debug_file.lower().endswith(".pdb"):
        if not pdbutil:
            sys.exit(f"{debug_file}: a PDB needs --pdbutil")
        symbols = pdb_functions(pdbutil, binary, debug_file)
    else:
        symbols = functions(nm, debug_file)
    starts = [address for address, _ in symbols]
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", "--wide", binary], check=True,
                             capture_output=True, text=True).stdout
    bodies = {}  # symbol index -> [(address, mnemonic, operands)]
    for line in listing.splitlines():
        match = INSTRUCTION.match(line)
        if not match:
            continue
        address = int(match.group(1), 16)
        text = match.group(2).split("#")[0].strip()
        mnemonic, _, operands = text.partition(" ")
        index = bisect_right(starts, address) - 1
        if index >= 0:
            bodies.setdefault(index, []).append((address, mnemonic, operands.strip()))
    if not bodies:
        sys.exit(f"{binary}: no instructions found")
    offending = []
    for index, body in bodies.items():
        if any(REALIGN.match(f"{m} {o}") for _, m, o in body):
            continue
        for address, mnemonic, operands in body:
            if needs_alignment(mnemonic, operands):
                offending.append((symbols[index][1], address, f"{mnemonic} {operands}"))
    return offending, len(bodies)


def bisect_right(values, x):
    low, high = 0, len(values)
    while low < high:
        middle = (low + high) // 2
        if x < values[middle]:
            high = middle
        else:
            low = middle + 1
    return low


def main(argv):
    pdbutil = None
    if len(argv) > 2 and argv[1] == "--pdbutil":
        pdbutil = argv[2]
        argv = argv[:1] + argv[3:]
    if len(argv) < 5 or len(argv) % 2 == 0:
        sys.exit(__doc__)
    objdump, nm = argv[1], argv[2]
    failed = False
    for binary, debug_file in zip(argv[3::2], argv[4::2]):
        offending, count = scan(objdump, nm, binary, debug_file, pdbutil)
        for function, address, text in offending:
            print(f"{binary}: {function} at {address:#x}: {text} (aligned stack access, no realignment)")
        failed = failed or bool(offending)
        print(f"{binary}: {count} functions, {len(offending)} aligned stack accesses without realignment")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
