#!/usr/bin/env python3
"""Hostile and ordinary requests against a running kelvcook serve on 127.0.0.1.

Usage: serve_checks.py PORT MENU_FILE

Pages and their statuses, HEAD, other methods, out-of-range numbers, bad percent-encoding, long
addresses, path traversal sent as raw bytes, a thousand connections at once, slow clients that
send one byte a second (and one that never ends its request), and a menu appended to the file meanwhile. Every loop is bounded and
every socket has a timeout, so the checks end by themselves. Prints each failure, exits 1 on any.
"""
import resource
import socket
import sys
import threading
import time

PORT = int(sys.argv[1])
MENU_FILE = sys.argv[2]
HOST = b"127.0.0.1:%d" % PORT
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def raw(request, timeout=10.0):
    """Sends request bytes on a new connection; the whole answer until the server closes."""
    with socket.create_connection(("127.0.0.1", PORT), timeout=timeout) as s:
        s.sendall(request)
        chunks = []
        while True:
            try:
                data = s.recv(65536)
            except socket.timeout:
                break
            if not data:
                break
            chunks.append(data)
        return b"".join(chunks)


def status_of(answer):
    try:
        return int(answer.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return 0


def split(answer):
    head, _, body = answer.partition(b"\r\n\r\n")
    headers = {}
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        headers[name.strip().lower().decode()] = value.strip().decode(errors="replace")
    return headers, body


def get(target, method="GET", extra=b""):
    request = (method.encode() + b" " + target + b" HTTP/1.1\r\nHost: " + HOST + b"\r\n" + extra +
               b"Connection: close\r\n\r\n")
    return raw(request)


# Pages, with the headers every answer carries.
menu_bytes = open(MENU_FILE, "rb").read()
for target, want, text in [
    (b"/", 200, b"Cr\xc3\xa8me Br\xc3\xbbl\xc3\xa9e"),
    (b"/menu/1", 200, b"application/ld+json"),
    (b"/menu/2", 200, b"&lt;script&gt;"),
    (b"/shopping?m=1&m=2", 200, b"Shopping list"),
    (b"/style.css", 200, b"@media print"),
    (b"/logo.svg", 200, b"<svg"),
    (b"/menu/3", 404, b"404 Not Found"),
    (b"/menu/0", 404, b"404"),
    (b"/menu/4294967297", 404, b"404"),
    (b"/shopping?m=7", 404, b"404"),
    (b"/nothing", 404, b"404"),
    (b"/%zz", 400, b"400 Bad Request"),
    (b"/?q=%E", 400, b"400"),
    (b"/%C3%28", 400, b"400"),
    (b"/../KelvCook.Txt", 400, b"400"),
    (b"/menu/../../KelvCook.Txt", 400, b"400"),
    (b"/%2e%2e/KelvCook.Txt", 400, b"400"),
    (b"/%2E%2E%2FKelvCook.Txt", 400, b"400"),
    (b"/" + b"a" * 3000, 414, b"414"),
    (b"/?q=" + b"b" * 20000, 414, b""),
]:
    answer = get(target)
    headers, body = split(answer)
    name = target[:40].decode(errors="replace")
    if status_of(answer) != want:
        fail("GET %s answered %d, not %d" % (name, status_of(answer), want))
    if text not in body:
        fail("GET %s: %r not in the answer" % (name, text))
    if headers.get("x-content-type-options") != "nosniff":
        fail("GET %s without X-Content-Type-Options: nosniff" % name)
    if not headers.get("content-security-policy", "").startswith("default-src 'none'"):
        fail("GET %s without a strict Content-Security-Policy: %r" %
             (name, headers.get("content-security-policy")))
    if b'"**"' in body or (len(menu_bytes) > 0 and menu_bytes[:40] in body):
        fail("GET %s shows the menu file's bytes" % name)

# A name other than the server's own (a page elsewhere pointing its name at 127.0.0.1) is
# refused; the server's names in any case are taken.
for host, want in [(b"evil.example", 421), (b"evil.example:%d" % PORT, 421), (b"", 421),
                   (b"LOCALHOST:%d" % PORT, 200), (b"[::1]:%d" % PORT, 200)]:
    answer = raw(b"GET / HTTP/1.1\r\nHost: " + host + b"\r\nConnection: close\r\n\r\n")
    if status_of(answer) != want:
        fail("Host %r answered %d, not %d" % (host, status_of(answer), want))

policy = split(get(b"/"))[0].get("content-security-policy", "")
for part in ["default-src 'none'", "style-src 'self'", "img-src 'self'", "form-action 'self'"]:
    if part not in policy:
        fail("the Content-Security-Policy lacks %s: %s" % (part, policy))

# HEAD: the headers of GET, no body.
head = get(b"/", "HEAD")
head_headers, head_body = split(head)
get_headers, get_body = split(get(b"/"))
if status_of(head) != 200 or head_body:
    fail("HEAD / answered %d with %d bytes of body" % (status_of(head), len(head_body)))
if head_headers.get("content-length") != str(len(get_body)):
    fail("HEAD / Content-Length %s, GET's body has %d bytes" %
         (head_headers.get("content-length"), len(get_body)))

# Other methods are refused.
for method in ["POST", "PUT", "DELETE", "PATCH", "OPTIONS"]:
    answer = get(b"/", method, b"Content-Length: 3\r\n\r\nabc" if method == "POST" else b"")
    if status_of(answer) != 405:
        fail("%s / answered %d, not 405" % (method, status_of(answer)))
    elif "GET" not in split(answer)[0].get("allow", ""):
        fail("%s / without an Allow header" % method)

# Garbage and oversized requests are refused, never a crash.
for request in [b"\x00\x01\x02\r\n\r\n", b"GET\r\n\r\n", b"GET / HTTP/1.1\r\n" +
                b"X-Long: " + b"x" * 10000 + b"\r\n\r\n", b"BREW / HTTP/1.1\r\n\r\n"]:
    answer = raw(request)
    if answer and status_of(answer) < 400:
        fail("a malformed request %r was answered %d" % (request[:20], status_of(answer)))
many_headers = b"".join(b"X-H%d: v\r\n" % i for i in range(100))
if status_of(get(b"/", "GET", many_headers)) != 431:
    fail("a request of 100 header lines was not refused with 431")

# A thousand connections at once: all answered.
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, 4096)), hard))
connections = []
for _ in range(1000):
    s = socket.socket()
    s.settimeout(60)
    s.connect(("127.0.0.1", PORT))
    connections.append(s)
for s in connections:
    s.sendall(b"GET /menu/1 HTTP/1.1\r\nHost: " + HOST + b"\r\nConnection: close\r\n\r\n")
answered = 0
for s in connections:
    data = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    except socket.timeout:
        pass
    s.close()
    answered += status_of(data) == 200
if answered != 1000:
    fail("of 1000 connections at once %d were answered" % answered)

# Slow clients, one byte a second, while others are served; each ends within its bound.
slow_results = []


def slow_client():
    request = b"GET /menu/1 HTTP/1.1\r\nHost: " + HOST + b"\r\n"
    with socket.create_connection(("127.0.0.1", PORT), timeout=10) as s:
        sent = 0
        try:
            for byte in request[:8]:
                s.sendall(bytes([byte]))
                sent += 1
                time.sleep(1)
            # Then nothing more: the server's read timeout ends the connection.
            start = time.monotonic()
            s.settimeout(15)
            end = s.recv(100)
            slow_results.append((sent, end, time.monotonic() - start))
        except (socket.timeout, ConnectionError) as e:
            slow_results.append((sent, repr(e), -1))


def trickling_client():
    """Sends a byte a second and never ends its request line; the server ends it in time."""
    with socket.create_connection(("127.0.0.1", PORT), timeout=10) as s:
        s.sendall(b"GET /?q=")
        start = time.monotonic()
        s.settimeout(1)
        for _ in range(45):
            try:
                s.sendall(b"a")
                if s.recv(100) == b"":
                    break
            except socket.timeout:
                continue
            except ConnectionError:
                break
        trickle_results.append(time.monotonic() - start)


trickle_results = []
slow = [threading.Thread(target=slow_client) for _ in range(4)]
slow += [threading.Thread(target=trickling_client) for _ in range(2)]
for t in slow:
    t.start()
time.sleep(1.5)
start = time.monotonic()
for _ in range(20):
    if status_of(get(b"/")) != 200:
        fail("a request beside the slow clients was not answered")
        break
if time.monotonic() - start > 5:
    fail("20 requests beside 4 slow clients took %.1f s" % (time.monotonic() - start))
for t in slow:
    t.join(60)
for sent, end, waited in slow_results:
    if waited < 0:
        fail("a slow client that went quiet was not dropped by the server: %s" % end)
if len(slow_results) != 4:
    fail("slow clients did not end: %d of 4" % len(slow_results))
for lasted in trickle_results:
    # Connections are ended 20 seconds after they opened; the server looks once a second.
    if lasted > 30:
        fail("a client sending a byte a second kept its connection for %.0f s" % lasted)
if len(trickle_results) != 2:
    fail("trickling clients did not end: %d of 2" % len(trickle_results))

# A menu saved meanwhile shows on the next load.
with open(MENU_FILE, "ab") as f:
    f.write(b'"Quince Jelly"\r\n"Simmer the quinces."\r\n"**"\r\n')
answer = get(b"/menu/3")
if status_of(answer) != 200 or b"Quince Jelly" not in answer:
    fail("a menu appended meanwhile did not show: %d" % status_of(answer))
if b"Quince Jelly" not in get(b"/"):
    fail("a menu appended meanwhile is not in the title list")

# Still serving after all of it.
if status_of(get(b"/")) != 200:
    fail("the server stopped answering")

sys.exit(1 if failures else 0)
