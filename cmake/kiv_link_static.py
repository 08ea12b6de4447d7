#!/usr/bin/env python3
"""Link launcher of the programs: runs the link command it is given with the shared libraries it
names replaced by the static archives beside them, where Debian's -dev package ships one.

Usage: kiv_link_static.py [--c NAME]... [--cxx NAME]... [--runtime] -- LINK COMMAND...

NAME is a library's name without "lib" and suffix ("crypto++"), or NAME=ARCHIVE where the archive
is named otherwise ("jemalloc=jemalloc_pic"). --cxx names a C++ library. With --runtime the C++
runtime is linked statically as well, but only when no --cxx library stayed shared: it would meet a
second copy of the runtime. A library with no archive stays shared.
"""

import os
import re
import sys

SHARED = re.compile(r"^(?P<dir>.*/)?lib(?P<name>.+?)\.so(\.[0-9.]+)?$")


def main(argv):
    if "--" not in argv:
        sys.stderr.write("kiv_link_static.py: no link command after --\n")
        return 2
    split = argv.index("--")
    options, command = argv[:split], argv[split + 1:]
    wanted, cxx, runtime = {}, set(), False
    i = 0
    while i < len(options):
        option = options[i]
        if option == "--runtime":
            runtime = True
            i += 1
            continue
        if option not in ("--c", "--cxx") or i + 1 >= len(options):
            sys.stderr.write(f"kiv_link_static.py: unknown option {option}\n")
            return 2
        name, _, archive = options[i + 1].partition("=")
        wanted[name] = archive or name
        if option == "--cxx":
            cxx.add(name)
        i += 2

    archives, shared_cxx, rest, last = [], False, [], None
    for argument in command:
        match = SHARED.match(argument)
        if match and match.group("name") in wanted and match.group("dir"):
            name = match.group("name")
            archive = os.path.join(match.group("dir"), f"lib{wanted[name]}.a")
            if os.path.isfile(archive):
                if archive not in archives:
                    archives.append(archive)
                rest.append(archive)
                last = len(rest)
                continue
            shared_cxx = shared_cxx or name in cxx
        rest.append(argument)

    if archives:
        # Each archive stays where its shared library was, and all of them follow once more as
        # one group: they refer to one another in no order the command line keeps (Boost.Locale
        # to ICU, which came first as a shared library).
        rest[last:last] = ["-Wl,--start-group", *archives, "-Wl,--end-group"]
    if runtime and not shared_cxx:
        rest += ["-static-libstdc++", "-static-libgcc"]
    os.execvp(rest[0], rest)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
