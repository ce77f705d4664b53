"""Helpers shared by the end-to-end runs of the real programs."""
import time


def wait_for(predicate, seconds, interval=0.1):
    """Polls `predicate` until it holds or `seconds` have passed; returns its last answer."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(interval)
    return predicate()
