# SPDX-License-Identifier: MIT
"""Starting the real program for the service's process tests: registers, services, checks."""
import json
import os
import re
import subprocess
import tempfile
import threading
import urllib.error
import urllib.request

EXE = os.environ.get("MARVANEL_EXECUTABLE", "")
REGISTER_CODES = os.environ.get("MARVANEL_REGISTER_CODES", "")
POSTGRES_URL = os.environ.get("MARVANEL_TEST_POSTGRES_URL", "")


def registers(tmp):
    """The registers to test: the SQLite file always, PostgreSQL when a cluster is there.
    In CI the cluster must be there."""
    kinds = [("sqlite", ["--register", os.path.join(tmp, "codes.db")])]
    if POSTGRES_URL:
        kinds.append(("postgresql", ["--register", fresh_database(), "--register-key",
                                     os.path.join(tmp, "pg.key")]))
    elif os.environ.get("CI") == "true":
        raise RuntimeError("no PostgreSQL cluster: run the tests through scripts/with-postgres.sh")
    return kinds


def fresh_database():
    """A database of its own on the private cluster; its URL."""
    name = "p_" + os.urandom(8).hex()
    subprocess.run(["psql", POSTGRES_URL, "-q", "-c", f"CREATE DATABASE {name}"], check=True,
                   timeout=30, capture_output=True)
    return POSTGRES_URL.rsplit("/", 1)[0] + "/" + name


def make_codes(tmp, register, quantity):
    """Fresh codes registered as one batch in the register; their texts."""
    location = register[register.index("--register") + 1]
    key = register[register.index("--register-key") + 1] if "--register-key" in register else ""
    done = subprocess.run([REGISTER_CODES, location, key, str(quantity)], check=True,
                          timeout=60, capture_output=True, text=True)
    return done.stdout.split()


class Service:
    """`marvanel serve` on a free port of 127.0.0.1."""

    def __init__(self, register, extra=()):
        self.process = subprocess.Popen(
            [EXE, "serve", "--listen", "127.0.0.1:0"] + list(register) + list(extra),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            text=True)
        self.lines = []
        said = ""
        match = None
        for _ in range(5):  # a warning may come before the address
            line = self.process.stderr.readline()
            said += line
            match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
            if match or not line:
                break
        if not match:
            self.process.kill()
            self.process.wait(timeout=10)
            raise RuntimeError("the service did not start: " + said)
        self.base = "http://127.0.0.1:" + match.group(1)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stderr:
            self.lines.append(line)

    def stop(self, signal_name="TERM", timeout=20):
        if self.process.poll() is None:
            self.process.send_signal(getattr(__import__("signal"), "SIG" + signal_name))
        status = self.process.wait(timeout=timeout)
        self.reader.join(timeout=5)
        self.process.stderr.close()
        return status


def check(base, code, timeout=10):
    """POST a check; (HTTP status, JSON answer)."""
    request = urllib.request.Request(base + "/api/v1/checks",
                                     data=json.dumps({"code": code}).encode(),
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as response:
            return response.status, json.loads(response.read())
    except urllib.error.HTTPError as error:
        return error.code, json.loads(error.read() or b"{}")


NO_LIMIT = ["--rate-per-minute", "1000000000", "--rate-burst", "1000000000"]


def temp_dir():
    return tempfile.TemporaryDirectory(prefix="marvanel-serve-")
