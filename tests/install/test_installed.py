#!/usr/bin/env python3
"""The installed program, end to end. The build is installed three ways: `cmake --install` into
a prefix, the Debian package unpacked with `dpkg-deb -x`, and the package installed with
`dpkg --root` into a throw-away root. Each installed `tremoria` runs under Xvfb against a canned
FDSN service on loopback, with no voice set and messages on. Traced with strace, it must find
its own data, icon, plugin and companion programs in its own tree, list the events and alert
the new ones; the package must also pass its checks and remove cleanly."""
import os
import pathlib
import re
import signal
import subprocess
import sys
import tempfile
import unittest
from datetime import timedelta

BUILD = pathlib.Path(os.environ["TREMORIA_BUILD"])
SOURCE = pathlib.Path(os.environ["TREMORIA_SOURCE"])
ARTIFACTS = pathlib.Path(os.environ.get("TREMORIA_ARTIFACTS", tempfile.gettempdir()))

sys.path.insert(0, str(SOURCE / "tests/support"))
from e2e import (FDSN_HEADER, Event, scaled, screenshot, settings_ini,  # noqa: E402
                 start_fdsn_server, start_xvfb, stop, wait_for)

# Events of minutes and hours before the run: the program announces only recent ones.
OLD = Event(1, timedelta(hours=3), "3.1", "Visso (MC)", ("42.9", "13.1"), "8.0")
NEW = Event(2, timedelta(minutes=30), "2.3", "3 km NE Norcia (PG)")
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def run(*command, **kwargs):
    return subprocess.run([str(part) for part in command], check=True, capture_output=True,
                          text=True, **kwargs)


class InstalledTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        root = pathlib.Path(cls.tmp.name)
        prefix = root / "prefix"
        run("cmake", "--install", BUILD, "--prefix", prefix)

        # The package of this build, made as scripts/package makes it from its own build.
        packages = root / "packages"
        run("cpack", "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", packages)
        (cls.deb,) = packages.glob("tremoria_*.deb")

        unpacked = root / "unpacked"
        run("dpkg-deb", "-x", cls.deb, unpacked)

        cls.dpkg_root = root / "dpkg-root"
        for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"):
            (cls.dpkg_root / folder).mkdir(parents=True)
        (cls.dpkg_root / "var/lib/dpkg/status").touch()
        # The dependencies are this machine's, not the empty root's.
        cls.dpkg("--force-depends", "--force-not-root", "-i", cls.deb)

        cls.trees = {"cmake --install": prefix, "dpkg-deb -x": unpacked / "usr",
                     "dpkg --root": cls.dpkg_root / "usr"}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def dpkg(cls, *arguments):
        return run("dpkg", "--root", cls.dpkg_root, "--log", "/dev/null", *arguments)

    def test_package_passes_its_checks(self):
        # desktop-file-validate, appstreamcli, lintian and the icon at every size.
        result = subprocess.run([str(SOURCE / "scripts/check-package"), str(self.deb)],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_installed_program_finds_its_files_and_alerts(self):
        xvfb, display = start_xvfb()
        self.addCleanup(stop, xvfb)
        for name, tree in self.trees.items():
            with self.subTest(tree=name):
                self.check_installed_program(tree, display, name.replace(" ", "-"))

    def check_installed_program(self, tree, display, label):
        work = pathlib.Path(tempfile.mkdtemp(dir=self.tmp.name))
        (work / "r1.txt").write_text(FDSN_HEADER + OLD.line)
        (work / "r2.txt").write_text(FDSN_HEADER + NEW.line + OLD.line)
        requests = work / "requests.log"
        server, port = start_fdsn_server(work, requests,
                                         [work / "r1.txt", work / "r1.txt", work / "r2.txt"])
        self.addCleanup(stop, server)
        (work / "config/Tremoria").mkdir(parents=True)
        # No voice: the new event sounds the alarm; messages on: it reaches Textel.exe.
        (work / "config/Tremoria/Tremoria.ini").write_text(settings_ini(
            port, "Soglia=2.0\nCdow=2\nAuto=0\nAttVoc5=False\nAttVoc4=False\ngoogle=False\n"
            "AttSms=True\n"))
        (work / "runtime").mkdir(mode=0o700)
        env = {key: value for key, value in os.environ.items()
               if key not in ("ProgramFiles", "TREMORIA_PLUGINS", "QT_PLUGIN_PATH")}
        env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=str(work / "config"),
                   XDG_RUNTIME_DIR=str(work / "runtime"), TZ="Europe/Rome",
                   XDG_DATA_DIRS="%s/share:/usr/share" % tree, HOME=str(work))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if "ASAN_OPTIONS" in env:
            # LeakSanitizer cannot stop a traced process to look for leaks, and would fail it at
            # exit; the other tests look for the program's leaks untraced.
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        trace = work / "strace.log"
        program = subprocess.Popen(
            ["strace", "-f", "-qq", "-s", "300", "-e", "trace=openat,execve", "-o", str(trace),
             str(tree / "bin/tremoria")],
            env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop, program)

        def traced(pattern):
            return trace.exists() and re.search(pattern, trace.read_text(errors="replace"))

        programs = re.escape(str(tree / "lib/tremoria"))
        # The new event of the third reply reaches the messaging program of the same tree, with
        # the event's row as its text.
        textel = r'execve\("%s", \["%s", "%s' % (
            (re.escape(str(tree / "lib/OrvaneUtility/Textel.exe")),) * 2 +
            (re.escape(NEW.message()[:42]),))
        self.assertTrue(wait_for(lambda: traced(textel), 60), requests.read_text())
        # With no voice set, the alarm: the sound plugin and sisma.wav beside the program.
        self.assertTrue(wait_for(lambda: traced(r'openat\(.*"%s/sisma.wav"' % programs), 20))
        self.assertTrue(traced(r'openat\(.*"%s/plugins/tremoria-sound.so"' % programs))
        # The theme icon of the same tree, not only the copy built into the program.
        icon = r'openat\(.*"%s/share/icons/hicolor/[^"]*/apps/tremoria\.(png|svg)"' % re.escape(
            str(tree))
        self.assertTrue(traced(icon), "the installed theme icon was not read")

        # The window is the one the desktop entry names, so that panels group it under it.
        windows = run("xwininfo", "-root", "-tree", env=env).stdout
        window = re.search(r'^\s+(0x[0-9a-f]+) "Tremoria in Italia', windows, re.M).group(1)
        wm_class = run("xprop", "-id", window, "WM_CLASS", env=env).stdout
        entry = (tree / "share/applications/it.dalbren.Tremoria.desktop").read_text()
        startup_class = re.search(r"^StartupWMClass=(.*)$", entry, re.M).group(1)
        self.assertRegex(wm_class, r'WM_CLASS\(STRING\) = "[^"]*", "%s"$' % startup_class)

        shot = ARTIFACTS / ("tremoria-installed-%s.xwd" % label)
        screenshot(shot, env)
        # Ended as at log-out: SIGTERM to the monitor itself (strace only follows it), which
        # closes in order; strace then ends with the monitor's status.
        monitor = re.match(r"(\d+) ", trace.read_text())
        os.kill(int(monitor.group(1)), signal.SIGTERM)
        self.assertEqual(program.wait(timeout=scaled(20)), 0)

    def test_package_holds_its_files_and_removes_cleanly(self):
        listed = set(self.dpkg("-L", "tremoria").stdout.split())
        for size in ICON_SIZES:
            self.assertIn("/usr/share/icons/hicolor/%dx%d/apps/tremoria.png" % (size, size),
                          listed)
        for path in ("/usr/bin/tremoria", "/usr/lib/tremoria/tremoria",
                     "/usr/lib/tremoria/sisma.wav", "/usr/lib/tremoria/plugins/tremoria-sound.so",
                     "/usr/lib/OrvaneUtility/Parlon5.exe", "/usr/lib/OrvaneUtility/Textel.exe",
                     "/usr/share/applications/it.dalbren.Tremoria.desktop",
                     "/usr/share/metainfo/it.dalbren.Tremoria.metainfo.xml",
                     "/usr/share/doc/tremoria/copyright", "/usr/share/man/man1/tremoria.1.gz"):
            self.assertIn(path, listed)
        # What the program starts or reads besides its libraries: the voice, the desktop's
        # opener, the map library, the browser's helper and the fonts of the window's layout.
        depends = self.dpkg("-s", "tremoria").stdout
        for package in ("espeak-ng", "xdg-utils", "libjs-leaflet", "libqt6webenginecore6-bin",
                        "fonts-liberation2", "libqt6widgets6"):
            self.assertRegex(depends, r"(?m)^Depends: (.*, )?%s\b" % re.escape(package))

        self.dpkg("--purge", "tremoria")
        left = [str(path.relative_to(self.dpkg_root)) for path in self.dpkg_root.rglob("*")
                if not path.is_relative_to(self.dpkg_root / "var")]
        self.assertEqual(left, [])
        # Installed again for the other tests, whatever their order.
        self.dpkg("--force-depends", "--force-not-root", "-i", self.deb)


if __name__ == "__main__":
    unittest.main()
