#!/bin/sh
# Time to first picture of the full-window player against the mpv program,
# side by side on the same URLs of the demo line: live HLS, live MPEG-TS and a
# film; then zapping between two live channels.
#
#   bench/player/run_bench.sh [BUILD_DIR] [RUNS]
#
# Ours: "miravo-cli play URL", which reports the time
# from the open to the first positive position. mpv: the time from its
# "Opening URL" log line (the stream is opened) to "playback restart complete" (its
# first picture is out), read from its own timestamped log, so process
# start-up counts for neither. Both decode the picture into a null output and
# play no sound.
# Needs: the mpv program (Debian package "mpv"), python3.
set -eu
BUILD=${1:-build}
RUNS=${2:-5}
CLI="$BUILD/tools/cli/miravo-cli"

PLAY="$CLI play"
command -v mpv >/dev/null || { echo "mpv is not installed (apt-get install mpv)" >&2; exit 1; }

MEDIA=${MIRAVO_DEMO_MEDIA:-$BUILD/player-demo-media}
mkdir -p "$MEDIA"
. "$(dirname "$0")/../common/demo_line.sh"
demo_line_start "$BUILD" "media: ready" --media-dir "$MEDIA"
BASE=$DEMO_XTREAM

python3 - "$BASE" "$RUNS" "$PLAY" <<'PY'
import json, re, statistics, subprocess, sys, time, urllib.request
base, runs, play = sys.argv[1], int(sys.argv[2]), sys.argv[3].split()
api = lambda action: json.load(urllib.request.urlopen(f"{base}/player_api.php?username=demo&password=demo&action={action}"))
live = api("get_live_streams")
movies = api("get_vod_streams")
a, b = live[0]["stream_id"], live[1]["stream_id"]
m = movies[0]
ext = m.get("container_extension") or "mp4"
urls = {
    "live HLS": f"{base}/live/demo/demo/{a}.m3u8",
    "live TS": f"{base}/live/demo/demo/{a}.ts",
    "film": f"{base}/movie/demo/demo/{m['stream_id']}.{ext}",
}

def ours(url):
    out = subprocess.run(play + [url], capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise RuntimeError(out.stderr.strip())
    return json.loads(out.stdout)["firstPositionMs"]

def theirs(url):
    out = subprocess.run(["mpv", "--no-config", "--load-scripts=no", "--ytdl=no", "--vo=null", "--ao=null",
                          "--frames=1", "--msg-time",
                          "--msg-level=all=v", "--user-agent=MIRAVOTV-Mac", url],
                         capture_output=True, text=True, timeout=60)
    t0 = t1 = None
    for line in (out.stdout + out.stderr).splitlines():
        mt = re.match(r"\[\s*([0-9.]+)\]", line)
        if not mt:
            continue
        if t0 is None and "Opening " + url in line:
            t0 = float(mt.group(1))
        if t1 is None and t0 is not None and "playback restart complete" in line:
            t1 = float(mt.group(1))
    if t0 is None or t1 is None:
        raise RuntimeError("mpv log without the expected lines")
    return round((t1 - t0) * 1000)

results = {}
for name, url in urls.items():
    o, t = [], []
    for _ in range(runs):  # side by side, alternating
        o.append(ours(url))
        t.append(theirs(url))
    mo, mt = statistics.median(o), statistics.median(t)
    results[name] = {"oursMs": o, "mpvMs": t, "oursMedianMs": mo, "mpvMedianMs": mt,
                     "ratio": round(mo / mt, 3) if mt else None}
    print(f"{name:9s} ours median {mo:7.0f} ms   mpv median {mt:7.0f} ms   ratio {mo / mt if mt else float('nan'):.2f}")

# Zapping: one engine, channel A playing, then B opened; time to B's first position.
zap = []
for _ in range(runs):
    out = subprocess.run(play + ["--zap", urls["live HLS"], f"{base}/live/demo/demo/{b}.m3u8"],
                         capture_output=True, text=True, timeout=90)
    if out.returncode == 0:
        zap.append(json.loads(out.stdout)["zapMs"])
if zap:
    results["zap"] = {"ms": zap, "medianMs": statistics.median(zap)}
    print(f"zap       median {statistics.median(zap):7.0f} ms  (goal < 1500 ms)")
print(json.dumps(results))
PY
