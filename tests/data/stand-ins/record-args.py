#!/usr/bin/env python3
# Stands in for a companion program: appends its arguments, as a JSON list, to the file
# named by $TREMORIA_ARGS_LOG (or, when unset, to args.log beside itself).
import json
import os
import sys

log = os.environ.get("TREMORIA_ARGS_LOG") or os.path.join(os.path.dirname(sys.argv[0]), "args.log")
with open(log, "a", encoding="utf-8") as out:
    out.write(json.dumps({"program": os.path.basename(sys.argv[0]), "args": sys.argv[1:]}) + "\n")
