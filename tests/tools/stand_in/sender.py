"""A stand-in velmorane_exp_sender.exe, run as a program: it records its arguments and its process
id in the file "started" beside it, then does what the file "behaviour" beside it says:
  run       "lamp: yellow" on standard error, "lamp: green" once the file "publish" exists, until
            ended (the default)
  exit N    a line on standard error, then exit code N
"""

import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))


def beside(name):
    return os.path.join(here, name)


with open(beside("started.part"), "w") as record:
    record.write("\n".join(sys.argv[1:] + [str(os.getpid())]))
os.replace(beside("started.part"), beside("started"))

behaviour = "run"
if os.path.exists(beside("behaviour")):
    with open(beside("behaviour")) as f:
        behaviour = f.read().strip()

if behaviour.startswith("exit "):
    sys.stderr.write("velmorane_exp_sender: told to exit\n")
    sys.exit(int(behaviour.split()[1]))

sys.stderr.write("lamp: yellow\n")
sys.stderr.flush()
while not os.path.exists(beside("publish")):
    time.sleep(0.02)
sys.stderr.write("lamp: green\n")
sys.stderr.flush()
while True:
    time.sleep(1)
