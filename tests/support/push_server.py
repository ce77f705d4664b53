#!/usr/bin/env python3
"""A WebSocket push service on 127.0.0.1 for the end-to-end and soak runs, standard library only.

The server side of the WebSocket protocol (RFC 6455) written out: the HTTP upgrade with its
Sec-WebSocket-Accept, unmasked frames from the server, masked frames from the clients (text,
binary, fragments, close, ping, pong), each ping answered with a pong carrying its payload.
Several clients at once, each read by a thread of its own.

As a module: `PushServer` (start/stop, push to every client, drop every connection, refuse new
ones, stop answering pings, a log of connects and disconnects) and `emsc_frame`, which builds a
frame in the shape the push service sends.

As a program, for a person looking at the real window:

    push_server.py --port-file F [--control-port-file G]

writes the WebSocket port to F and serves, on 127.0.0.1 at the port written to G, a small HTTP
control endpoint: POST /push (the body is sent as a text frame; ?binary=1 as a binary one),
POST /drop, POST /refuse?on=1|0[&count=N], POST /silent?on=1|0, GET /status (JSON). It runs until
it is ended.
"""
import argparse
import base64
import hashlib
import http.server
import json
import os
import pathlib
import socket
import struct
import sys
import threading
import time
import urllib.parse
from datetime import datetime, timezone

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from e2e import scaled  # noqa: E402

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

CONTINUATION, TEXT, BINARY, CLOSE, PING, PONG = 0x0, 0x1, 0x2, 0x8, 0x9, 0xA

# Close codes this server sends.
NORMAL_CLOSURE = 1000
PROTOCOL_ERROR = 1002
INVALID_DATA = 1007
TOO_BIG = 1009

# The longest upgrade request read, and the longest message taken from a client: a client of
# the monitor sends nothing but pings, so anything near these is an error.
MAX_REQUEST_BYTES = 16 * 1024
MAX_CLIENT_MESSAGE_BYTES = 1 << 20
# Seconds a send may wait for a client that does not read before its connection is given up.
SEND_TIMEOUT = 10


def accept_key(key):
    """The Sec-WebSocket-Accept answering the Sec-WebSocket-Key `key` (text)."""
    return base64.b64encode(hashlib.sha1((key + GUID).encode("ascii")).digest()).decode("ascii")


def frame_bytes(opcode, payload, fin=True, mask=None):
    """One frame: `payload` (bytes) with `opcode`, its length in the shortest form, masked with
    the four bytes `mask` when given (as a client sends), unmasked otherwise (as a server does)."""
    head = bytes([(0x80 if fin else 0) | opcode])
    bit = 0x80 if mask else 0
    n = len(payload)
    if n < 126:
        head += bytes([bit | n])
    elif n < 1 << 16:
        head += bytes([bit | 126]) + struct.pack("!H", n)
    else:
        head += bytes([bit | 127]) + struct.pack("!Q", n)
    if mask:
        head += mask
        payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
    return head + payload


class ProtocolError(Exception):
    def __init__(self, code, reason):
        super().__init__(reason)
        self.code = code


def _read_exactly(sock, count):
    """`count` bytes from `sock`; None when the peer closed before."""
    chunks = []
    while count:
        chunk = sock.recv(min(count, 1 << 16))
        if not chunk:
            return None
        chunks.append(chunk)
        count -= len(chunk)
    return b"".join(chunks)


def read_frame(sock, masked=True, limit=MAX_CLIENT_MESSAGE_BYTES):
    """One frame from `sock` as (fin, opcode, payload), the payload unmasked; None when the peer
    closed. A frame of a client must be masked (`masked`), a server's must not; a frame against
    the protocol raises ProtocolError with the close code it deserves."""
    head = _read_exactly(sock, 2)
    if head is None:
        return None
    fin, opcode = bool(head[0] & 0x80), head[0] & 0x0F
    if head[0] & 0x70:
        raise ProtocolError(PROTOCOL_ERROR, "reserved bits set")
    if bool(head[1] & 0x80) != masked:
        raise ProtocolError(PROTOCOL_ERROR, "masked frame from a server" if not masked
                            else "unmasked frame from a client")
    length = head[1] & 0x7F
    if length == 126:
        extended = _read_exactly(sock, 2)
        length = None if extended is None else struct.unpack("!H", extended)[0]
    elif length == 127:
        extended = _read_exactly(sock, 8)
        length = None if extended is None else struct.unpack("!Q", extended)[0]
    if length is None:
        return None
    if opcode >= CLOSE and (length > 125 or not fin):
        raise ProtocolError(PROTOCOL_ERROR, "control frame fragmented or over 125 bytes")
    if length > limit:
        raise ProtocolError(TOO_BIG, "frame of %d bytes" % length)
    mask = _read_exactly(sock, 4) if masked else b""
    payload = _read_exactly(sock, length)
    if mask is None or payload is None:
        return None
    if masked:
        payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
    return fin, opcode, payload


def _close_payload(code, reason=""):
    return struct.pack("!H", code) + reason.encode("utf-8")[:123]


class _Connection:
    """One client, read by a thread of its own; sends are serialised by a lock."""

    def __init__(self, server, sock, peer):
        self.server = server
        self.sock = sock
        self.peer = "%s:%d" % peer
        self.send_lock = threading.Lock()
        self.closed = False
        self.thread = threading.Thread(target=self._run, name="push " + self.peer, daemon=True)

    def send(self, opcode, payload):
        """Sends one frame; False when the connection is gone (and it is then closed)."""
        with self.send_lock:
            if self.closed:
                return False
            try:
                self.sock.sendall(frame_bytes(opcode, payload))
                return True
            except OSError:
                pass
        self.close()
        return False

    def close(self, abrupt=False):
        """Ends the connection without a close frame; `abrupt` resets it (RST) instead of
        closing it in order (FIN)."""
        with self.send_lock:
            if self.closed:
                return
            self.closed = True
            try:
                if abrupt:
                    # A zero linger makes close() send a reset; shutting the reading side
                    # wakes this connection's thread, blocked in recv(), and sends nothing.
                    self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                         struct.pack("ii", 1, 0))
                    self.sock.shutdown(socket.SHUT_RD)
                else:
                    self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()
        self.server._gone(self)

    def _run(self):
        try:
            if self._handshake():
                self._read()
        except ProtocolError as error:
            self.server._note("protocol error", self.peer, str(error))
            self.send(CLOSE, _close_payload(error.code, str(error)))
        except OSError:
            pass
        self.close()

    def _handshake(self):
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = self.sock.recv(4096)
            if not chunk or len(request) + len(chunk) > MAX_REQUEST_BYTES:
                return False
            request += chunk
        lines = request.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        key = headers.get("sec-websocket-key", "")
        upgrade = (lines[0].startswith("GET ") and "websocket" in headers.get("upgrade", "").lower()
                   and "upgrade" in headers.get("connection", "").lower() and key)
        if not upgrade or self.server._refuses():
            status = "503 Service Unavailable" if upgrade else "400 Bad Request"
            self.server._note("refused", self.peer, status)
            self.sock.sendall(("HTTP/1.1 %s\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                               % status).encode("ascii"))
            return False
        # Counted before it is answered, so that a client holding its answer is always among
        # the connections; a push waits for the lock and follows the answer.
        with self.send_lock:
            self.server._opened(self, lines[0].split(" ")[1] if " " in lines[0] else "")
            self.sock.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Accept: %s\r\n\r\n"
                               % accept_key(key)).encode("ascii"))
        return True

    def _read(self):
        kind, parts, size = None, [], 0  # the message being read, from its fragments
        while True:
            frame = read_frame(self.sock)
            if frame is None:
                return
            fin, opcode, payload = frame
            if opcode == PING:
                self.server._count("pings")
                if not self.server.silent:
                    self.send(PONG, payload)
            elif opcode == PONG:
                self.server._count("pongs")
            elif opcode == CLOSE:
                code = struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else None
                self.server._note("close frame", self.peer, code)
                self.send(CLOSE, payload[:2])
                return
            elif opcode in (TEXT, BINARY, CONTINUATION):
                if (opcode == CONTINUATION) != (kind is not None):
                    raise ProtocolError(PROTOCOL_ERROR, "fragment out of order")
                kind = kind or opcode
                parts.append(payload)
                size += len(payload)
                if size > MAX_CLIENT_MESSAGE_BYTES:
                    raise ProtocolError(TOO_BIG, "message of over %d bytes" % size)
                if fin:
                    message = b"".join(parts)
                    if kind == TEXT:
                        try:
                            message.decode("utf-8")
                        except UnicodeDecodeError:
                            raise ProtocolError(INVALID_DATA, "text not UTF-8") from None
                    self.server._received_message(self, "text" if kind == TEXT else "binary",
                                                  message)
                    kind, parts, size = None, [], 0
            else:
                raise ProtocolError(PROTOCOL_ERROR, "opcode %d" % opcode)


class PushServer:
    """The push service: start() listens on 127.0.0.1 (port 0: any free one), stop() ends every
    connection and the listener. Thread-safe; the state is read through the properties."""

    def __init__(self, host="127.0.0.1", port=0):
        if not host.startswith("127.") and host != "::1":
            raise ValueError("the push test server listens on loopback only, not %s" % host)
        self.host = host
        self.requested_port = port
        self.refusing = False
        self.silent = False
        self._refusals_left = None
        self._lock = threading.Condition()
        self._connections = []
        self._log = []
        self._received = []
        self._counts = {"pings": 0, "pongs": 0}
        self._listener = None
        self._thread = None
        self._threads = []  # the connections whose thread may still run

    # -- life -------------------------------------------------------------------------------

    def start(self):
        """Listens and accepts in a thread of its own; returns self."""
        family = socket.AF_INET6 if ":" in self.host else socket.AF_INET
        self._listener = socket.socket(family, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind((self.host, self.requested_port))
        self._listener.listen(16)
        self._thread = threading.Thread(target=self._accept, name="push accept", daemon=True)
        self._thread.start()
        return self

    def stop(self):
        """Ends every connection (without a close frame) and stops listening."""
        if self._listener is None:
            return
        try:
            # Wakes the thread blocked in accept().
            self._listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._listener.close()
        self._thread.join(timeout=scaled(10))
        self._listener = None
        self.drop()
        with self._lock:
            threads = [c.thread for c in self._threads]
        for thread in threads:
            thread.join(timeout=scaled(10))

    def __enter__(self):
        return self.start()

    def __exit__(self, *unused):
        self.stop()

    @property
    def port(self):
        return self._listener.getsockname()[1]

    @property
    def url(self):
        host = "[%s]" % self.host if ":" in self.host else self.host
        return "ws://%s:%d/" % (host, self.port)

    # -- what the service does --------------------------------------------------------------

    def push(self, text):
        """Sends `text` (str, or bytes of UTF-8 taken as they are) as one text frame to every
        client; returns how many it reached."""
        return self._broadcast(TEXT, text.encode("utf-8") if isinstance(text, str) else text)

    def push_binary(self, data):
        """Sends `data` (bytes) as one binary frame to every client; returns how many it
        reached."""
        return self._broadcast(BINARY, bytes(data))

    def drop(self, reset=False):
        """Closes every connection at once, without a close frame, as a network or a server
        that fails does; `reset` sends a TCP reset instead of an orderly end. Returns how many
        were closed."""
        with self._lock:
            connections = list(self._connections)
        for connection in connections:
            connection.close(abrupt=reset)
        return len(connections)

    def refuse(self, on=True, count=None):
        """While on, each new connection's upgrade is answered with HTTP 503; with `count`, only
        the next `count` upgrades are, and then the server accepts again."""
        with self._lock:
            self.refusing = bool(on) and count != 0
            self._refusals_left = count if self.refusing else None

    def set_silent(self, on=True):
        """While on, pings are read and counted but not answered."""
        self.silent = bool(on)

    # -- what it saw ------------------------------------------------------------------------

    @property
    def connections(self):
        """How many clients are connected now."""
        with self._lock:
            return len(self._connections)

    @property
    def connects(self):
        """How many upgrades were accepted since start()."""
        return sum(1 for entry in self.log if entry["what"] == "connect")

    @property
    def log(self):
        """What happened, in order: dicts with "what" ("connect", "disconnect", "refused",
        "close frame", "protocol error"), "peer", "detail" and "at" (time.monotonic())."""
        with self._lock:
            return list(self._log)

    @property
    def received(self):
        """The messages clients sent, in order: (peer, "text" | "binary", bytes)."""
        with self._lock:
            return list(self._received)

    @property
    def pings(self):
        with self._lock:
            return self._counts["pings"]

    def status(self):
        """The state as a dict that JSON can hold."""
        with self._lock:
            return {"port": self.port, "url": self.url, "connections": len(self._connections),
                    "connects": sum(1 for e in self._log if e["what"] == "connect"),
                    "disconnects": sum(1 for e in self._log if e["what"] == "disconnect"),
                    "refusing": self.refusing, "silent": self.silent,
                    "pings": self._counts["pings"], "received": len(self._received),
                    "log": list(self._log)[-50:]}

    def wait_for_client(self, timeout=10, connects=None):
        """Waits until a client is connected, or, with `connects`, until that many upgrades
        were accepted since start(); at most `timeout` seconds (scaled). Returns whether it
        happened."""
        if connects is None:
            return self.wait_for(lambda server: server.connections > 0, timeout)
        return self.wait_for(lambda server: server.connects >= connects, timeout)

    def wait_for(self, predicate, timeout=10):
        """Waits until `predicate(self)` holds, at most `timeout` seconds (scaled): woken by
        every change the server sees, and a few times a second for a predicate that looks
        elsewhere too. Returns its last answer."""
        deadline = time.monotonic() + scaled(timeout)
        with self._lock:
            while not predicate(self):
                left = deadline - time.monotonic()
                if left <= 0:
                    return predicate(self)
                self._lock.wait(min(left, 0.2))
        return True

    # -- inside -----------------------------------------------------------------------------

    def _accept(self):
        while True:
            try:
                sock, peer = self._listener.accept()
            except OSError:
                return
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDTIMEO,
                            struct.pack("ll", SEND_TIMEOUT, 0))
            connection = _Connection(self, sock, peer[:2])
            with self._lock:
                self._threads = [c for c in self._threads if c.thread.is_alive()] + [connection]
            connection.thread.start()

    def _broadcast(self, opcode, payload):
        with self._lock:
            connections = list(self._connections)
        return sum(1 for connection in connections if connection.send(opcode, payload))

    def _note(self, what, peer, detail=None):
        with self._lock:
            self._log.append({"what": what, "peer": peer, "detail": detail,
                              "at": time.monotonic()})
            self._lock.notify_all()

    def _opened(self, connection, target):
        with self._lock:
            self._connections.append(connection)
        self._note("connect", connection.peer, target)

    def _gone(self, connection):
        with self._lock:
            if connection not in self._connections:
                return
            self._connections.remove(connection)
        self._note("disconnect", connection.peer)

    def _refuses(self):
        """Whether this upgrade is refused, counting it against refuse()'s `count`."""
        with self._lock:
            if not self.refusing:
                return False
            if self._refusals_left is not None:
                self._refusals_left -= 1
                if self._refusals_left <= 0:
                    self.refusing, self._refusals_left = False, None
            return True

    def _count(self, name):
        with self._lock:
            self._counts[name] += 1
            self._lock.notify_all()

    def _received_message(self, connection, kind, message):
        with self._lock:
            self._received.append((connection.peer, kind, message))
            self._lock.notify_all()


def emsc_frame(action="create", unid="20260101_0000001", time=None, lat=42.84, lon=13.05,
               depth_km=9.0, mag=3.4, magtype="ml", region="CENTRAL ITALY", auth="INGV",
               evtype="ke", lastupdate=None):
    """A frame of the push service as text: {"action": ..., "data": <GeoJSON Feature>} whose
    geometry is [lon, lat, -depth] and whose properties carry the event. `time` and
    `lastupdate` are datetimes (UTC when naive; now when not given), written as ISO 8601 UTC to
    the millisecond."""
    def iso(moment):
        moment = moment or datetime.now(timezone.utc)
        if moment.tzinfo is None:
            moment = moment.replace(tzinfo=timezone.utc)
        moment = moment.astimezone(timezone.utc)
        return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (moment.microsecond // 1000)

    properties = {"source_id": unid.rsplit("_", 1)[-1], "source_catalog": "EMSC-RTS",
                  "lastupdate": iso(lastupdate), "time": iso(time), "flynn_region": region,
                  "lat": lat, "lon": lon, "depth": depth_km, "evtype": evtype, "auth": auth,
                  "mag": mag, "magtype": magtype, "unid": unid}
    feature = {"type": "Feature",
               "geometry": {"type": "Point", "coordinates": [lon, lat, -depth_km]},
               "id": unid, "properties": properties}
    return json.dumps({"action": action, "data": feature}, separators=(",", ":"))


def _write_atomically(path, text):
    path = pathlib.Path(path)
    partial = path.with_name(path.name + ".partial")
    partial.write_text(text)
    os.replace(partial, path)


def serve_control(server, port_file):
    """The HTTP control endpoint of `server` on 127.0.0.1, its port written to `port_file`;
    returns the HTTP server, serving in a thread of its own."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def answer(self, status, body):
            data = (json.dumps(body) + "\n").encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if urllib.parse.urlsplit(self.path).path == "/status":
                self.answer(200, server.status())
            else:
                self.answer(404, {"error": "GET /status only"})

        def do_POST(self):
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            on = query.get("on", ["1"])[0] not in ("0", "false", "off")
            body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
            if url.path == "/push":
                binary = query.get("binary", ["0"])[0] not in ("0", "false", "off")
                sent = server.push_binary(body) if binary else server.push(body)
                self.answer(200, {"clients": sent})
            elif url.path == "/drop":
                self.answer(200, {"dropped": server.drop()})
            elif url.path == "/refuse":
                count = query.get("count", [None])[0]
                server.refuse(on, int(count) if count else None)
                self.answer(200, {"refusing": server.refusing})
            elif url.path == "/silent":
                server.set_silent(on)
                self.answer(200, {"silent": server.silent})
            else:
                self.answer(404, {"error": "POST /push, /drop, /refuse?on=, /silent?on="})

        def log_message(self, *unused):
            pass

    control = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    control.daemon_threads = True
    threading.Thread(target=control.serve_forever, name="push control", daemon=True).start()
    _write_atomically(port_file, str(control.server_address[1]))
    return control


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port-file", required=True, help="where the WebSocket port is written")
    parser.add_argument("--control-port-file", help="where the control endpoint's port is written")
    parser.add_argument("--port", type=int, default=0, help="the WebSocket port (0: any free)")
    args = parser.parse_args()
    server = PushServer(port=args.port).start()
    if args.control_port_file:
        serve_control(server, args.control_port_file)
    _write_atomically(args.port_file, str(server.port))
    print("push server: %s" % server.url, flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        server.stop()


if __name__ == "__main__":
    main()
