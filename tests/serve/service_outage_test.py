#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real service beside a PostgreSQL cluster that stops answering (SIGSTOP)."""
import os
import signal
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import service_support as s  # noqa: E402


def cluster_processes(port):
    """The postmaster listening on `port` and every process under it."""
    parents = {}
    postmaster = None
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                parents[int(pid)] = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        if args and args[0].endswith(b"postgres") and b"-p" in args and \
                str(port).encode() in args[args.index(b"-p") + 1:args.index(b"-p") + 2]:
            postmaster = int(pid)
    if postmaster is None:
        raise RuntimeError("no postmaster on port %d" % port)
    found, grew = {postmaster}, True
    while grew:
        more = {pid for pid, parent in parents.items() if parent in found} - found
        found |= more
        grew = bool(more)
    return sorted(found)


def signal_all(pids, number):
    for pid in pids:
        try:
            os.kill(pid, number)
        except ProcessLookupError:
            pass


def timed(call):
    start = time.monotonic()
    result = call()
    return result, time.monotonic() - start


class StoppedServer(unittest.TestCase):
    @unittest.skipUnless(s.POSTGRES_URL or os.environ.get("CI") == "true",
                         "needs the cluster of scripts/with-postgres.sh")
    def test_a_stopped_server_gives_503_within_3_s_pages_still_load_and_checks_resume(self):
        with s.temp_dir() as tmp:
            register = dict(s.registers(tmp))["postgresql"]
            codes = s.make_codes(tmp, register, 3)
            service = s.Service(register, s.NO_LIMIT)
            port = int(s.POSTGRES_URL.rsplit(":", 1)[1].split("/")[0])
            stopped = []
            try:
                self.assertEqual(s.check(service.base, codes[0])[0], 200)
                stopped = cluster_processes(port)
                signal_all(stopped, signal.SIGSTOP)
                # One check on the open connection, then more that find it being reset.
                for code in codes:
                    (status, body), took = timed(lambda: s.check(service.base, code))
                    self.assertEqual(status, 503, body)
                    self.assertLess(took, 3.0, "a check waited %.1f s" % took)
                    self.assertTrue(body.get("error"), body)
                page, took = timed(lambda: urllib.request.urlopen(service.base + "/", timeout=5))
                self.assertEqual(page.status, 200)
                self.assertLess(took, 1.0)
                signal_all(stopped, signal.SIGCONT)
                stopped = []
                deadline = time.monotonic() + 15
                status, body = 0, {}
                while time.monotonic() < deadline and status != 200:
                    status, body = s.check(service.base, codes[1])
                    time.sleep(0.2)
                self.assertEqual((status, body.get("status")), (200, "genuine"), body)
                self.assertEqual(body["checks"], 1, "checks refused at the reset were not sent")
                self.assertEqual(s.check(service.base, codes[2])[1]["checks"], 1)
                # Only the statement already sent when the server stopped may still run
                # once it goes on, as a check in flight when a service is killed.
                self.assertIn(s.check(service.base, codes[0])[1]["checks"], (2, 3))
            finally:
                signal_all(stopped, signal.SIGCONT)
                self.assertEqual(service.stop(), 0)
            self.assertTrue(any(" register busy: " in line for line in service.lines))


if __name__ == "__main__":
    unittest.main(verbosity=2)
