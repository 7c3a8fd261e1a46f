"""The game's module `ac`, as far as the app uses it: its calls recorded, its controls' texts kept.
With `failing` set, every call raises, as the game's do on bad arguments."""

apps = []  # the names given to newApp
controls = {}  # id -> {"app": id of its window, "text": str, "texture": path or None}
logged = []  # the lines given to log, in order
failing = False


def reset():
    global failing
    del apps[:]
    controls.clear()
    del logged[:]
    failing = False


def _call(name):
    if failing:
        raise RuntimeError("ac." + name + " failed")


def newApp(name):
    _call("newApp")
    apps.append(name)
    identifier = len(controls) + 1
    controls[identifier] = {"app": None, "text": name, "texture": None}
    return identifier


def addLabel(app, text):
    _call("addLabel")
    identifier = len(controls) + 1
    controls[identifier] = {"app": app, "text": text, "texture": None}
    return identifier


def setText(control, text):
    _call("setText")
    controls[control]["text"] = text
    return 1


def setBackgroundTexture(control, path):
    _call("setBackgroundTexture")
    controls[control]["texture"] = path
    return 1


def setSize(control, width, height):
    _call("setSize")
    return 1


def setPosition(control, x, y):
    _call("setPosition")
    return 1


def log(text):
    _call("log")
    logged.append(text)
    return 1


def console(text):
    _call("console")
    return 1
