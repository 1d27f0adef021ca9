#!/usr/bin/python3
"""Runs a command and sends it a signal after a delay, as a user's Ctrl-C or a session's end
ends a run at whatever point it has reached.

Usage: signal_after.py SIGNAL SECONDS COMMAND...   e.g. signal_after.py TERM 0.002 quillmark x
The command starts with TERM, INT and HUP at their default actions (a background job of a script
would ignore INT), its output discarded and its standard input an open pipe that gives nothing (a
question waits for its answer). A command that ended before the delay gets no signal. One that
has not ended 60 seconds after the signal is killed. The status is the command's as a shell
gives it (128 and the signal's number when a signal ended it); 1 with a line on standard error
when it had to be killed.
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
    child = subprocess.Popen(sys.argv[3:], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, preexec_fn=defaults)
    time.sleep(float(sys.argv[2]))
    child.send_signal(number)  # nothing once the command has been waited for (so no reused id)
    try:
        status = child.wait(timeout=60)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        print("signal_after: the command did not end after", sys.argv[1], file=sys.stderr)
        return 1
    return 128 - status if status < 0 else status


sys.exit(main())
