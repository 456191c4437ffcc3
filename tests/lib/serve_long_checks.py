#!/usr/bin/env python3
"""A title list too long to be answered whole, against a running kelvcook serve on 127.0.0.1.

Usage: serve_long_checks.py PORT MENUS

GET / comes chunked, complete (the end of the page, every menu linked once, in order), the same
bytes gzip-compressed; HEAD / has the headers of GET and no body, and the connection goes on to
answer the next request; a search answers its menus alone. Prints each failure, exits 1 on any.
"""
import gzip
import http.client
import re
import sys

PORT = int(sys.argv[1])
MENUS = int(sys.argv[2])
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def get(target, method="GET", headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", PORT, timeout=60)
    connection.request(method, target, headers=headers or {})
    answer = connection.getresponse()
    body = answer.read()
    connection.close()
    return answer, body


answer, body = get("/")
if answer.status != 200:
    fail("GET / answered %d" % answer.status)
if answer.getheader("Transfer-Encoding") != "chunked" or answer.getheader("Content-Length"):
    fail("GET / of %d menus is not chunked: %s" % (MENUS, answer.getheaders()))
if not body.endswith(b"</html>\n"):
    fail("GET / ends %r" % body[-40:])
numbers = [int(n) for n in re.findall(rb'<a href="/menu/(\d+)">', body)]
if numbers != list(range(1, MENUS + 1)):
    fail("GET / links %d menus, not 1 to %d in order" % (len(numbers), MENUS))
for name in ["Content-Security-Policy", "X-Content-Type-Options", "X-Frame-Options",
             "Referrer-Policy", "Cache-Control", "Content-Type"]:
    if not answer.getheader(name):
        fail("GET / without %s" % name)

zipped, packed = get("/", headers={"Accept-Encoding": "gzip"})
if zipped.getheader("Content-Encoding") != "gzip" or gzip.decompress(packed) != body:
    fail("GET / with gzip is not the same page: %s" % zipped.getheader("Content-Encoding"))

# HEAD: the headers of GET, no body, and the connection still in step for the next request.
connection = http.client.HTTPConnection("127.0.0.1", PORT, timeout=60)
connection.request("HEAD", "/")
head = connection.getresponse()
head_body = head.read()
connection.request("GET", "/menu/1")
after = connection.getresponse()
after_body = after.read()
connection.close()
if head.status != 200 or head_body:
    fail("HEAD / answered %d with %d bytes" % (head.status, len(head_body)))
skip = {"date", "accept-ranges"}
got = {k.lower(): v for k, v in head.getheaders() if k.lower() not in skip}
want = {k.lower(): v for k, v in answer.getheaders() if k.lower() not in skip}
if got != want:
    fail("HEAD / headers %s, GET's %s" % (got, want))
if after.status != 200 or b"<h1>" not in after_body:
    fail("the request after HEAD on the same connection answered %d" % after.status)

found, page = get("/?q=cream")
numbers = [int(n) for n in re.findall(rb'<a href="/menu/(\d+)">', page)]
if numbers != list(range(50, MENUS + 1, 50)):
    fail("a search found %d menus, not every 50th" % len(numbers))

sys.exit(1 if failures else 0)
