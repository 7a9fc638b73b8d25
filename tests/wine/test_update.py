"""The update check of the real noktavel.exe under Wine against a local
server on the maker's host the test build was configured with
(NOKTAVEL_MAKER_HOST=127.0.0.1:<port>). The request bytes must be exactly
those the Linux build's test expects (read from tests/platform/http/tst_http.cpp,
so the two can never drift), the cookie of the first reply included."""

import os
import re
import socket
import threading
import unittest

import winharness

TITLE = "Ноктавель"
MINUTES_MODE = "[komp]\r\nedit=1\r\ndatatime=0\r\n"
STATUS = (20, 112)
MAKER_PORT = int(os.environ.get("NK_MAKER_PORT") or "0")
LINUX_TEST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "http", "tst_http.cpp")


def linux_expectation(host_and_port, cookie=b""):
    """The request the Linux test expects, built from its expectedRequest()."""
    with open(LINUX_TEST, encoding="utf-8") as f:
        source = f.read()
    path = re.search(r'const QByteArray markerPath = "([^"]*)";', source)
    body = re.search(r"QByteArray expectedRequest\([^)]*\)\n\{\n(.*?)\n\}", source, re.S)
    if not path or not body:
        raise AssertionError(f"expectedRequest() in {LINUX_TEST} is no longer where this test reads it")
    values = {"markerPath": path.group(1).encode(), "hostAndPort": host_and_port, "cookie": cookie}

    def concatenation(statement):
        out = b""
        for literal, name in re.findall(r'"((?:[^"\\]|\\.)*)"|\b(markerPath|hostAndPort|cookie)\b', statement):
            out += values[name] if name else literal.encode().decode("unicode_escape").encode("latin-1")
        return out

    # Statements end a line (the Accept header holds a ";" of its own).
    statements = [st.strip() for st in re.split(r";\s*\n", body.group(1)) if st.strip()]
    first, header, last = statements[0], statements[1], statements[2]
    if not (first.startswith("QByteArray r =") and "Cookie" in header and last.startswith("return r +")):
        raise AssertionError(f"expectedRequest() in {LINUX_TEST} changed its form; read it anew here")
    request = concatenation(first)
    if cookie:
        request += concatenation(header.split("r +=", 1)[1])
    return request + concatenation(last)


class MarkerServer:
    """Answers each connection on 127.0.0.1:port with the next reply and
    records the raw bytes of each request head."""

    def __init__(self, port, replies):
        self.replies = list(replies)
        self.requests = []
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(4)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                conn.settimeout(20)
                head = b""
                try:
                    while b"\r\n\r\n" not in head:
                        chunk = conn.recv(4096)
                        if not chunk:
                            break
                        head += chunk
                except OSError:
                    pass
                self.requests.append(head)
                if self.replies:
                    conn.sendall(self.replies.pop(0))

    def close(self):
        self.sock.close()


def reply(body, headers=()):
    lines = [b"HTTP/1.1 200 OK", b"Content-Type: text/plain", b"Content-Length: %d" % len(body), *headers]
    return b"\r\n".join(lines) + b"\r\n\r\n" + body


class UpdateStories(winharness.WineTestCase):

    def check(self, s):
        s.open_menu(s.window(TITLE), *STATUS)
        s.key("Down", "Return")  # "Проверить обновления", the first item

    @unittest.skipUnless(MAKER_PORT, "the test build has no local maker host (NK_MAKER_PORT)")
    def test_two_checks_send_the_linux_request_bytes_and_the_cookie(self):
        server = MarkerServer(MAKER_PORT, [reply(b"1", [b"Set-Cookie: nk=1; Path=/"]), reply(b"1\r\n")])
        self.addCleanup(server.close)
        s = self.start_on_desktop(ini=MINUTES_MODE)
        for n in (1, 2):
            self.check(s)
            # "Обновлений нет!": a box titled by the executable's name.
            box = s.window("Noktavel", timeout=30)
            s.x("xdotool", "windowactivate", "--sync", str(box), check=False)
            s.key("Return")
            s.wait_until(lambda: box not in s.shown("Noktavel"), timeout=15, what="the box to close")
            self.assertEqual(len(server.requests), n)
        host = b"127.0.0.1:%d" % MAKER_PORT
        self.assertEqual(server.requests, [linux_expectation(host), linux_expectation(host, b"nk=1")])
        self.assertTrue(s.running())


if __name__ == "__main__":
    winharness.main()
