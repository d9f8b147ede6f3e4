#!/usr/bin/python3
# A player at a terminal of this user's own (80x25), for the fresh-root
# check: starts PROGRAM on a new pseudo-terminal, reads its screen with pyte
# and types a key only once the screen has been still for a while, so that
# no key reaches a program that is not yet waiting for it.
#
#   fresh-root-game.py play -- PROGRAM NAME
#       a whole Novice game of orbflip: hinting on, then always the first
#       hinted square, "O" to a "no move" box; at the end the high-score
#       table, then ESC and Y to leave
#   fresh-root-game.py keys KEY ... -- PROGRAM [ARG ...]
#       the keys one by one (ESC for the escape key, SPACE for a blank)
#
# Prints the screen each time it settles, then "exit code N". Ends with the
# program's exit code, or 1 (the program killed) when it does not end within
# four minutes (15 seconds after the last of the keys).
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

import pyte

args = sys.argv[1:]
split = args.index("--")
mode, keys, command = args[0], args[1:split], args[split + 1:]
pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm"
    os.execv(command[0], command)

fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
screen = pyte.Screen(80, 25)
stream = pyte.ByteStream(screen)
deadline = time.monotonic() + 240
shown = ""


def settle(quiet=1.0):
    """Reads until the program has written nothing for `quiet` seconds;
    prints the screen when it changed. False once the program is gone."""
    global shown
    last = time.monotonic()
    alive = True
    while time.monotonic() - last < quiet and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if not data:
                alive = False
                break
            stream.feed(data)
            last = time.monotonic()
    now = "\n".join(line.rstrip() for line in screen.display)
    if now != shown:
        shown = now
        print(now + "\n----", flush=True)
    return alive


def send(key):
    os.write(fd, {"ESC": "\033", "SPACE": " "}.get(key, key).encode())


def play():
    settle(3.0)
    send("N")  # Novice
    settle(2.0)
    send("I")  # hinting on
    moves = 0
    while time.monotonic() < deadline and settle():
        if "Novice High Scores" in shown or "Game Over." in shown or "Game over." in shown:
            break
        if "no move" in shown:
            send("O")
            continue
        hint = None
        for row, line in enumerate(screen.display[3:20], start=4):
            at = line.find("::")
            if at >= 0:
                # The square under text column c, row r, as a click finds it.
                hint = ((at + 1 - 14) // 5 + 1, (row - 4) // 2 + 1)
                break
        if hint is None:
            settle(2.0)
            continue
        send(f"{hint[1]}{hint[0]}")  # row, then column
        moves += 1
    print(f"{moves} moves played", flush=True)
    # The table after a placed entry, then leaving: ESC, Y, the table again.
    for key in ("SPACE", "ESC", "Y", "SPACE", "SPACE"):
        settle(2.0)
        send(key)


if mode == "play":
    play()
else:
    settle(3.0)
    for key in keys:
        send(key)
        if not settle(2.0):
            break
    deadline = min(deadline, time.monotonic() + 15)
while time.monotonic() < deadline:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        code = os.waitstatus_to_exitcode(status)
        print(f"exit code {code}")
        sys.exit(code)
    settle(0.5)
print("the program did not end")
os.kill(pid, 9)
sys.exit(1)
