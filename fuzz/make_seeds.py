#!/usr/bin/env python3
"""Writes the starting seeds of fuzz/corpus/<target>/: for the export and
simulator targets one input per call, with all-zero arguments (unit 0, the
first edge value of every field) and once with small mixed bytes; for the
drawing target one input per backend. libFuzzer grows them; the corpus in the
repository is these seeds merged with what long runs found
(scripts/run-fuzz.sh --merge)."""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.join(here, "corpus")


def built_exports(*libraries):
    """The built exports of the table (cmake/exports.txt) in those libraries:
    the fuzz targets have one call for each (their build checks it)."""
    names = []
    with open(os.path.join(here, "..", "cmake", "exports.txt")) as table:
        for line in table:
            columns = line.split("#")[0].split()
            if len(columns) >= 8 and columns[0] in libraries and columns[6] == "built":
                names.append(columns[2])
    return names


EXPORT_CALLS = len(built_exports("scopelink", "scopekit"))
SIM_CALLS = len(built_exports("scopesim"))
FIRST_EXPORT_OP = 0x80  # kFirstExportOperation of fuzz/simulator/simulator_fuzz.cpp
MIXED = bytes((i * 37 + 11) % 251 for i in range(96))


def write(target, name, data):
    folder = os.path.join(root, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# Driver plan (no faults, full reads of random bytes), a 64 x 64 image.
PLAN = bytes([0x00, 0x00, 1, 2, 3, 4])
IMAGE = bytes([3, 3])
for op in range(EXPORT_CALLS):
    write("exports", f"call-{op:02d}", PLAN + IMAGE + bytes([op]) + bytes(64))
    write("exports", f"call-{op:02d}-mixed", PLAN + IMAGE + bytes([op]) + MIXED)

for op in range(SIM_CALLS):
    write("simulator", f"sim-{op:02d}", IMAGE + bytes([op]) + bytes(48))
for op in range(EXPORT_CALLS):
    write("simulator", f"export-{op:02d}", IMAGE + bytes([FIRST_EXPORT_OP + op]) + MIXED)

# Canvas 100 x 100 without transformation, then each backend.
CANVAS = bytes([0, 3, 3, 0])
for backend in range(3):
    write("drawing", f"backend-{backend}", CANVAS + bytes([backend]) + MIXED * 2)
sys.exit(0)
