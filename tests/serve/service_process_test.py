#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real service under load: killed with SIGKILL, and two services on one register."""
import os
import random
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import service_support as s  # noqa: E402


def hammer(base, codes, seconds, answered, lock, stop=None):
    """Checks random codes until time is up or the service is gone; notes every answer."""
    rng = random.Random()
    end = time.monotonic() + seconds
    while time.monotonic() < end and not (stop and stop.is_set()):
        code = rng.choice(codes)
        try:
            status, body = s.check(base, code, timeout=5)
        except OSError:
            return  # the service is gone: the check in flight got no answer
        if status != 200:
            raise AssertionError("check answered %d: %s" % (status, body))
        with lock:
            answered[code] = answered.get(code, 0) + 1


class ServiceUnderLoad(unittest.TestCase):
    CLIENTS = 4

    def test_kill_9_loses_no_answered_check_and_a_restart_carries_on(self):
        with s.temp_dir() as tmp:
            for kind, register in s.registers(tmp):
                with self.subTest(register=kind):
                    codes = s.make_codes(tmp, register, 20)
                    service = s.Service(register, s.NO_LIMIT)
                    answered, lock = {}, threading.Lock()
                    clients = [threading.Thread(target=hammer,
                                                args=(service.base, codes, 10, answered, lock))
                               for _ in range(self.CLIENTS)]
                    for c in clients:
                        c.start()
                    time.sleep(1.5)
                    self.assertEqual(service.stop("KILL"), -signal.SIGKILL)
                    for c in clients:
                        c.join(timeout=15)
                    self.assertGreater(sum(answered.values()), 50, "the load ran")
                    print("%s: %d checks answered before SIGKILL" % (kind, sum(answered.values())),
                          file=sys.stderr)

                    again = s.Service(register, s.NO_LIMIT)
                    try:
                        counted = {}
                        for code in codes:
                            status, body = s.check(again.base, code)
                            self.assertEqual(status, 200)
                            self.assertEqual(body["status"], "genuine")
                            counted[code] = body["checks"] - 1
                    finally:
                        self.assertEqual(again.stop(), 0)
                    for code in codes:
                        self.assertGreaterEqual(counted[code], answered.get(code, 0), code)
                    # Only a check in flight at the kill may be counted without an answer.
                    extra = sum(counted.values()) - sum(answered.values())
                    self.assertLessEqual(extra, self.CLIENTS)
                    print("%s: %d counted after the restart, %d without an answer"
                          % (kind, sum(counted.values()), extra), file=sys.stderr)

    def test_two_services_on_one_register_count_every_check(self):
        with s.temp_dir() as tmp:
            for kind, register in s.registers(tmp):
                with self.subTest(register=kind):
                    codes = s.make_codes(tmp, register, 5)
                    first = s.Service(register, s.NO_LIMIT)
                    second = s.Service(register, s.NO_LIMIT)
                    answered, lock = {}, threading.Lock()
                    clients = [threading.Thread(target=hammer,
                                                args=(base, codes, 2.0, answered, lock))
                               for base in (first.base, second.base) * 2]
                    for c in clients:
                        c.start()
                    for c in clients:
                        c.join(timeout=30)
                    status, body = s.check(first.base, codes[0])
                    total = body["checks"] - 1
                    for code in codes[1:]:
                        total += s.check(second.base, code)[1]["checks"] - 1
                    self.assertEqual(first.stop(), 0)
                    self.assertEqual(second.stop(), 0)
                    self.assertGreater(sum(answered.values()), 100, "both served")
                    self.assertEqual(total, sum(answered.values()))
                    print("%s: two services answered %d checks, the register counted %d"
                          % (kind, sum(answered.values()), total), file=sys.stderr)
                    # One access line per request, and a clean stop on SIGTERM.
                    self.assertTrue(any("stopped" in line for line in first.lines))


class RunsAndService(unittest.TestCase):
    def test_codes_of_a_run_are_genuine_to_the_service_and_to_verify(self):
        with s.temp_dir() as tmp:
            for kind, register in s.registers(tmp):
                with self.subTest(register=kind):
                    out = os.path.join(tmp, kind + ".txt")
                    run = subprocess.run(
                        [s.EXE, "generate", "--quantity", "200", "--secure", "--output", out,
                         "--encoding", "utf-8", "--lf"] + register,
                        capture_output=True, text=True, timeout=120)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    with open(out, encoding="utf-8") as f:
                        codes = f.read().split()
                    self.assertEqual(len(codes), 200)
                    verify = subprocess.run([s.EXE, "verify"] + codes[:3] + register,
                                            capture_output=True, text=True, timeout=60)
                    self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
                    service = s.Service(register)
                    try:
                        for code in (codes[0], codes[-1], " " + codes[7] + " "):
                            status, body = s.check(service.base, code)
                            self.assertEqual((status, body["status"], body["checks"]),
                                             (200, "genuine", 1), code)
                        # One character too many: no batch's layout makes it.
                        self.assertEqual(s.check(service.base, codes[0] + "X")[1]["status"],
                                         "invalid")
                        # The last digit changed: a code of the layout, never issued.
                        made_up = codes[0][:-1] + ("8" if codes[0][-1] == "7" else "7")
                        self.assertEqual(s.check(service.base, made_up)[1]["status"], "unknown")
                    finally:
                        self.assertEqual(service.stop(), 0)

    def test_a_register_file_that_is_not_there_is_refused(self):
        with s.temp_dir() as tmp:
            missing = os.path.join(tmp, "typo", "codes.db")
            done = subprocess.run([s.EXE, "serve", "--listen", "127.0.0.1:0", "--register",
                                   missing], capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 1)
            self.assertIn(missing + ": no register here", done.stderr)
            self.assertFalse(os.path.exists(missing))


if __name__ == "__main__":
    unittest.main(verbosity=2)
