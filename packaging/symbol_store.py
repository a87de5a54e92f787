#!/usr/bin/env python3
"""Lays the PDBs of a symbols folder out as a symbol store as well.

    symbol_store.py STAGE SYMBOLS

For each binary in STAGE/bin whose debug directory names a PDB, that PDB
(SYMBOLS/bin/<name>.pdb, as the build installed it) is copied to
SYMBOLS/symbols/<name>.pdb/<GUID><age>/<name>.pdb: the layout a debugger
reads from a folder given as its symbol path. A binary that names a PDB the
folder does not hold stops the packaging; one that names none (a GCC
build, whose symbols are bin/<binary>.debug) has nothing to lay out.
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import pe_headers  # noqa: E402


def main(stage, symbols):
    store = os.path.join(symbols, "symbols")
    shutil.rmtree(store, ignore_errors=True)
    for name in sorted(os.listdir(os.path.join(stage, "bin"))):
        if not name.lower().endswith((".dll", ".exe")):
            continue
        codeview = pe_headers.read(os.path.join(stage, "bin", name)).codeview
        if codeview is None:
            continue
        pdb = os.path.join(symbols, "bin", codeview.pdb)
        if os.path.basename(codeview.pdb) != codeview.pdb or not os.path.isfile(pdb):
            sys.exit(f"symbol_store.py: bin/{name} names {codeview.pdb}, which {symbols}/bin does not hold")
        folder = os.path.join(store, codeview.pdb, pe_headers.store_key(codeview))
        os.makedirs(folder)
        shutil.copyfile(pdb, os.path.join(folder, codeview.pdb))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
