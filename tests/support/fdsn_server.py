#!/usr/bin/env python3
"""A canned FDSN event service on 127.0.0.1 for end-to-end runs of the real program.

Serves the files given on the command line, one per request (the last one repeats), as
text/plain with status 200 "OK", or with the status and reason phrase given by --status and
--reason (a failing service, a reason that is not what it seems). A query for one event
(`eventid=`) is answered as a real service does, from the reply served last: its header and the
event's line, or 204 "No Content" when that reply does not hold it; it takes no turn. Writes the
port it listens on to --port-file and appends every request target to --log.
"""
import argparse
import http.server
import pathlib
import urllib.parse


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
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            if "eventid" in query:
                self.answer_event(query["eventid"][0])
                return
            body = bodies[min(Handler.served, len(bodies) - 1)]
            Handler.served += 1
            self.send_response(args.status, args.reason)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def answer_event(self, event_id):
            last = bodies[min(max(Handler.served - 1, 0), len(bodies) - 1)].decode("utf-8")
            lines = last.splitlines(keepends=True)
            found = [line for line in lines[1:] if line.split("|", 1)[0] == event_id]
            if not found:
                self.send_response(204, "No Content")
                self.end_headers()
                return
            body = (lines[0] + "".join(found)).encode("utf-8")
            self.send_response(200, "OK")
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
