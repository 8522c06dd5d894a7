# A local HTTPS server of the cover tests (certificate and key files as arguments): prints its port,
# then answers GETs by the file name asked for until killed.
import http.server
import os
import ssl
import struct
import sys
import time
import zlib


def png(width, height, extra=0):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + os.urandom(width * 3) for _ in range(height))
    body = chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw, 0))
    return b"\x89PNG\r\n\x1a\n" + body + chunk(b"tEXt", b"pad\0" + b"x" * extra) + chunk(b"IEND", b"")


COVER = png(128, 128)
SMALL = png(10, 10, 2048)
HUGE = png(128, 128, 9 * 1024 * 1024)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, code, body, kind="image/png"):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        name = self.path.rsplit("/", 1)[-1]
        if name in ("SLUS-00001.jpg", "SLUS-99999.jpg"):
            self.send(200, COVER)
        elif name == "SLUS-00003.jpg":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:1/covers/SLUS-00001.jpg")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif name == "SLUS-00004.jpg":
            self.send(200, HUGE)
        elif name == "SLUS-00005.jpg":
            self.send(200, SMALL)
        elif name == "SLUS-00006.jpg":
            time.sleep(40)
        elif name == "SLUS-00007.jpg":
            self.send(200, b"<html><body>" + b"not a cover " * 200 + b"</body></html>", "text/html")
        else:
            self.send(404, b"missing", "text/plain")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
