#!/usr/bin/env python3
"""What is alive on the heap at one moment of the tour, by who allocated it.

    python3 bench/tour/heap_at.py BUILD_DIR MOMENT OUT.zst [bench_tour arguments...]

Runs the tour under heaptrack (in Xvfb) and kills it as soon as it prints the
line of MOMENT ("start", "signed in", or a page name such as "Películas"), so
heaptrack's "leaked" figures are exactly the allocations alive at that moment.
Then `heaptrack_print -f OUT.zst -l 1 -p 0 -a 0 -T 0` lists them, or
`python3 bench/tour/heap_at.py --groups OUT.zst` sums them by the part of the
program that made them.
"""
import os
import re
import signal
import subprocess
import sys
import time

# The innermost frame that matches one of these names the group (the first
# pattern wins on one frame); memory Mesa allocates also names who asked it.
GROUPS = [
    ("catalogue records and indexes", r"CatalogParse|CatalogIndex|catalog_parse|catalog_index|Groups<|appendRecords"),
    ("catalogue download texts", r"http\.cpp|Http::"),
    ("events", r"EventGridModel|events_screen|Events::"),
    ("image cache / posters", r"ImageCache|image_cache|QQuickPixmap|QImageReader|QImage::|QPixmapCache|qt_imageTransform"),
    ("Mesa (llvmpipe)", r"libgallium|swrast_dri|libLLVM|libglapi|libGLX_mesa"),
    ("scene graph (textures, batches, glyphs)", r"QSG|QRhi|QOpenGL|QQuickTextNode|QTextLayout|QFontEngine|QDistanceField"),
    ("fonts", r"QFont|FcFontSet|Fc[A-Z]|FT_|freetype|harfbuzz|hb_"),
    ("QML items and bindings", r"QQuickItem|QQmlObjectCreator|QQmlComponent|QQmlBinding|QQmlIncubator|QQmlData|QQuick[A-Z]"),
    ("QML/JS engine", r"QV4::|QQmlEngine|QQmlTypeLoader|QQmlMetaType|QQmlPropertyCache|QJSEngine"),
    ("models of our screens", r"Controller|Model::|_screen\.cpp|poster_row|browser\.cpp|hrow\.cpp"),
    ("libmpv / FFmpeg", r"libmpv|libav|mpv_"),
    ("Qt network", r"QNetwork|QHttp|QSsl"),
]


def descendants(pid):
    kids = {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open(f"/proc/{d}/stat") as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            kids.setdefault(ppid, []).append(int(d))
        except (OSError, ValueError):
            pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        for c in kids.get(p, []):
            out.append(c)
            todo.append(c)
    return out


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def run(build, moment, out, extra):
    env = dict(os.environ, QT_QPA_PLATFORM="xcb",
               MIRAVO_DEMO_PANEL=os.path.join(build, "tools/demo-panel/miravo-demo-panel"))
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1600x900x24", "heaptrack", "-o", out[:-4] if out.endswith(".zst") else out,
           os.path.join(build, "bench/tour/bench_tour")] + extra
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, text=True,
                            start_new_session=True)
    for line in proc.stdout:
        sys.stdout.write(line)
        # The tour's own lines only ("start   rss ...", "Películas   rss ...").
        if line.startswith(moment) and (" rss " in line or moment == "signed in"):
            bench = [p for p in descendants(proc.pid) if comm(p) == "bench_tour"]
            for p in bench:
                os.kill(p, signal.SIGKILL)
            break
    for line in proc.stdout:
        sys.stdout.write(line)
    proc.wait()


def entries(text):
    """(bytes, frames text) of every backtrace in heaptrack_print's leak list."""
    unit = {"": 1, "K": 1e3, "M": 1e6, "G": 1e9}
    top = re.compile(r"^([\d.]+)([KMG]?) leaked over \d+ calls from$")
    sub = re.compile(r"^([\d.]+)([KMG]?) leaked over \d+ calls from:$")
    groups = []  # [top size, allocating function lines, [(size, lines)]]
    for line in text.split("\n"):
        t, s = top.match(line), sub.match(line)
        if t:
            groups.append([float(t.group(1)) * unit[t.group(2)], [], []])
        elif s and groups:
            groups[-1][2].append((float(s.group(1)) * unit[s.group(2)], []))
        elif groups:
            (groups[-1][2][-1][1] if groups[-1][2] else groups[-1][1]).append(line)
    for size, head, subs in groups:
        if not subs:
            yield size, "\n".join(head)
            continue
        rest = size - sum(s[0] for s in subs)
        for s_size, lines in subs:
            yield s_size, "\n".join(head + lines)
        if rest > 0:
            yield rest, "\n".join(head)


def groups(path):
    text = subprocess.run(["heaptrack_print", "-f", path, "-l", "1", "-p", "0", "-a", "0", "-T", "0",
                           "-n", "100000", "-s", "100000"],
                          capture_output=True, text=True).stdout
    sums = {}
    total = 0.0
    for size, frames in entries(text):
        found = []
        for line in frames.split("\n"):
            for g, pattern in GROUPS:
                if re.search(pattern, line):
                    if not found or found[-1] != g:
                        found.append(g)
                    break
        name = found[0] if found else "other"
        if name.startswith("Mesa"):
            caller = next((g for g in found if not g.startswith("Mesa")), "other")
            name = f"{name} for {caller}"
        sums[name] = sums.get(name, 0.0) + size
        total += size
    for name, size in sorted(sums.items(), key=lambda kv: -kv[1]):
        print(f"  {name:44s} {size / 1e6:8.1f} MB")
    print(f"  {'total alive':44s} {total / 1e6:8.1f} MB")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--groups":
        groups(sys.argv[2])
        return 0
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    run(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
    return 0


if __name__ == "__main__":
    sys.exit(main())
