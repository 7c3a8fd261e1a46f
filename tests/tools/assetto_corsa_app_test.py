"""Assetto Corsa's in-game app (tools/assetto_corsa/apps/python/Velmorane_exp/Velmorane_exp.py) run
as the game runs it, by this Python with the stand-in module `ac` (stand_in/ac.py), in a game
folder of the test's own, its sender a stand-in program (stand_in/sender.py). The app's file read
as the game's Python 3.3 reads it. And the archive the build made of it, when given.

    [VELMORANE_AC_ARCHIVE=BUILD/tools/Velmorane_exp.zip] python3 assetto_corsa_app_test.py
    (VELMORANE_AC_APP: the app's file to test; by default the source tree's)
"""

import importlib.machinery
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import types
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "stand_in"))
sys.path.insert(0, HERE)

import ac  # noqa: E402  (the stand-in)
import python33  # noqa: E402

SOURCE = os.path.join(HERE, "..", "..", "tools", "assetto_corsa")
APP = os.environ.get("VELMORANE_AC_APP") or os.path.join(SOURCE, "apps", "python", "Velmorane_exp", "Velmorane_exp.py")
ARCHIVE = os.environ.get("VELMORANE_AC_ARCHIVE")

NO_ADDRESS = "Adresse du simulateur absente de device.ini : relancez Configurer dans le Configurateur Velmorane"
NO_SENDER = "Programme d'envoi absent (dll64) : relancez Configurer dans le Configurateur Velmorane"
BAD_ADDRESS = "Adresse du simulateur invalide : relancez Configurer dans le Configurateur Velmorane"
NOT_STARTED = "Le programme d'envoi ne se lance pas (antivirus ?) : voir py_log.txt"


def wait_until(condition, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


def running(pid):
    # Ended but not yet waited for by its parent (Z): not running either.
    try:
        with open("/proc/{0}/stat".format(pid)) as f:
            return f.read().rsplit(") ", 1)[1][0] != "Z"
    except FileNotFoundError:
        return False


class GameFolder(unittest.TestCase):
    """A game folder holding the app as the archive puts it there, the stand-in sender in dll64."""

    def setUp(self):
        ac.reset()
        self.game = tempfile.mkdtemp(prefix="velmorane_ac_")
        self.addCleanup(shutil.rmtree, self.game, True)
        self.folder = os.path.join(self.game, "apps", "python", "Velmorane_exp")
        self.dll64 = os.path.join(self.folder, "dll64")
        os.makedirs(self.dll64)
        self.addCleanup(self.end_stand_ins)
        shutil.copy(APP, os.path.join(self.folder, "Velmorane_exp.py"))
        with open(os.path.join(HERE, "stand_in", "sender.py")) as f:
            self.put(os.path.join(self.dll64, "velmorane_exp_sender.exe"), "#!" + sys.executable + "\n" + f.read(),
                     executable=True)
        self.device("[SIMU]\r\nip_simu = 127.0.0.70\r\n")
        # The game runs apps from its own folder.
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(self.game)

    def end_stand_ins(self):
        """Whatever stand-in sender the app under test left running."""
        path = os.path.join(self.dll64, "pids")
        if os.path.exists(path):
            with open(path) as f:
                for pid in f.read().split():
                    if running(int(pid)):
                        os.kill(int(pid), signal.SIGKILL)

    def put(self, path, text, executable=False):
        with open(path, "w", newline="") as f:
            f.write(text)
        if executable:
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def device(self, text):
        path = os.path.join(self.folder, "device.ini")
        if text is None:
            os.remove(path)
        else:
            self.put(path, text)

    def load(self):
        """The app's module, loaded afresh as the game loads it."""
        loader = importlib.machinery.SourceFileLoader("Velmorane_exp", os.path.join(self.folder, "Velmorane_exp.py"))
        app = types.ModuleType(loader.name)
        app.__file__ = loader.path
        loader.exec_module(app)
        self.addCleanup(self.shut_down, app)
        return app

    @staticmethod
    def shut_down(app):
        if app.sender is not None:
            failing, ac.failing = ac.failing, False
            app.acShutdown()
            ac.failing = failing

    def status(self):
        labels = [c["text"] for c in ac.controls.values() if c["app"] is not None and c["texture"] is None]
        self.assertEqual(len(labels), 1)
        return labels[0]

    def started(self):
        """The stand-in sender's arguments and process id, once it has started."""
        path = os.path.join(self.dll64, "started")
        self.assertTrue(wait_until(lambda: os.path.exists(path)), "the sender was not started")
        with open(path) as f:
            return f.read().split("\n")

    def update_until(self, app, status):
        """Frames of 0.1 s until the status line reads `status`."""
        return wait_until(lambda: app.acUpdate(0.1) or self.status() == status)


class AppRunsTheSender(GameFolder):
    def test_the_address_of_device_ini_and_the_games_process_id_then_its_state_then_stopped(self):
        app = self.load()
        self.assertEqual(app.acMain("1.16.4"), "Velmorane expert")
        self.assertEqual(ac.apps, ["Velmorane expert"])
        logo = [c["texture"] for c in ac.controls.values() if c["texture"] is not None]
        self.assertEqual(logo, [os.path.join(self.folder, "logo_w.png")])

        *arguments, pid = self.started()
        self.assertEqual(arguments, ["127.0.0.70", str(os.getpid())])
        pid = int(pid)
        self.assertIn(self.status(), ["Lancement de l'envoi vers 127.0.0.70...", "Simulateur 127.0.0.70 : en attente du jeu"])
        self.assertTrue(self.update_until(app, "Simulateur 127.0.0.70 : en attente du jeu"), self.status())
        self.put(os.path.join(self.dll64, "publish"), "")
        self.assertTrue(self.update_until(app, "Envoi au simulateur 127.0.0.70"), self.status())

        self.assertTrue(running(pid))
        app.acShutdown()
        self.assertFalse(running(pid))
        self.assertIsNone(app.sender)
        self.assertTrue(any("sender started for 127.0.0.70" in line for line in ac.logged), ac.logged)

    def test_the_address_as_configurer_writes_it_or_as_a_user_edits_it(self):
        for text in ["[SIMU]\r\nip_simu = 127.0.0.71\r\n",  # "Configurer"
                     "\ufeff[SIMU]\nip_simu=127.0.0.71\n",  # Notepad's UTF-8, LF
                     "; set up by hand\r\n[SIMU]\r\nIP_SIMU = 127.0.0.71  \r\nip_simu = 127.0.0.71\r\n"]:
            with self.subTest(text=text):
                ac.reset()
                self.device(text)
                started = os.path.join(self.dll64, "started")
                if os.path.exists(started):
                    os.remove(started)
                app = self.load()
                app.acMain("1.16.4")
                self.assertEqual(self.started()[:1], ["127.0.0.71"])
                app.acShutdown()

    def test_a_session_started_again_ends_the_sender_it_had_started(self):
        app = self.load()
        app.acMain("1.16.4")
        first = int(self.started()[-1])
        os.remove(os.path.join(self.dll64, "started"))
        app.acMain("1.16.4")
        second = int(self.started()[-1])
        self.assertNotEqual(first, second)
        self.assertFalse(running(first))
        self.assertTrue(running(second))


class AppSaysWhatIsWrong(GameFolder):
    def check(self, status, started):
        app = self.load()
        self.assertEqual(app.acMain("1.16.4"), "Velmorane expert")
        self.assertTrue(self.update_until(app, status), self.status())
        self.assertEqual(os.path.exists(os.path.join(self.dll64, "started")), started)
        self.assertTrue(ac.logged)
        app.acUpdate(0.6)
        app.acShutdown()
        self.assertEqual(self.status(), status)
        return app

    def test_no_address(self):
        for text in [None, "", "[SIMU]\r\n", "[SIMU]\r\nip_simu = \r\n", "[DEVICE]\r\nip_simu = 127.0.0.70\r\n",
                     "ip_simu = 127.0.0.70\r\n", "[SIMU\r\n", "\xff\xfe[\x00"]:
            with self.subTest(device_ini=text):
                ac.reset()
                self.device(text)
                self.check(NO_ADDRESS, started=False)

    def test_no_sender(self):
        os.remove(os.path.join(self.dll64, "velmorane_exp_sender.exe"))
        self.check(NO_SENDER, started=False)

    def test_a_sender_that_cannot_start(self):
        sender = os.path.join(self.dll64, "velmorane_exp_sender.exe")
        os.chmod(sender, 0o644)
        self.check(NOT_STARTED, started=False)
        self.assertTrue(any(sender in line for line in ac.logged), ac.logged)

    def test_a_sender_that_refuses_the_address_or_fails(self):
        for code, status in [("2", BAD_ADDRESS),
                             ("1", "Envoi interrompu (code 1) : relancez la session, voir py_log.txt")]:
            with self.subTest(code=code):
                ac.reset()
                self.put(os.path.join(self.dll64, "behaviour"), "exit " + code)
                self.check(status, started=True)
                # Its reason, in the game's log.
                self.assertTrue(any("told to exit" in line for line in ac.logged), ac.logged)
                os.remove(os.path.join(self.dll64, "started"))

    def test_nothing_raises_into_the_game_when_the_games_calls_fail(self):
        ac.failing = True
        app = self.load()
        self.assertEqual(app.acMain("1.16.4"), "Velmorane expert")
        pid = int(self.started()[-1])  # the telemetry all the same
        app.acUpdate(0.6)
        app.acShutdown()
        self.assertFalse(running(pid))


class AppForTheGamesPython(unittest.TestCase):
    def test_the_app_is_python_3_3_with_the_games_modules(self):
        with open(APP, encoding="utf-8") as f:
            source = f.read()
        self.assertEqual(python33.problems(source), [])
        # Its texts for the game's window keep to ASCII.
        self.assertTrue(all(ord(c) < 128 for c in source), "non-ASCII text in the app")

    def test_the_check_finds_what_came_after_3_3(self):
        later = [
            "x = f'{a}'", "x: int = 1", "def f(a: int): pass", "def f() -> int: pass", "async def f(): pass",
            "if (n := 3): pass", "x = a @ b", "def f(a, /): pass", "x = [*a, *b]", "x = {**a}", "f(*a, *b)",
            "f(**a, **b)", "x = 1_000", "@a[0]\ndef f(): pass", "match x:\n    case 1: pass",
            "try:\n    pass\nexcept* E:\n    pass", "import socket", "import ctypes.wintypes",
            "from select import select", "import requests", "from . import sibling",
        ]
        for source in later:
            with self.subTest(source=source):
                self.assertNotEqual(python33.problems(source), [])

    def test_the_check_lets_python_3_3_pass(self):
        fine = [
            "def g():\n    yield from range(3)", "def f(a, *, b=1, **k): pass", "a, *b = c", "f(a, *b, c=1, **d)",
            "x = u'text' + b'bytes'.decode()", "def f():\n    x = 1\n    def g():\n        nonlocal x",
            "@functools.lru_cache(maxsize=2)\ndef f(): pass", "with a as b, c as d: pass",
            "import os, subprocess, threading, configparser, mmap, struct", "import ac, acsys",
            "from os.path import join", "x = {k: v for k, v in y}",
        ]
        for source in fine:
            with self.subTest(source=source):
                self.assertEqual(python33.problems(source), [])


@unittest.skipUnless(ARCHIVE, "no archive given (VELMORANE_AC_ARCHIVE)")
class TheArchive(unittest.TestCase):
    """tools/Velmorane_exp.zip as the build made it: what "Configurer" unpacks into the game folder."""

    def setUp(self):
        self.archive = zipfile.ZipFile(ARCHIVE)
        self.addCleanup(self.archive.close)

    def test_its_entries_relative_to_the_game_folder(self):
        app = "apps/python/Velmorane_exp/"
        self.assertEqual(self.archive.namelist(), [
            app + "Velmorane_exp.py", app + "device.ini", app + "dll/", app + "dll64/velmorane_exp_sender.exe",
            app + "logo_w.png", "content/gui/icons/Velmorane expert_OFF.PNG", "content/gui/icons/Velmorane expert_ON.PNG",
        ])
        # The source tree's files as they are; the sender is the build's.
        for name in self.archive.namelist():
            if name.endswith("/") or "/dll64/" in name:
                continue
            with open(os.path.join(SOURCE, name), "rb") as source:
                self.assertEqual(self.archive.read(name), source.read(), name)
        self.assertEqual(self.archive.read(app + "device.ini"), b"[SIMU]\r\nip_simu = \r\n")
        for name, size in [(app + "logo_w.png", (192, 48)), ("content/gui/icons/Velmorane expert_ON.PNG", (64, 64)),
                           ("content/gui/icons/Velmorane expert_OFF.PNG", (64, 64))]:
            picture = self.archive.read(name)
            self.assertEqual(picture[:8], b"\x89PNG\r\n\x1a\n", name)
            self.assertEqual(struct.unpack(">II", picture[16:24]), size, name)

    def test_its_sender_is_a_64_bit_windows_console_program_that_needs_only_windows(self):
        sender = self.archive.read("apps/python/Velmorane_exp/dll64/velmorane_exp_sender.exe")
        self.assertEqual(sender[:2], b"MZ")
        header, = struct.unpack_from("<I", sender, 0x3C)
        self.assertEqual(sender[header:header + 4], b"PE\0\0")
        self.assertEqual(struct.unpack_from("<H", sender, header + 4)[0], 0x8664)  # x86-64
        self.assertEqual(struct.unpack_from("<H", sender, header + 24 + 68)[0], 3)  # console subsystem

        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "velmorane_exp_sender.exe")
            with open(path, "wb") as f:
                f.write(sender)
            headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True, stdout=subprocess.PIPE,
                                     universal_newlines=True).stdout
        imported = [line.split(":", 1)[1].strip() for line in headers.splitlines() if "DLL Name:" in line]
        windows = {"kernel32.dll", "msvcrt.dll", "shell32.dll", "ole32.dll", "winmm.dll", "ws2_32.dll", "mswsock.dll",
                   "advapi32.dll", "user32.dll"}
        self.assertTrue(imported)
        self.assertEqual([name for name in imported if name.lower() not in windows], [])


if __name__ == "__main__":
    unittest.main()
