#!/usr/bin/env python3
"""Writes cmake/LibraryBatches.cmake: which library and plug-in sources the
sanitizer build compiles together, one translation unit per batch.

A batch only holds files that compile together: files of one folder are
taken in order, and a file whose helpers clash with an earlier file's (two
files defining `Flatten` in their unnamed namespaces, say) is moved to
another batch or left alone. Whether a batch compiles is asked of the
compiler itself (syntax only), with the flags of the build folder given.

    scripts/library_batches.py BUILD-ASAN-FOLDER [JOBS]

Run it again after adding many sources; a new source that no batch lists is
simply compiled alone.
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

BATCH_SIZE = 8
TARGETS = re.compile(r"^(nb_layer_\w+|nb_plugin_(?!common)\w+)\.dir$")


def target_of(entry):
    output = entry.get("output") or entry["command"].split(" -o ")[1].split()[0]
    for part in output.split("/"):
        if part.endswith(".dir"):
            return part[:-4] if TARGETS.match(part) else None
    return None


def flags_of(entry):
    words = entry["command"].split()
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-c", "-MF", "-MT"):
            skip = True
            continue
        if word in ("-MD", "/usr/bin/ccache") or word == entry["file"]:
            continue
        kept.append(word)
    # As in the build: a type of an unnamed namespace inside another file's
    # class is fine when the "header" is a source of the batch.
    return kept + ["-Wno-subobject-linkage"]


def compiles(flags, files, folder):
    """The first file of `files` that fails to compile after the others
    before it, or None when the batch compiles."""
    with tempfile.NamedTemporaryFile("w", suffix=".cxx", dir=folder, delete=False) as unity:
        for f in files:
            unity.write('#include "%s"\n' % f)
        name = unity.name
    try:
        result = subprocess.run(flags + ["-fsyntax-only", name], capture_output=True, text=True)
    finally:
        os.unlink(name)
    if result.returncode == 0:
        return None
    for line in result.stderr.splitlines():
        match = re.match(r"^(/[^:]+):\d+:\d+: error:", line)
        if match and match.group(1) in files:
            return match.group(1)
    # The error is in a header or cannot be placed: the last file is the
    # one that brought it.
    return files[-1]


def settle(flags, batch, folder):
    """The batch cut down to files that compile together, and the files cut."""
    batch, cut = list(batch), []
    while len(batch) > 1:
        bad = compiles(flags, batch, folder)
        if bad is None:
            break
        if bad == batch[0]:
            bad = batch[-1]
        batch.remove(bad)
        cut.append(bad)
    return batch, cut


def batches_of(flags, files, folder):
    pending = [files[i:i + BATCH_SIZE] for i in range(0, len(files), BATCH_SIZE)]
    done = []
    while pending:
        results = [settle(flags, b, folder) for b in pending]
        cut = []
        for batch, removed in results:
            done.append(batch)
            cut.extend(removed)
        # Files cut from a batch try the batches with room, then each other.
        pending = []
        still = []
        for f in sorted(cut):
            placed = False
            for batch in done:
                if len(batch) < BATCH_SIZE and len(batch) > 0 and compiles(flags, batch + [f], folder) is None:
                    batch.append(f)
                    placed = True
                    break
            if not placed:
                still.append(f)
        if len(still) == len(cut) and cut:
            # Nothing moved: pair the rest among themselves once, then stop.
            rest = []
            for f in still:
                for batch in rest:
                    if len(batch) < BATCH_SIZE and compiles(flags, batch + [f], folder) is None:
                        batch.append(f)
                        break
                else:
                    rest.append([f])
            done.extend(rest)
            break
        pending = [still[i:i + BATCH_SIZE] for i in range(0, len(still), BATCH_SIZE)] if still else []
    return [sorted(b) for b in done if len(b) > 1]


def main():
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True,
                         cwd=os.path.dirname(os.path.abspath(__file__))).stdout.strip()
    entries = json.load(open(os.path.join(build, "compile_commands.json")))
    targets = {}
    for entry in entries:
        target = target_of(entry)
        if target and entry["file"].endswith(".cpp"):
            targets.setdefault(target, []).append(entry)
    lines = [
        "# Which sources of the library's layers and of the plug-ins the sanitizer",
        "# build compiles together (docs/build.md). Written by",
        "# scripts/library_batches.py; a source listed nowhere is compiled alone.",
    ]
    def batch_target(target):
        group = targets[target]
        flags = flags_of(group[0])
        files = sorted(e["file"] for e in group)
        by_folder = {}
        for f in files:
            by_folder.setdefault(os.path.dirname(f), []).append(f)
        batches = []
        for folder_files in by_folder.values():
            batches.extend(batches_of(flags, folder_files, build))
        print(target, len(files), "files in", len(batches), "batches,",
              len(files) - sum(len(b) for b in batches), "alone", file=sys.stderr, flush=True)
        return batches

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        # The largest targets first, so that they do not finish last alone.
        order = sorted(targets, key=lambda t: -len(targets[t]))
        found = dict(zip(order, pool.map(batch_target, order)))
    for target in sorted(found):
        for i, batch in enumerate(found[target]):
            names = "".join("\n  " + os.path.relpath(f, top) for f in batch)
            lines.append("nb_library_batch(%s %d%s)" % (target, i, names))
    with open(os.path.join(top, "cmake", "LibraryBatches.cmake"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
