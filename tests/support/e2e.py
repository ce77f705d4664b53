"""Helpers shared by the end-to-end runs of the real programs."""
import os
import pathlib
import select
import subprocess
import sys
import time


def wait_for(predicate, seconds, interval=0.1):
    """Polls `predicate` until it holds or `seconds` have passed; returns its last answer."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(interval)
    return predicate()


def stop(process, timeout=10):
    """Ends `process` if it still runs: terminated, and killed when it has not ended within
    `timeout` seconds."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# The header line of an FDSN text reply.
FDSN_HEADER = ("#EventID|Time|Latitude|Longitude|Depth/Km|Author|Catalog|Contributor|"
               "ContributorID|MagType|Magnitude|MagAuthor|EventLocationName\n")

_SERVER = pathlib.Path(__file__).with_name("fdsn_server.py")


def start_fdsn_server(folder, log, replies, timeout=10):
    """Starts the canned FDSN service on 127.0.0.1, serving the files `replies` in turn (the
    last one repeats) and appending each request target to `log`. Returns the process and its
    port."""
    port_file = pathlib.Path(folder) / "fdsn-port"
    port_file.unlink(missing_ok=True)
    server = subprocess.Popen([sys.executable, str(_SERVER), "--port-file", str(port_file),
                               "--log", str(log)] + [str(r) for r in replies])
    if not wait_for(lambda: port_file.exists() and port_file.read_text(), timeout):
        server.kill()
        server.wait()
        raise RuntimeError("the FDSN test server did not start")
    return server, int(port_file.read_text())


def start_xvfb(timeout=10):
    """Starts an X server of its own on a free display (Xvfb picks it and writes it to a pipe).
    Returns the process and the DISPLAY value."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "1280x1024x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        ready, _, _ = select.select([pipe], [], [], timeout)
        number = pipe.readline().strip() if ready else ""
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def start_private_bus(folder, timeout=10):
    """Starts a session bus of the test's own (no service activation) with its configuration in
    `folder`. Returns the process and its address."""
    config = pathlib.Path(folder) / "bus.conf"
    config.write_text(
        '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN" '
        '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
        "<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>"
        '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
        '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n' % folder)
    bus = subprocess.Popen(["dbus-daemon", "--config-file=%s" % config, "--nofork",
                            "--print-address=1"], stdout=subprocess.PIPE, text=True)
    ready, _, _ = select.select([bus.stdout], [], [], timeout)
    address = bus.stdout.readline().strip() if ready else ""
    if not address:
        bus.kill()
        bus.wait()
        raise RuntimeError("dbus-daemon did not start")
    return bus, address
