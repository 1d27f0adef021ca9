#!/usr/bin/python3
"""Runs a command with its standard output on a pseudo-terminal, as a user's terminal is.

Usage: on_terminal.py [--with-errors] SECONDS COMMAND [ARG...]
Standard input and standard error stay this script's (a pipe or a file, so the command's messages
and questions take their terminal form only where they would anyway); with --with-errors standard
error is the terminal too, as in a user's terminal, and what both wrote is printed in the order
the terminal received it. What the command wrote on
the terminal is printed on this script's standard output, its line ends as written ("\\r\\n", the
terminal's, becomes "\\n"). The command is killed after SECONDS; the exit status is the
command's, or 124 when it was killed.
"""
import os
import pty
import select
import subprocess
import sys
import time


def main():
    arguments = sys.argv[1:]
    with_errors = arguments[:1] == ["--with-errors"]
    if with_errors:
        arguments = arguments[1:]
    seconds, command = float(arguments[0]), arguments[1:]
    master, slave = pty.openpty()
    child = subprocess.Popen(command, stdout=slave, stderr=slave if with_errors else None, close_fds=True)
    os.close(slave)
    output = b""
    deadline = time.monotonic() + seconds
    status = 124
    while time.monotonic() < deadline:
        if not select.select([master], [], [], max(deadline - time.monotonic(), 0))[0]:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: the command and everything it started closed the terminal
            chunk = b""
        if not chunk:
            try:
                status = child.wait(timeout=max(deadline - time.monotonic(), 0.1))
            except subprocess.TimeoutExpired:
                pass
            break
        output += chunk
    if child.poll() is None:
        child.kill()
        child.wait()
    os.close(master)
    sys.stdout.buffer.write(output.replace(b"\r\n", b"\n"))
    sys.exit(status)


main()
