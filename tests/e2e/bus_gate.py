#!/usr/bin/python3
"""A gate between a program and the session bus, for tests/e2e/eds_test.sh: it passes the
program's connections on to the bus unchanged, but a method call named MEMBER ("-": none) as MODE
says:

  stop         (the default) it stops (SIGSTOP) the process that the call is addressed to before
               it passes the call on, so that the process gets the call only once the test
               continues it. The stopped process's id is written to PIDFILE. When the program
               ends before that call was answered, the gate keeps its connection to the bus open
               until the answer comes: the process then answers a client that is still there, as
               it would have had the program waited (what the process does with the call of a
               client that has gone is a race of its own).
  lose-answer  it passes the call on, and once the answer comes gives the program D-Bus's NoReply
               error in its place: the call was carried out, its answer lost.
  lose-call    it answers the call with D-Bus's NoReply error at once and passes nothing on: the
               call was never carried out.

  bus_gate.py SOCKET MEMBER PIDFILE [MODE]

The bus is DBUS_SESSION_BUS_ADDRESS (unix:path= or unix:abstract=); the program connects to
unix:path=SOCKET. Prints "ready" once it listens, then runs until it is killed. The program must
not pass file descriptors: the gate answers its NEGOTIATE_UNIX_FD with ERROR, as a bus that
cannot pass them would.
"""
import os
import signal
import socket
import struct
import sys
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

METHOD_CALL, METHOD_RETURN, ERROR = 1, 2, 3
REPLY_SERIAL_FIELD, MEMBER_FIELD, DESTINATION_FIELD, SENDER_FIELD = 5, 3, 6, 7
FIXED_HEADER = 16
LOST_SERIAL = 0x7FFF0000  # the serial of the gate's own answers, far above the bus's


def bus_socket_address():
    address = os.environ["DBUS_SESSION_BUS_ADDRESS"].split(";")[0]
    transport, _, parameters = address.partition(":")
    if transport == "unix":
        for parameter in parameters.split(","):
            key, _, value = parameter.partition("=")
            if key == "path":
                return value
            if key == "abstract":
                return "\0" + value
    sys.exit("bus_gate: not a unix socket address: " + address)


def byte_order(message):
    return "<" if message[:1] == b"l" else ">"


def serial(message):
    return struct.unpack_from(byte_order(message) + "I", message, 8)[0]


def header_field(message, code):
    """The value of a header field (a string or a number) of a whole message, or None."""
    order = byte_order(message)
    (length,) = struct.unpack_from(order + "I", message, 12)
    position, end = FIXED_HEADER, FIXED_HEADER + length
    while position < end:
        position = (position + 7) & ~7
        field, signature_length = message[position], message[position + 1]
        signature = message[position + 2:position + 2 + signature_length]
        position += 3 + signature_length
        if signature in (b"s", b"o"):
            position = (position + 3) & ~3
            (size,) = struct.unpack_from(order + "I", message, position)
            value = message[position + 4:position + 4 + size].decode()
            position += 5 + size
        elif signature == b"g":
            size = message[position]
            value = message[position + 1:position + 1 + size].decode()
            position += 2 + size
        elif signature == b"u":
            position = (position + 3) & ~3
            (value,) = struct.unpack_from(order + "I", message, position)
            position += 4
        else:
            return None
        if field == code:
            return value
    return None


def message_length(buffer):
    """The length of the message at the start of buffer, or None while its header is incomplete."""
    if len(buffer) < FIXED_HEADER:
        return None
    order = byte_order(buffer)
    body, _, fields = struct.unpack_from(order + "III", buffer, 4)
    return ((FIXED_HEADER + fields + 7) & ~7) + body


def no_reply(reply_serial, sender, destination):
    """D-Bus's NoReply error as the answer to the call reply_serial, from sender to destination."""
    error = Gio.DBusMessage.new()
    error.set_message_type(Gio.DBusMessageType.ERROR)
    error.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
    error.set_serial(LOST_SERIAL)
    error.set_reply_serial(reply_serial)
    error.set_error_name("org.freedesktop.DBus.Error.NoReply")
    if sender:
        error.set_sender(sender)
    if destination:
        error.set_destination(destination)
    error.set_body(GLib.Variant("(s)", ("the answer was lost on its way",)))
    return bytes(error.to_blob(Gio.DBusCapabilityFlags.NONE))


def process_of(name):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), None, 0, 10000, None)
    return reply.unpack()[0]


def receive(connection):
    """What the socket gives next; nothing once it is closed, by either end."""
    try:
        return connection.recv(65536)
    except OSError:
        return b""


def messages(read):
    """The whole messages that read() gives, until it gives nothing."""
    buffer = b""
    while data := read():
        buffer += data
        while (length := message_length(buffer)) is not None and len(buffer) >= length:
            message, buffer = buffer[:length], buffer[length:]
            yield message


class Connection:
    """One connection of the program's, and the call of it that the gate stopped for."""

    def __init__(self, program, member, pid_file, mode):
        self.program, self.member, self.pid_file, self.mode = program, member, pid_file, mode
        self.bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.bus.connect(bus_socket_address())
        self.lock = threading.Lock()
        self.unanswered = None  # the serial of the gated call while its answer has not come
        self.program_gone = False

    def program_authentication(self):
        """Passes the program's authentication lines on, up to its BEGIN; returns what follows."""
        buffer = b""
        while data := receive(self.program):
            buffer += data
            while b"\r\n" in buffer:
                line, buffer = buffer.split(b"\r\n", 1)
                if line == b"NEGOTIATE_UNIX_FD":
                    self.program.sendall(b"ERROR\r\n")
                    continue
                self.bus.sendall(line + b"\r\n")
                if line == b"BEGIN":
                    return buffer
        return None

    def program_to_bus(self):
        rest = self.program_authentication()
        if rest is not None:
            pending = [rest] if rest else []
            read = lambda: pending.pop() if pending else receive(self.program)  # noqa: E731
            for message in messages(read):
                if message[1] == METHOD_CALL and header_field(message, MEMBER_FIELD) == self.member:
                    if self.mode == "lose-call":
                        with self.lock:
                            self.program.sendall(no_reply(serial(message), header_field(message, DESTINATION_FIELD),
                                                          None))
                        continue
                    if self.mode == "stop":
                        pid = process_of(header_field(message, DESTINATION_FIELD))
                        os.kill(pid, signal.SIGSTOP)
                        with open(self.pid_file, "w") as file:
                            file.write(f"{pid}\n")
                    with self.lock:
                        self.unanswered = serial(message)
                self.bus.sendall(message)
        self.program_ended()

    def program_ended(self):
        """The program is gone: the bus connection ends too, once the gated call is answered."""
        with self.lock:
            if not self.program_gone and self.unanswered is None:
                self.bus.shutdown(socket.SHUT_RDWR)
            self.program_gone = True

    def bus_authentication(self):
        """Passes the bus's authentication lines on, up to its OK; returns what follows them."""
        buffer = b""
        while data := receive(self.bus):
            buffer += data
            while b"\r\n" in buffer:
                line, buffer = buffer.split(b"\r\n", 1)
                self.program.sendall(line + b"\r\n")
                if line.startswith(b"OK "):
                    return buffer
        return None

    def bus_to_program(self):
        rest = self.bus_authentication()
        pending = [rest] if rest else []
        read = lambda: pending.pop() if pending else receive(self.bus)  # noqa: E731
        for message in messages(read) if rest is not None else ():
            with self.lock:
                if message[1] in (METHOD_RETURN, ERROR) and \
                        header_field(message, REPLY_SERIAL_FIELD) == self.unanswered:
                    self.unanswered = None
                    if self.program_gone:
                        self.bus.shutdown(socket.SHUT_RDWR)
                        break
                    if self.mode == "lose-answer":
                        message = no_reply(header_field(message, REPLY_SERIAL_FIELD),
                                           header_field(message, SENDER_FIELD),
                                           header_field(message, DESTINATION_FIELD))
                if self.program_gone:
                    continue
            try:
                with self.lock:
                    self.program.sendall(message)
            except OSError:
                self.program_ended()
        try:
            self.program.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main(path, member, pid_file, mode="stop"):
    if mode not in ("stop", "lose-answer", "lose-call"):
        sys.exit(__doc__)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen()
    print("ready", flush=True)
    while True:
        program, _ = listener.accept()
        connection = Connection(program, member, pid_file, mode)
        threading.Thread(target=connection.program_to_bus, daemon=True).start()
        threading.Thread(target=connection.bus_to_program, daemon=True).start()


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    main(*sys.argv[1:])
