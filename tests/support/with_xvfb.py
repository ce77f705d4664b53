#!/usr/bin/env python3
"""Runs a command on an X server of its own: Xvfb on a display it picks itself (-displayfd),
so that tests run side by side never race for a display number. The command's exit status is
this program's.

    with_xvfb.py [--screen WxHxD] COMMAND [ARGUMENT...]
"""
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from e2e import start_xvfb, stop  # noqa: E402


def main():
    arguments = sys.argv[1:]
    screen = "1280x1024x24"
    if arguments[:1] == ["--screen"]:
        screen, arguments = arguments[1], arguments[2:]
    xvfb, display = start_xvfb(screen=screen)
    try:
        return subprocess.call(arguments, env=dict(os.environ, DISPLAY=display))
    finally:
        stop(xvfb)


if __name__ == "__main__":
    sys.exit(main())
