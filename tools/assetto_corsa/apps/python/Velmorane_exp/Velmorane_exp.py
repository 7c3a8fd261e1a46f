# Velmorane expert: Assetto Corsa's telemetry to the Velmorane motion simulator.
#
# The game runs this app with its own Python 3.3, which has no sockets. So the app starts the
# sender dll64/velmorane_exp_sender.exe, with no window, giving it the simulator address from
# device.ini (written by "Configurer" of the Configurateur Velmorane) and the game's process id.
# The sender reads the game's physics page and sends it to the simulator; it ends with the game,
# and acShutdown ends it with the session. The app's window shows one line: what the sender does,
# or what is wrong and what to do.
#
# Python 3.3 syntax and the game's own modules only. Nothing here may raise into the game:
# problems go to the game's log (ac.log, py_log.txt) and to the status line, whose texts keep to
# ASCII, which every font of the game draws.

import configparser
import os
import threading

import ac

try:
    import subprocess
except Exception as error:  # the sender cannot be started; the window says so
    subprocess = None
    _subprocess_error = error

APP_NAME = "Velmorane expert"
LOG_PREFIX = "Velmorane_exp: "

# The folder of this file: the game runs apps from its own folder, "apps/python/Velmorane_exp".
try:
    APP_DIR = os.path.dirname(os.path.abspath(__file__))
except NameError:
    APP_DIR = os.path.abspath(os.path.join("apps", "python", "Velmorane_exp"))
DEVICE_INI = os.path.join(APP_DIR, "device.ini")
SENDER = os.path.join(APP_DIR, "dll64", "velmorane_exp_sender.exe")
LOGO = os.path.join(APP_DIR, "logo_w.png")

# Windows' process creation flag for a console program that gets no console window.
CREATE_NO_WINDOW = 0x08000000
# How often the status line follows the sender, in seconds.
REFRESH = 0.5

RECONFIGURE = " : relancez Configurer dans le Configurateur Velmorane"
NO_ADDRESS = "Adresse du simulateur absente de device.ini" + RECONFIGURE
NO_SENDER = "Programme d'envoi absent (dll64)" + RECONFIGURE
BAD_ADDRESS = "Adresse du simulateur invalide" + RECONFIGURE
NOT_STARTED = "Le programme d'envoi ne se lance pas (antivirus ?) : voir py_log.txt"
STARTING = "Lancement de l'envoi vers {0}..."
WAITING = "Simulateur {0} : en attente du jeu"
SENDING = "Envoi au simulateur {0}"
ENDED = "Envoi interrompu (code {0}) : relancez la session, voir py_log.txt"


def log(text):
    try:
        ac.log(LOG_PREFIX + text)
    except Exception:
        pass


class Sender(object):
    """The running sender: its process, and what it last said on its standard error."""

    def __init__(self, address):
        options = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.PIPE,
                   "cwd": APP_DIR}
        if os.name == "nt":
            options["creationflags"] = CREATE_NO_WINDOW
        self.address = address
        self.process = subprocess.Popen([SENDER, address, str(os.getpid())], **options)
        self.lamp = ""  # "yellow" while the game publishes nothing, "green" while sending
        self.said = []  # its other lines: the reasons of problems
        self.ended = False
        reader = threading.Thread(target=self._read, name="Velmorane_exp sender")
        reader.daemon = True
        reader.start()

    def _read(self):
        # Until the sender ends: its standard error never fills up, so it never waits for us.
        try:
            for raw in iter(self.process.stderr.readline, b""):
                line = raw.decode("utf-8", "replace").strip()
                if line.startswith("lamp: "):
                    self.lamp = line[len("lamp: "):]
                elif line:
                    self.said = (self.said + [line])[-5:]
        except Exception:
            pass

    def status(self):
        code = self.process.poll()
        if code is not None:
            if not self.ended:
                self.ended = True
                log("the sender ended with exit code {0}: {1}".format(code, " / ".join(self.said)))
            return BAD_ADDRESS if code == 2 else ENDED.format(code)
        if self.lamp == "green":
            return SENDING.format(self.address)
        if self.lamp == "yellow":
            return WAITING.format(self.address)
        return STARTING.format(self.address)

    def stop(self):
        try:
            if self.process.poll() is None:
                self.process.terminate()
                self.process.wait(2)
        except Exception as error:
            log("stopping the sender: {0!r}".format(error))
        try:
            self.process.stderr.close()
        except Exception:
            pass


app = None
status_label = None
sender = None
problem = ""  # the status line when no sender runs
since_refresh = 0.0


def show(text):
    try:
        if status_label is not None:
            ac.setText(status_label, text)
    except Exception:
        pass


def simulator_address():
    """The address of device.ini's [SIMU] ip_simu; empty when there is none."""
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    with open(DEVICE_INI, encoding="utf-8-sig", errors="replace") as device:
        parser.read_file(device)
    return parser.get("SIMU", "ip_simu", fallback="").strip()


def make_window():
    global app, status_label
    try:
        app = ac.newApp(APP_NAME)
        ac.setSize(app, 420, 84)
        logo = ac.addLabel(app, "")
        ac.setPosition(logo, 10, 30)
        ac.setSize(logo, 96, 24)
        ac.setBackgroundTexture(logo, LOGO)
        status_label = ac.addLabel(app, "")
        ac.setPosition(status_label, 10, 58)
    except Exception as error:
        log("making the window: {0!r}".format(error))


def start_sender():
    """Starts the sender, or says why it cannot start."""
    global sender, problem
    try:
        address = simulator_address()
    except Exception as error:
        log("reading {0}: {1!r}".format(DEVICE_INI, error))
        address = ""
    if not address:
        problem = NO_ADDRESS
    elif subprocess is None:
        log("the module subprocess is missing: {0!r}".format(_subprocess_error))
        problem = NOT_STARTED
    elif not os.path.isfile(SENDER):
        log("no sender at " + SENDER)
        problem = NO_SENDER
    else:
        try:
            sender = Sender(address)
            log("sender started for {0} (game process {1})".format(address, os.getpid()))
            return
        except Exception as error:
            log("starting {0}: {1!r}".format(SENDER, error))
            problem = NOT_STARTED
    log(problem)


def stop_sender():
    global sender
    if sender is not None:
        sender.stop()
        sender = None


def refresh():
    show(sender.status() if sender is not None else problem)


def acMain(ac_version):
    try:
        stop_sender()  # a session started again
        make_window()
        start_sender()
        refresh()
    except Exception as error:
        log("acMain: {0!r}".format(error))
    return APP_NAME


def acUpdate(deltaT):
    global since_refresh
    try:
        since_refresh += deltaT
        if since_refresh >= REFRESH:
            since_refresh = 0.0
            refresh()
    except Exception as error:
        log("acUpdate: {0!r}".format(error))


def acShutdown():
    try:
        stop_sender()
    except Exception as error:
        log("acShutdown: {0!r}".format(error))
