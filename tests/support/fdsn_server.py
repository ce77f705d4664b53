#!/usr/bin/env python3
"""A canned FDSN event service on 127.0.0.1 for end-to-end runs of the real program.

Serves the files given on the command line, one per request (the last one repeats), as
text/plain with status 200 "OK", or with the status and reason phrase given by --status and
--reason (a failing service, a reason that is not what it seems). Writes the port it listens on
to --port-file and appends every request target to --log.
"""
import argparse
import http.server
import pathlib


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--reason", default="OK")
    parser.add_argument("bodies", nargs="+")
    args = parser.parse_args()
    bodies = [pathlib.Path(p).read_bytes() for p in args.bodies]

    class Handler(http.server.BaseHTTPRequestHandler):
        served = 0

        def do_GET(self):
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(self.path + "\n")
            body = bodies[min(Handler.served, len(bodies) - 1)]
            Handler.served += 1
            self.send_response(args.status, args.reason)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *unused):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    pathlib.Path(args.port_file).write_text(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
