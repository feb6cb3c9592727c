#!/usr/bin/env python3
"""Where the resident memory of one snapshot sits, by kind of mapping.

    python3 bench/tour/smaps_summary.py DIR            # every snapshot in DIR, side by side
    python3 bench/tour/smaps_summary.py FILE.smaps     # one snapshot, with its biggest mappings

DIR is what `bench_tour --snapshots DIR` wrote. Sizes are resident MB (Rss);
"anon" counts private anonymous pages, "file" pages backed by a file (shared
with other processes while clean). glibc keeps each thread arena in a
64 MiB-aligned region; a thread's stack is an 8 MiB region after a guard page.
The allocator's own figures (malloc_info) are summed per snapshot: memory the
arenas hold from the system and how much of it is free.
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

ARENA_ALIGN = 64 << 20

MESA = re.compile(r"(libgallium|_dri\.so|libLLVM|libglapi|libGLX_mesa|libEGL_mesa|libgbm|libdrm|libvulkan)")
MEDIA = re.compile(r"/(libmpv|libav|libsw|libpostproc|libplacebo|libass|libdav1d|libx26|libvpx|libaom|libSvt)")


def read_maps(path):
    maps = []
    cur = None
    with open(path) as f:
        for line in f:
            head = re.match(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$", line)
            if head:
                cur = {"start": int(head.group(1), 16), "end": int(head.group(2), 16),
                       "perms": head.group(3), "path": head.group(4).strip()}
                maps.append(cur)
                continue
            field = re.match(r"^(\w+):\s+(\d+) kB", line)
            if field and cur is not None:
                cur[field.group(1)] = int(field.group(2))
    return maps


def kind_of(m, prev):
    p = m["path"]
    size_kb = (m["end"] - m["start"]) >> 10
    if p == "[heap]":
        return "anon: main arena ([heap])"
    if p == "[stack]":
        return "anon: main stack"
    if p.startswith("[") and p != "[anon:glibc: malloc arena]":
        return "other: " + p
    if p in ("", "[anon:glibc: malloc arena]"):
        if "x" in m["perms"]:
            return "anon: executable (JIT code)"
        if m["start"] % ARENA_ALIGN == 0 and size_kb <= ARENA_ALIGN >> 10:
            return "anon: thread arenas"
        if prev is not None and prev["path"] == "" and prev["perms"].startswith("---") and \
                prev["end"] == m["start"] and size_kb in (8192, 8188, 8184):
            return "anon: thread stacks"
        return "anon: other mmap (big malloc blocks, QML heap, Mesa)"
    if p.startswith("/memfd:") or p.startswith("/dev/shm") or p.startswith("/SYSV"):
        return "shared memory: " + p.split(" ")[0].split("/")[1][:12]
    if re.search(r"\.(ttf|otf|ttc|pfb|pcf(\.gz)?)$", p, re.I):
        return "file: fonts"
    if "fontconfig" in p:
        return "file: fontconfig caches"
    if MESA.search(p):
        return "file: Mesa / LLVM libraries"
    if MEDIA.search(p):
        return "file: libmpv / FFmpeg libraries"
    if "/libQt6" in p:
        return "file: Qt libraries"
    if re.search(r"\.so(\.[\d.]+)?$", p):
        return "file: other libraries"
    if p.endswith("locale-archive"):
        return "file: locale archive"
    if os.path.basename(p).startswith(("bench_", "miravo")):
        return "file: our executable"
    return "file: other files"


def summarise(path):
    maps = read_maps(path)
    kinds = {}
    prev = None
    for m in maps:
        k = kind_of(m, prev)
        prev = m
        e = kinds.setdefault(k, {"Rss": 0, "Anonymous": 0, "Private_Dirty": 0, "n": 0, "maps": []})
        e["Rss"] += m.get("Rss", 0)
        e["Anonymous"] += m.get("Anonymous", 0)
        e["Private_Dirty"] += m.get("Private_Dirty", 0)
        e["n"] += 1 if m.get("Rss", 0) else 0
        e["maps"].append(m)
    return kinds, maps


def malloc_totals(path):
    """Sums of malloc_info: per arena bytes from the system and free bytes."""
    if not os.path.exists(path):
        return None
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError:
        return None
    arenas = []
    for heap in root.findall("heap"):
        system = sum(int(s.get("size")) for s in heap.findall("system") if s.get("type") == "current")
        free = sum(int(t.get("size")) for t in heap.findall("total") if t.get("type") in ("fast", "rest"))
        arenas.append((int(heap.get("nr")), system, free))
    mmap = 0
    for t in root.findall("total"):
        if t.get("type") == "mmap":
            mmap = int(t.get("size"))
    return arenas, mmap


def mb(kb):
    return kb / 1024.0


def one(path):
    kinds, maps = summarise(path)
    total = sum(m.get("Rss", 0) for m in maps)
    print(f"{path}: rss {mb(total):.1f} MB")
    for k, e in sorted(kinds.items(), key=lambda kv: -kv[1]["Rss"]):
        if e["Rss"] < 256:
            continue
        print(f"  {k:58s} {mb(e['Rss']):7.1f} MB  ({e['n']} mappings)")
    print("  biggest mappings:")
    for m in sorted(maps, key=lambda m: -m.get("Rss", 0))[:25]:
        print(f"    {mb(m.get('Rss', 0)):7.1f} MB  size {mb((m['end'] - m['start']) >> 10):7.1f}  "
              f"{m['perms']}  {hex(m['start'])}  {m['path'][-60:]}")
    mi = malloc_totals(path.replace(".smaps", ".malloc.xml"))
    if mi:
        arenas, mmap = mi
        print(f"  malloc: {len(arenas)} arenas, {mb(sum(a[1] for a in arenas) / 1024):.1f} MB from the system, "
              f"{mb(sum(a[2] for a in arenas) / 1024):.1f} MB of it free; {mb(mmap / 1024):.1f} MB in mmapped blocks")
        for nr, system, free in sorted(arenas, key=lambda a: -a[1])[:16]:
            print(f"    arena {nr:3d}: {system / 1048576:7.1f} MB, free {free / 1048576:6.1f} MB")


def table(folder):
    files = sorted(glob.glob(os.path.join(folder, "[0-9][0-9]-*.smaps")))
    if os.path.exists(os.path.join(folder, "peak.smaps")):
        files.append(os.path.join(folder, "peak.smaps"))
    cols = []
    allkinds = {}
    for f in files:
        kinds, maps = summarise(f)
        label = os.path.basename(f)[:-6]
        label = label.split("-", 1)[1] if label[0].isdigit() else label
        cols.append((label[:10], kinds, sum(m.get("Rss", 0) for m in maps), f))
        for k, e in kinds.items():
            allkinds[k] = max(allkinds.get(k, 0), e["Rss"])
    print(f"{'resident MB':58s}" + "".join(f"{c[0]:>11s}" for c in cols))
    for k in sorted(allkinds, key=lambda k: -allkinds[k]):
        if allkinds[k] < 512:
            continue
        print(f"{k[:58]:58s}" + "".join(f"{mb(c[1].get(k, {'Rss': 0})['Rss']):11.1f}" for c in cols))
    print(f"{'total':58s}" + "".join(f"{mb(c[2]):11.1f}" for c in cols))
    rows = {"malloc arenas from the system": [], "  of which free in the arenas": [],
            "malloc mmapped blocks": [], "malloc arenas (count)": []}
    for c in cols:
        mi = malloc_totals(c[3].replace(".smaps", ".malloc.xml"))
        if not mi:
            for r in rows.values():
                r.append(float("nan"))
            continue
        arenas, mmap = mi
        rows["malloc arenas from the system"].append(sum(a[1] for a in arenas) / 1048576)
        rows["  of which free in the arenas"].append(sum(a[2] for a in arenas) / 1048576)
        rows["malloc mmapped blocks"].append(mmap / 1048576)
        rows["malloc arenas (count)"].append(len(arenas))
    for name, vals in rows.items():
        print(f"{name:58s}" + "".join(f"{v:11.1f}" for v in vals))
    # The kernel's own split: private anonymous pages, pages of files, shared memory.
    for field in ("RssAnon", "RssFile", "RssShmem", "Threads"):
        vals = []
        for c in cols:
            status = c[3].replace(".smaps", ".status")
            v = float("nan")
            if os.path.exists(status):
                for line in open(status):
                    if line.startswith(field + ":"):
                        v = float(line.split()[1]) / (1 if field == "Threads" else 1024)
            vals.append(v)
        print(f"{'status ' + field:58s}" + "".join(f"{v:11.1f}" for v in vals))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    target = sys.argv[1]
    if os.path.isdir(target):
        table(target)
    else:
        one(target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
