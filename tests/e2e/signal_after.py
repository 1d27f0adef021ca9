#!/usr/bin/python3
"""Runs a command and sends it a signal after a delay, as a user's Ctrl-C or a session's end
ends a run at whatever point it has reached.

Usage: signal_after.py SIGNAL SECONDS COMMAND...   e.g. signal_after.py TERM 0.002 quillmark x
The command starts with TERM, INT and HUP at their default actions (a background job of a script
would ignore INT), its output discarded. A command that ended before the delay gets no signal.
Prints nothing; the status is 0 whatever the command's.
"""
import signal
import subprocess
import sys
import time


def defaults():
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


def main():
    number = signal.Signals["SIG" + sys.argv[1]]
    child = subprocess.Popen(sys.argv[3:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=defaults)
    time.sleep(float(sys.argv[2]))
    child.send_signal(number)  # nothing once the command has been waited for (so no reused id)
    child.wait()


main()
