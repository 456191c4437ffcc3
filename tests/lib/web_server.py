#!/usr/bin/env python3
"""A small web server on 127.0.0.1 for the import of web pages: recipe pages, redirects, an
error status, a slow answer and bodies too large. Picks a free port and writes it to PORT_FILE
once it listens; records the User-Agent and Cookie headers of each request in LOG_FILE.
Usage: web_server.py PORT_FILE LOG_FILE"""
import http.server
import os
import sys
import time

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{title}</title>
<script type="application/ld+json">
{{"@context": "https://schema.org", "@type": "Recipe", "name": "{title}",
  "recipeIngredient": ["2 cups flour", "1 tsp salt"],
  "recipeInstructions": [{{"@type": "HowToStep", "text": "Mix and bake."}}]}}
</script></head><body><h1>{title}</h1></body></html>
"""
NO_RECIPE = "<!DOCTYPE html><html><head><title>About us</title></head><body>Hello</body></html>\n"
MIB = 1 << 20


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="text/html; charset=utf-8", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True  # the client gave up (a body it refuses)

    def redirect(self, location, headers=()):
        self.send(302, b"", headers=[("Location", location), *headers])

    def do_GET(self):
        with open(sys.argv[2], "a", encoding="utf-8") as log:
            log.write(f"{self.path} agent={self.headers.get('User-Agent', '')} "
                      f"cookie={self.headers.get('Cookie', '')}\n")
        path = self.path
        if path == "/recipe.html":
            self.send(200, PAGE.format(title="Brown Bread").encode())
        elif path == "/latin1.html":
            self.send(200, PAGE.format(title="Crème Brûlée").replace('"utf-8"', '"iso-8859-1"')
                      .encode("iso-8859-1"), "text/html; charset=ISO-8859-1")
        elif path == "/about.html":
            self.send(200, NO_RECIPE.encode())
        elif path.startswith("/hops/"):
            # /hops/N redirects N times before the recipe.
            left = int(path.rsplit("/", 1)[1])
            if left == 0:
                self.send(200, PAGE.format(title="Far Bread").encode())
            else:
                self.redirect(f"/hops/{left - 1}")
        elif path == "/to-file":
            self.redirect("file:///etc/hostname")
        elif path == "/cookie":
            self.redirect("/recipe-after-cookie", [("Set-Cookie", "session=secret; Path=/")])
        elif path == "/recipe-after-cookie":
            self.send(200, PAGE.format(title="Cookie Bread").encode())
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"<html>")
            self.wfile.flush()
            time.sleep(40)
        elif path == "/big-declared":
            self.send(200, b"x" * (9 * MIB))
        elif path == "/big-streamed":
            # No length said: the body is refused once it passes the limit.
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                for _ in range(9):
                    self.wfile.write(b"y" * MIB)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
        else:
            self.send(404, b"<html>Not here</html>")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(sys.argv[1] + ".part", "w", encoding="utf-8") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[1] + ".part", sys.argv[1])
server.serve_forever()
