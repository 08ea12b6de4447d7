#!/usr/bin/env python3
"""Runs cmake/kiv_link_static.py over planted library folders with a command that prints its
arguments: each case must come out as the link command listed."""

import os
import subprocess
import sys
import tempfile

LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kiv_link_static.py")

# The archives planted; a shared library need not be there, the launcher only looks for its archive.
ARCHIVES = ("libfoo.a", "libbar.a", "libplus.a", "libjemalloc_pic.a", "libboost_regex.a")

# (name, launcher options, link arguments, expected arguments); D stands for the planted folder.
CASES = [
    ("a listed library with an archive is swapped in place and grouped once more at the end",
     ["--c", "foo"], ["a.o", "D/libfoo.so", "libkiv.a", "-lm"],
     ["a.o", "D/libfoo.a", "-Wl,--start-group", "D/libfoo.a", "-Wl,--end-group", "libkiv.a", "-lm"]),
    ("a versioned shared library is swapped too",
     ["--cxx", "boost_regex"], ["D/libboost_regex.so.1.74.0"],
     ["D/libboost_regex.a", "-Wl,--start-group", "D/libboost_regex.a", "-Wl,--end-group"]),
    ("a library without an archive stays shared",
     ["--c", "none"], ["D/libnone.so", "-lfoo"], ["D/libnone.so", "-lfoo"]),
    ("an unlisted library stays shared, a listed one named by -l is left to the linker",
     ["--c", "foo"], ["D/libbar.so", "-lfoo"], ["D/libbar.so", "-lfoo"]),
    ("an archive of another name is taken by that name",
     ["--c", "jemalloc=jemalloc_pic"], ["D/libjemalloc.so"],
     ["D/libjemalloc_pic.a", "-Wl,--start-group", "D/libjemalloc_pic.a", "-Wl,--end-group"]),
    ("a library named twice is grouped once, after the last one",
     ["--c", "foo", "--c", "bar"], ["D/libfoo.so", "x.o", "D/libbar.so", "D/libfoo.so", "-lc"],
     ["D/libfoo.a", "x.o", "D/libbar.a", "D/libfoo.a", "-Wl,--start-group", "D/libfoo.a", "D/libbar.a",
      "-Wl,--end-group", "-lc"]),
    ("the C++ runtime goes static once every C++ library did",
     ["--cxx", "plus", "--c", "none", "--runtime"], ["D/libplus.so", "D/libnone.so"],
     ["D/libplus.a", "-Wl,--start-group", "D/libplus.a", "-Wl,--end-group", "D/libnone.so",
      "-static-libstdc++", "-static-libgcc"]),
    ("a C++ library left shared keeps the runtime shared",
     ["--cxx", "plus", "--cxx", "cxxnone", "--runtime"], ["D/libplus.so", "D/libcxxnone.so"],
     ["D/libplus.a", "-Wl,--start-group", "D/libplus.a", "-Wl,--end-group", "D/libcxxnone.so"]),
    ("without --runtime the runtime stays shared",
     ["--cxx", "plus"], ["D/libplus.so"],
     ["D/libplus.a", "-Wl,--start-group", "D/libplus.a", "-Wl,--end-group"]),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for name in ARCHIVES:
            open(os.path.join(folder, name), "w").close()
        printer = [sys.executable, "-c", "import sys; print('\\n'.join(sys.argv[1:]))"]
        for name, options, arguments, expected in CASES:
            planted = [a.replace("D/", folder + "/") for a in arguments]
            run = subprocess.run([sys.executable, LAUNCHER, *options, "--", *printer, *planted],
                                 capture_output=True, text=True)
            got = [a.replace(folder + "/", "D/") for a in run.stdout.splitlines()]
            if run.returncode != 0 or got != expected:
                failures += 1
                print(f"FAIL {name}\n  expected {expected}\n  got      {got} (status {run.returncode})"
                      f"\n  {run.stderr.strip()}")
        bad = subprocess.run([sys.executable, LAUNCHER, "--c", "foo", "a.o"], capture_output=True, text=True)
        if bad.returncode != 2 or "no link command" not in bad.stderr:
            failures += 1
            print("FAIL a launcher call without -- is refused")
    print(f"{len(CASES) + 1 - failures} of {len(CASES) + 1} cases pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
