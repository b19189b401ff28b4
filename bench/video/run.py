#!/usr/bin/env python3
"""Live video against camsim, each figure beside its baseline, inside a private namespace:

    scripts/netns bench/video/run.py [--build build/release] [--runs 9] [--only first,cpu,kill,memory]

camsim serves one camera whose "main" stream is 1920x1080 H.264 at 4 Mbit/s, a key frame
every second. Then:

  first   time to the first picture: CRealPlayer from StartPlay to the picture its window is
          handed, and the whole process from start to exit, against `ffmpeg -rtsp_transport
          tcp -i URL -frames:v 1 -f null -` timed the same way; runs interleaved, each after a
          random pause so they join the key-frame cycle anywhere.
  cpu     recording without display for 60 s: CRealPlayer's process against `ffmpeg -c copy`,
          both at once on their own connections; CPU time (user + system) of each; both
          files pass ffprobe with about 500 frames.
  kill    a recorder (the SDK's stream into its MP4 writer, logging every frame it wrote) is
          killed with SIGKILL at a random moment; the file left behind must open in ffprobe
          and hold the logged frames, in order and with their times, up to at most the last
          2 s.
  memory  a 10-minute record with a 10 s pre-record, the recorder's RSS every 10 s.
"""

import argparse
import json
import os
import random
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def summary(name, values, unit):
    med = statistics.median(values)
    print(f"  {name}: median {med:.1f} {unit}, spread {min(values):.1f} .. {max(values):.1f}"
          f" (runs: {', '.join(f'{v:.1f}' for v in values)})", flush=True)
    return med


def run_timed(command, **kwargs):
    """Wall time (ms), CPU time (s), exit status and output of a child process."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    _, status, usage = os.wait4(child.pid, 0)
    wall = (time.monotonic() - start) * 1000
    out = child.stdout.read().decode(errors="replace")
    err = child.stderr.read().decode(errors="replace")
    return wall, usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status), out, err


def probe_packets(path):
    """Video packet times (s) of a file and whether ffprobe ran without an error line."""
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                             "packet=pts_time", "-of", "csv=p=0", path],
                            capture_output=True, text=True)
    times = [float(line.strip().rstrip(",")) for line in result.stdout.splitlines()
             if line.strip().rstrip(",") not in ("", "N/A")]
    return times, result.returncode == 0, result.stderr.strip()


class Camsim:
    def __init__(self, build, work):
        self.port = free_port()
        fleet = {"devices": [{"id": "CAM1", "ip": "192.168.77.10", "rtsp_port": self.port,
                              "mode": "main:2,sub:1",
                              "rtsp": {"user": "admin", "password": "admin",
                                       "size": "1920x1080", "bitrate": 4000000}}]}
        fleet_path = os.path.join(work, "fleet.json")
        with open(fleet_path, "w") as f:
            json.dump(fleet, f)
        ready = os.path.join(work, "ready")
        self.process = subprocess.Popen(
            [os.path.join(build, "bin", "camsim"), "--fleet", fleet_path, "--port", "0",
             "--control", os.path.join(work, "control"), "--ready-file", ready],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "camsim.err"), "w"))
        for _ in range(100):
            if os.path.exists(ready):
                break
            time.sleep(0.05)
        else:
            raise SystemExit("camsim did not start: " + open(os.path.join(work, "camsim.err")).read())
        self.url = f"rtsp://admin:admin@127.0.0.1:{self.port}/main"

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(10)


def first_picture(bench, camsim, runs):
    print("time to first picture (1080p H.264, key frame every 1 s):")
    ours_in, ours_proc, ffmpeg = [], [], []
    ffmpeg_cmd = ["ffmpeg", "-v", "error", "-rtsp_transport", "tcp", "-i", camsim.url,
                  "-frames:v", "1", "-f", "null", "-"]
    for i in range(runs):
        order = ["ours", "ffmpeg"] if i % 2 == 0 else ["ffmpeg", "ours"]
        for who in order:
            time.sleep(random.uniform(0.0, 1.0))
            if who == "ours":
                wall, _, code, out, err = run_timed([bench, "first-picture", str(camsim.port), "main"])
                if code != 0 or "first_picture_ms" not in out:
                    raise SystemExit(f"video_bench first-picture failed: {err}")
                ours_in.append(float(out.split()[1]))
                ours_proc.append(wall)
            else:
                wall, _, code, _, err = run_timed(ffmpeg_cmd)
                if code != 0:
                    raise SystemExit(f"ffmpeg failed: {err}")
                ffmpeg.append(wall)
    a = summary("CRealPlayer StartPlay -> first picture", ours_in, "ms")
    b = summary("video_bench process, start to exit", ours_proc, "ms")
    c = summary("ffmpeg -frames:v 1 process, start to exit", ffmpeg, "ms")
    print(f"  goal: <= 1500 ms and no slower than ffmpeg: {'met' if a <= 1500 and b <= c else 'NOT met'}"
          f" (process ratio ours/ffmpeg {b / c:.2f})")


def cpu(bench, camsim, runs, work, seconds=60):
    print(f"recording without display, {seconds} s of 1080p 4 Mbit/s:")
    ours, ffmpeg, checks = [], [], []
    for i in range(runs):
        mine = os.path.join(work, f"ours{i}.mp4")
        theirs = os.path.join(work, f"ffmpeg{i}.mp4")
        a = subprocess.Popen([bench, "record", str(camsim.port), "main", str(seconds), mine],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        b = subprocess.Popen(["ffmpeg", "-v", "error", "-rtsp_transport", "tcp", "-i", camsim.url,
                              "-c", "copy", "-t", str(seconds), "-y", theirs],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        for child, into in ((a, ours), (b, ffmpeg)):
            _, status, usage = os.wait4(child.pid, 0)
            if os.waitstatus_to_exitcode(status) != 0:
                raise SystemExit(f"recorder failed: {child.stderr.read().decode()}")
            into.append(usage.ru_utime + usage.ru_stime)
        for path in (mine, theirs):
            times, clean, err = probe_packets(path)
            checks.append((os.path.basename(path), len(times), clean))
            if not clean or not (seconds * 25 - 40 <= len(times) <= seconds * 25 + 40):
                raise SystemExit(f"{path}: {len(times)} frames, ffprobe {'clean' if clean else err}")
    summary("CRealPlayer record, CPU", [x * 1000 for x in ours], "ms")
    summary("ffmpeg -c copy, CPU", [x * 1000 for x in ffmpeg], "ms")
    # Per second of video each wrote: the player's file also holds what came before its
    # first key frame (the frames read while the stream opened), ffmpeg's stops at -t.
    frames = [n for _, n, _ in checks]
    per_ours = [c * 1000 / (n / 25) for c, n in zip(ours, frames[0::2])]
    per_ffmpeg = [c * 1000 / (n / 25) for c, n in zip(ffmpeg, frames[1::2])]
    a = summary("CRealPlayer, CPU per second of video", per_ours, "ms")
    b = summary("ffmpeg -c copy, CPU per second of video", per_ffmpeg, "ms")
    ratios = [x / y for x, y in zip(per_ours, per_ffmpeg)]
    print(f"  ratio ours/ffmpeg per run: {', '.join(f'{r:.2f}' for r in ratios)}; median"
          f" {statistics.median(ratios):.2f}; goal <= 1: {'met' if a <= b else 'NOT met'}")
    # What a process spends to start and stop (libraries, login, open), apart: recording
    # 0 s, and ffmpeg copying a single frame. The rest is the cost of the stream itself.
    start_ours, start_ffmpeg = [], []
    for i in range(runs):
        _, c, code, _, err = run_timed([bench, "record", str(camsim.port), "main", "0",
                                        os.path.join(work, f"start{i}.mp4")])
        if code != 0:
            raise SystemExit(f"record 0 s failed: {err}")
        start_ours.append(c)
        _, c, code, _, err = run_timed(["ffmpeg", "-v", "error", "-rtsp_transport", "tcp", "-i",
                                        camsim.url, "-c", "copy", "-frames:v", "1", "-y",
                                        os.path.join(work, f"start{i}-ffmpeg.mp4")])
        if code != 0:
            raise SystemExit(f"ffmpeg one frame failed: {err}")
        start_ffmpeg.append(c)
    so = summary("CRealPlayer start and stop alone, CPU", [x * 1000 for x in start_ours], "ms")
    sf = summary("ffmpeg start and stop alone, CPU", [x * 1000 for x in start_ffmpeg], "ms")
    steady_ours = [(c * 1000 - so) / (n / 25) for c, n in zip(ours, frames[0::2])]
    steady_ffmpeg = [(c * 1000 - sf) / (n / 25) for c, n in zip(ffmpeg, frames[1::2])]
    a = summary("CRealPlayer, CPU per second of video without start and stop", steady_ours, "ms")
    b = summary("ffmpeg, CPU per second of video without start and stop", steady_ffmpeg, "ms")
    print(f"  steady ratio ours/ffmpeg {a / b:.2f}; goal <= 1: {'met' if a <= b else 'NOT met'}")
    print("  files (frames, ffprobe clean): " + ", ".join(f"{n} {c} {k}" for n, c, k in checks))


def kill(bench, camsim, runs, work):
    print("SIGKILL of a recording process:")
    losses = []
    for i in range(runs):
        path = os.path.join(work, f"killed{i}.mp4")
        log = os.path.join(work, f"killed{i}.log")
        child = subprocess.Popen([bench, "sdk-record", str(camsim.port), "main", path, log],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if child.stdout.readline().strip() != b"recording":
            raise SystemExit("sdk-record did not start")
        time.sleep(random.uniform(3.0, 8.0))
        child.send_signal(signal.SIGKILL)
        child.wait()
        logged = [tuple(map(int, line.split())) for line in open(log) if line.strip()]
        times, clean, err = probe_packets(path)
        opened = subprocess.run(["ffprobe", "-v", "quiet", path]).returncode == 0
        if not logged or not times:
            raise SystemExit(f"run {i + 1}: nothing logged or nothing in the file")
        first_ms = logged[0][1]
        matches = all(abs(t - (logged[k][1] - first_ms) / 1000.0) < 0.05
                      for k, t in enumerate(times[:len(logged)]))
        lost_s = (logged[-1][1] - logged[len(times) - 1][1]) / 1000.0 if times else 1e9
        losses.append(lost_s)
        ok = opened and matches and len(times) <= len(logged) and lost_s <= 2.0
        print(f"  run {i + 1}: logged {len(logged)} frames, file {len(times)}, lost the last"
              f" {lost_s:.2f} s, opens {opened}, times match {matches}"
              f"{'' if clean else ', ffprobe -v error says: ' + err.splitlines()[-1][:80]}"
              f" -> {'ok' if ok else 'FAIL'}")
        if not ok:
            raise SystemExit("a killed record lost more than it may")
    summary("lost at the end", losses, "s")


def memory(bench, camsim, work, seconds=600):
    print(f"memory over a {seconds} s record with a 10 s pre-record (1080p 4 Mbit/s):")
    path = os.path.join(work, "long.mp4")
    rss = os.path.join(work, "rss.log")
    _, _, code, out, err = run_timed([bench, "record", str(camsim.port), "main", str(seconds),
                                      path, "10", rss])
    if code != 0:
        raise SystemExit(f"record failed: {err}")
    samples = [tuple(map(int, line.split())) for line in open(rss) if line.strip()]
    values = [kib / 1024 for _, kib in samples]
    print("  RSS MiB every 10 s: " + " ".join(f"{v:.1f}" for v in values))
    print(f"  start {values[0]:.1f} MiB, end {values[-1]:.1f} MiB, peak {max(values):.1f} MiB;"
          f" {out.strip()}")
    times, clean, _ = probe_packets(path)
    print(f"  file: {len(times)} frames, ffprobe clean {clean}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--only", default="first,cpu,kill")
    args = parser.parse_args()
    bench = os.path.join(args.build, "bin", "video_bench")
    with tempfile.TemporaryDirectory(prefix="video-bench-") as work:
        camsim = Camsim(args.build, work)
        try:
            # The first stream makes camsim encode its clip: not a run.
            subprocess.run([bench, "first-picture", str(camsim.port), "main"],
                           capture_output=True, check=True)
            jobs = args.only.split(",")
            if "first" in jobs:
                first_picture(bench, camsim, args.runs)
            if "cpu" in jobs:
                cpu(bench, camsim, max(3, args.runs // 3), work)
            if "kill" in jobs:
                kill(bench, camsim, max(10, args.runs), work)
            if "memory" in jobs:
                memory(bench, camsim, work)
        finally:
            camsim.stop()


if __name__ == "__main__":
    sys.exit(main())
