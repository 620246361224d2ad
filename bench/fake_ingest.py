#!/usr/bin/env python3
"""The platform's ingest endpoint on 127.0.0.1 for the push benchmark: reads
each body whole and answers with a snapshot id. Writes its port to argv[1]."""
import http.server, sys

class Ingest(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_POST(self):
        self.rfile.read(int(self.headers.get("content-length", "0")))
        body = b'{"snapshotId":"bench"}'
        self.send_response(200)
        self.send_header("content-type", "application/json")
        self.send_header("content-length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Ingest)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
