#!/usr/bin/env python3
"""Local servers for the update check's tests, standard library only.

Makes a certificate authority and a server certificate with openssl (for the update server's name,
localhost and 127.0.0.1), then serves the same pages over plain HTTP and over HTTPS, runs a proxy
that tunnels every CONNECT to the HTTPS server (or to an HTTP/2 server named by its port), a TLS
port that reads the client's hello and never answers, a port whose accept queue is full, so that a
connect to it hangs, and HTTP/2 servers (h2data, h2ping, h2window: status 200 and then empty DATA,
PING or WINDOW_UPDATE frames without end; libcurl asks https servers for HTTP/2 unless told not to,
directly and through the proxy's tunnel alike).

Prints one line "ready http=P https=P proxy=P stall=P unaccepted=P h2data=P h2ping=P h2window=P
ca=FILE" and then one line per event ("request http GET /path", "connect host:port",
"stalled", "abandoned /path", "dribbling", "request h2 data" (or "request h1 to h2 data" for a
client that did not ask for HTTP/2), "flooding h2 data", "abandoned h2 data").
Ends when its standard input closes (the test that started it went) or on SIGTERM.

Pages: any page asked with "to=LOCATION" last in its query redirects (302) to LOCATION,
percent-decoded and sent as it is, so that it may hold any byte; / redirects to "page/from-root";
/loop to itself; /api/version.php answers --version; /answer?status=N&body=TEXT (a 3xx too, without
a Location); /page and below answer their own target (path and query); /hang and below never
answer; /dribble and below send a whole answer one byte every ?ms=N milliseconds (1000 by default);
/endless-headers sends header lines, /endless-trailers a chunked answer's trailer lines and
/endless-extension a chunk extension ("5;" and bytes without end), as fast as the client reads
them, until it goes; /nul-version answers "9.9", a NUL, ".9" and the byte 0xff.
"""
import argparse
import http.server
import os
import select
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

UPDATE_SERVER_NAME = "updates.vantrel.example"
print_lock = threading.Lock()


def event(text):
    with print_lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def make_certificates(folder, server_name):
    """A CA and a server certificate it signed; returns (ca.pem, server.pem, server.key)."""
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Local test CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=" + server_name)
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=DNS:%s,DNS:localhost,IP:127.0.0.1\n" % server_name)
        f.write("extendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    return tuple(os.path.abspath(os.path.join(folder, n)) for n in ("ca.pem", "server.pem", "server.key"))


def under(path, page):
    """The page itself or anything below it (an update server's base address may name a page)."""
    return path == page or path.startswith(page + "/")


def hold_until_closed(sock):
    """Reads and drops whatever the client sends until it closes the connection."""
    try:
        while sock.recv(4096):
            pass
    except OSError:
        pass


class Pages(http.server.BaseHTTPRequestHandler):
    version_answer = "2.1.7"
    scheme = "http"

    def log_message(self, *args):
        pass

    def raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def do_GET(self):
        event("request %s GET %s" % (self.scheme, self.path))
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        if "to=" in url.query:
            self.redirect(urllib.parse.unquote_to_bytes(url.query.rpartition("to=")[2]))
        elif url.path == "/":
            self.redirect(b"page/from-root")
        elif url.path == "/loop":
            self.redirect(b"/loop")
        elif url.path == "/api/version.php":
            self.answer(200, self.version_answer.encode())
        elif url.path == "/answer":
            self.answer(int(query["status"][0]), query.get("body", [""])[0].encode())
        elif url.path == "/nul-version":
            self.answer(200, b"9.9\x00.9\xff")
        elif under(url.path, "/page"):
            self.answer(200, self.path.encode())
        elif under(url.path, "/hang"):
            hold_until_closed(self.connection)
            event("abandoned " + self.path)
        elif under(url.path, "/dribble"):
            pause = int(query.get("ms", ["1000"])[0]) / 1000.0
            answer = b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n2.1.7"
            try:
                for i in range(len(answer)):
                    self.raw(answer[i:i + 1])
                    if i == 0:
                        event("dribbling")
                    time.sleep(pause)
            except OSError:
                event("abandoned " + self.path)
        elif url.path == "/endless-extension":
            self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;")
            filler = b"x" * 65536
            sent = 0
            try:
                while True:
                    self.raw(filler)
                    sent += len(filler)
            except OSError:
                event("abandoned %s after %d bytes" % (self.path, sent))
        elif url.path in ("/endless-headers", "/endless-trailers"):
            if url.path == "/endless-headers":
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n")
            else:
                self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Filler\r\n\r\n"
                         b"5\r\n2.1.7\r\n0\r\n")
            lines = b"".join(b"X-Filler: %06d %s\r\n" % (i, b"x" * 100) for i in range(512))
            try:
                while True:
                    self.raw(lines)
            except OSError:
                event("abandoned " + self.path)
        else:
            self.answer(404, b"not here")

    def redirect(self, location):
        # Written as it is: a test's place may hold bytes no header should.
        self.raw(b"HTTP/1.1 302 Found\r\nLocation: " + location + b"\r\nContent-Length: 5\r\n"
                 b"Connection: close\r\n\r\n2.9.9")

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.raw(body)


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, scheme, tls):
        handler = type("Pages_" + scheme, (Pages,), {"scheme": scheme})
        super().__init__(("127.0.0.1", 0), handler)
        self.tls = tls

    def finish_request(self, request, client_address):
        # The handshake runs in the request's own thread: a client that stalls holds only that one.
        if self.tls is not None:
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (OSError, ssl.SSLError):
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def h2_frame(kind, flags, stream, payload=b""):
    return len(payload).to_bytes(3, "big") + bytes([kind, flags]) + stream.to_bytes(4, "big") + payload


H2_DATA, H2_HEADERS, H2_SETTINGS, H2_PING, H2_WINDOW_UPDATE, H2_CONTINUATION = 0x0, 0x1, 0x4, 0x6, 0x8, 0x9
H2_ACK, H2_END_HEADERS = 0x1, 0x4
# Frames that carry nothing for the answer on its stream, sent without end after its headers.
H2_FLOODS = {
    "data": lambda stream: h2_frame(H2_DATA, 0, stream),
    "ping": lambda stream: h2_frame(H2_PING, 0, 0, b"pingpong"),
    "window": lambda stream: h2_frame(H2_WINDOW_UPDATE, 0, 0, (1).to_bytes(4, "big")),
}


class Http2(socketserver.BaseRequestHandler):
    """HTTP/2 over TLS (ALPN "h2"), framed here by hand. Answers the first request of a connection
    (its path is not read: HPACK would need a decoder) with status 200 and then one kind of frame
    from H2_FLOODS without end, reading what the client sends (PING acknowledgements among it)
    meanwhile. A client that did not ask for HTTP/2 gets the same frames at once."""
    tls = None
    kind = "data"

    def handle(self):
        try:
            sock = self.tls.wrap_socket(self.request, server_side=True)
        except (OSError, ssl.SSLError):
            return
        try:
            sock.sendall(h2_frame(H2_SETTINGS, 0, 0))
            if sock.selected_alpn_protocol() == "h2":
                if self.read_exactly(sock, 24) != b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n":
                    raise ValueError("no HTTP/2 preface")
                stream = self.read_request(sock)
                event("request h2 " + self.kind)
            else:
                # Framed as HTTP/2 all the same, whatever the client asked for.
                stream = 1
                event("request h1 to h2 " + self.kind)
            sock.sendall(h2_frame(H2_HEADERS, H2_END_HEADERS, stream, b"\x88"))  # ":status: 200", indexed
            flood = H2_FLOODS[self.kind](stream) * 256
            event("flooding h2 " + self.kind)
            while True:
                sock.sendall(flood)
                while select.select([sock], [], [], 0)[0] or sock.pending():
                    if not sock.recv(65536):
                        raise OSError("closed")
        except (OSError, ssl.SSLError, ValueError):
            event("abandoned h2 " + self.kind)

    @staticmethod
    def read_exactly(sock, count):
        data = b""
        while len(data) < count:
            more = sock.recv(count - len(data))
            if not more:
                raise OSError("closed")
            data += more
        return data

    def read_request(self, sock):
        """Reads frames up to the end of the first request's headers; returns its stream."""
        while True:
            head = self.read_exactly(sock, 9)
            length, kind, flags = int.from_bytes(head[:3], "big"), head[3], head[4]
            stream = int.from_bytes(head[5:9], "big") & 0x7fffffff
            self.read_exactly(sock, length)
            if kind == H2_SETTINGS and not flags & H2_ACK:
                sock.sendall(h2_frame(H2_SETTINGS, H2_ACK, 0))
            elif kind in (H2_HEADERS, H2_CONTINUATION) and flags & H2_END_HEADERS:
                return stream


class Tunnel(socketserver.BaseRequestHandler):
    """An HTTP proxy that answers CONNECT only, whatever the host named, with a tunnel to target (or
    to the local port named, when it is one of local_ports)."""
    target = None
    local_ports = ()

    def handle(self):
        head = b""
        while b"\r\n\r\n" not in head and len(head) < 65536:
            data = self.request.recv(4096)
            if not data:
                return
            head += data
        line = head.split(b"\r\n", 1)[0].decode("latin-1")
        method, _, rest = line.partition(" ")
        if method != "CONNECT":
            event("refused " + line)
            self.request.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        place = rest.split(" ")[0]
        event("connect " + place)
        # The HTTP/2 servers by their port, any other place to the HTTPS server.
        port = place.rpartition(":")[2]
        upstream = socket.create_connection(("127.0.0.1", int(port)) if port in self.local_ports else self.target)
        self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        ends = [self.request, upstream]
        try:
            while True:
                ready, _, _ = select.select(ends, [], [])
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.request else self.request).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()


class ThreadingTcp(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


class Stall(socketserver.BaseRequestHandler):
    """Reads what the client sends (a TLS hello) and never answers."""

    def handle(self):
        if self.request.recv(4096):
            event("stalled")
            hold_until_closed(self.request)
            event("abandoned stall")


def unaccepted_port():
    """A listening socket whose accept queue is already full: the kernel drops further SYNs."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    filler = socket.create_connection(listener.getsockname())
    return listener, filler


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--workdir", required=True, help="folder for the certificates")
    parser.add_argument("--version", default="2.1.7", help="the answer of /api/version.php")
    args = parser.parse_args()

    ca, cert, key = make_certificates(args.workdir, UPDATE_SERVER_NAME)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(cert, key)
    Pages.version_answer = args.version

    http_port = serve(PageServer("http", None))
    https_port = serve(PageServer("https", tls))
    h2_tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    h2_tls.load_cert_chain(cert, key)
    h2_tls.set_alpn_protocols(["h2"])
    h2_ports = {}
    for kind in H2_FLOODS:
        handler = type("Http2_" + kind, (Http2,), {"tls": h2_tls, "kind": kind})
        h2_ports["h2" + kind] = serve(ThreadingTcp(("127.0.0.1", 0), handler))
    Tunnel.target = ("127.0.0.1", https_port)
    Tunnel.local_ports = {str(p) for p in h2_ports.values()}
    proxy_port = serve(ThreadingTcp(("127.0.0.1", 0), Tunnel))
    stall_port = serve(ThreadingTcp(("127.0.0.1", 0), Stall))
    keep = unaccepted_port()
    event("ready http=%d https=%d proxy=%d stall=%d unaccepted=%d %s ca=%s"
          % (http_port, https_port, proxy_port, stall_port, keep[0].getsockname()[1],
             " ".join("%s=%d" % p for p in h2_ports.items()), ca))

    # Until the test that started us goes (its end of the pipe closes) or stops us.
    sys.stdin.buffer.read()
    os._exit(0)


if __name__ == "__main__":
    main()
