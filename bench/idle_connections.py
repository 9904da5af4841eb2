#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Holds N idle keep-alive connections to the service for a while, as phones that opened a
page and went quiet: each asks for the form once, then sends nothing. A connection the
service closes (idle too long) is opened again at once. Spread over several loopback
addresses, 30 each, under the service's per-address limit. Prints the fewest held at once.

    idle_connections.py PORT COUNT SECONDS
"""
import selectors
import socket
import sys
import time

PER_ADDRESS = 30


def open_one(port, index, selector):
    source = "127.0.1.%d" % (1 + index // PER_ADDRESS)
    sock = socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(source, 0))
    sock.sendall(b"GET / HTTP/1.1\r\nHost: bench\r\n\r\n")
    sock.setblocking(False)
    selector.register(sock, selectors.EVENT_READ, index)


def main():
    port, count, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    selector = selectors.DefaultSelector()
    for index in range(count):
        open_one(port, index, selector)
    end = time.monotonic() + seconds
    fewest, reopened = count, 0
    while time.monotonic() < end:
        for key, _ in selector.select(timeout=0.5):
            try:
                data = key.fileobj.recv(65536)
            except OSError:
                data = b""
            if not data:  # closed by the service: open another in its place
                selector.unregister(key.fileobj)
                key.fileobj.close()
                fewest = min(fewest, len(selector.get_map()))
                open_one(port, key.data, selector)
                reopened += 1
    print("idle connections: %d held, never fewer than %d, %d opened again" %
          (len(selector.get_map()), fewest, reopened))


if __name__ == "__main__":
    main()
