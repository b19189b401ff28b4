#!/usr/bin/python3
"""GStreamer's RTSP server with live test video, for the SDK's stream tests.

Each --mount PATH=KIND serves at PATH: h264 or h265 (parameter sets in-band before every
key frame), h264-sdp or h265-sdp (parameter sets only in the session description),
h264-audio (with an A-law audio track), h264-mulaw, h264-aac, h264-opus (with a mu-law,
AAC or Opus track), or stall (a stream that never produces a frame,
so its description is never answered). "/" serves the first mount's video for the login.
Only USER/PASSWORD with Digest gets in. Prints "ready PORT" once it listens; runs until
standard input closes or it is killed.
"""
import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

SOURCE = ("videotestsrc is-live=true pattern=ball ! "
          "video/x-raw,width={w},height={h},framerate={fps}/1 ! ")
ENCODERS = {
    "h264": "x264enc tune=zerolatency speed-preset=ultrafast key-int-max={gop} ! "
            "video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval={ci}",
    "h265": "x265enc tune=zerolatency speed-preset=ultrafast key-int-max={gop} ! "
            "rtph265pay name=pay0 pt=96 config-interval={ci}",
}
AUDIO_SOURCE = " audiotestsrc is-live=true ! audio/x-raw,rate={rate},channels=1 ! "
AUDIO = {
    "audio": (8000, "alawenc ! rtppcmapay name=pay1 pt=8"),
    "mulaw": (8000, "mulawenc ! rtppcmupay name=pay1 pt=0"),
    "aac": (8000, "voaacenc ! rtpmp4gpay name=pay1 pt=97"),
    "opus": (48000, "opusenc ! rtpopuspay name=pay1 pt=98"),
}


def launch(kind, args):
    codec = kind.split("-")[0] if kind != "stall" else "h264"
    ci = 0 if kind.endswith("-sdp") else -1
    video = (SOURCE + ENCODERS[codec]).format(w=args.width, h=args.height, fps=args.fps,
                                              gop=args.gop, ci=ci)
    if kind == "stall":
        video = video.replace("! video/x-raw", "! valve drop=true ! video/x-raw", 1)
    audio = kind.split("-", 1)[1] if "-" in kind else ""
    if audio in AUDIO:
        rate, encoder = AUDIO[audio]
        video += AUDIO_SOURCE.format(rate=rate) + encoder
    return "( " + video + " )"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--mount", action="append", default=[])
    parser.add_argument("--width", type=int, default=160)
    parser.add_argument("--height", type=int, default=128)
    parser.add_argument("--fps", type=int, default=25)
    parser.add_argument("--gop", type=int, default=10)
    args = parser.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address(args.address)
    server.set_service(str(args.port))

    auth = GstRtspServer.RTSPAuth()
    token = GstRtspServer.RTSPToken()
    token.set_string("media.factory.role", "viewer")
    auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
    auth.add_digest(args.user, args.password, token)
    server.set_auth(auth)

    mounts = server.get_mount_points()
    pairs = [m.split("=", 1) for m in args.mount] or [["/h264", "h264"]]
    pairs.append(["/", pairs[0][1] if pairs[0][1] != "stall" else "h264"])
    for path, kind in pairs:
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(launch(kind, args))
        factory.set_shared(True)
        permissions = GstRtspServer.RTSPPermissions()
        permissions.add_permission_for_role("viewer", "media.factory.access", True)
        permissions.add_permission_for_role("viewer", "media.factory.construct", True)
        factory.set_permissions(permissions)
        mounts.add_factory(path, factory)

    loop = GLib.MainLoop()
    if server.attach(None) == 0:
        print("cannot listen", file=sys.stderr)
        return 1
    print("ready %d" % server.get_bound_port(), flush=True)

    def on_stdin(_fd, _condition):
        if not sys.stdin.buffer.read1(4096):
            loop.quit()
            return False
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_stdin)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
