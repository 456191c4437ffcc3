#!/usr/bin/env python3
"""clang-tidy over the translation units of src/, bench/ and fuzz/, skipping every unit whose
source, project headers, compile command and .clang-tidy are the same as at its last clean run.

usage: tidy_cached.py BUILD_DIR SOURCE_DIR JOBS LOG
Exits 1 when clang-tidy reports anything; its output is in LOG.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys


def dependencies(entry):
    """The project files the unit reads: the compiler's -MM list (system headers left out)."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c" or a.startswith("-fsanitize"):
            continue
        out.append(a)
    run = subprocess.run(out + ["-MM", "-MF", "-", "-w"], cwd=entry["directory"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return None
    text = run.stdout.replace("\\\n", " ")
    files = text.split(":", 1)[1].split() if ":" in text else []
    return [os.path.normpath(os.path.join(entry["directory"], f)) for f in files]


def key_of(entry, fixed):
    deps = dependencies(entry)
    if deps is None:
        return None
    h = hashlib.sha256(fixed)
    h.update(entry.get("command", " ".join(entry.get("arguments", []))).encode())
    for path in sorted(set(deps)):
        h.update(path.encode())
        with open(path, "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def main():
    build, source, jobs, log = sys.argv[1], os.path.abspath(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    wanted = re.compile(re.escape(source) + r"/(src|bench|fuzz)/")
    # The project's headers: the tree's src/, and the build's views of it (build/layers/TARGET/
    # src/, through which the layers include each other), anchored at the tree and the build
    # directory so that a /src/ in the path above them (~/src/kelvcook) takes in nothing else.
    header_filter = "^({}|{}/layers/[^/]+)/src/".format(
        re.escape(source), re.escape(os.path.abspath(build)))
    entries = [e for e in entries if wanted.match(os.path.abspath(e["file"]))]
    cache = os.path.join(build, "clang-tidy-clean")
    os.makedirs(cache, exist_ok=True)
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True).stdout
    with open(os.path.join(source, ".clang-tidy"), "rb") as f:
        fixed = version + f.read() + header_filter.encode()

    def check(entry):
        key = key_of(entry, fixed)
        stamp = os.path.join(cache, key) if key else None
        if stamp and os.path.exists(stamp):
            return True, ""
        run = subprocess.run(["clang-tidy", "-p", build, "-quiet", "--header-filter=" + header_filter,
                              entry["file"]],
                             capture_output=True, text=True)
        ok = run.returncode == 0
        if ok and stamp:
            open(stamp, "w").close()
        return ok, "" if ok else run.stdout + run.stderr

    failed, checked = [], 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for ok, text in pool.map(check, entries):
            checked += 1
            if not ok:
                failed.append(text)
    with open(log, "w") as f:
        f.write("\n".join(failed))
    print(f"clang-tidy: {checked} units, {len(failed)} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
