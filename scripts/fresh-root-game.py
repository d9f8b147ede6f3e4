#!/usr/bin/python3
# A whole Novice game of orbflip in local mode on a terminal of this user's
# own, played to the end: hinting on, then always the first hinted square
# (the screen is read with pyte), "O" to a "no move" box. At the end the
# high-score table, then ESC and Y to leave. Ends with the game's exit code;
# 1 when the game does not end within four minutes.
#   fresh-root-game.py PROGRAM NAME
import os
import pty
import select
import sys
import time

import pyte

program, name = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm"
    os.execv(program, [program, name])

import fcntl
import struct
import termios

fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
screen = pyte.Screen(80, 25)
stream = pyte.ByteStream(screen)
deadline = time.monotonic() + 240


def settle(quiet=1.0):
    """Reads until the program has written nothing for `quiet` seconds."""
    last = time.monotonic()
    while time.monotonic() - last < quiet and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                return False
            if not data:
                return False
            stream.feed(data)
            last = time.monotonic()
    return True


def text():
    return "\n".join(screen.display)


def send(keys):
    os.write(fd, keys.encode())


settle(3.0)
send("N")  # Novice
settle(2.0)
send("I")  # hinting on
moves = 0
while time.monotonic() < deadline:
    if not settle():
        break
    shown = text()
    if "Novice High Scores" in shown or "Game Over." in shown or "Game over." in shown:
        break
    if "no move" in shown:
        send("O")
        continue
    hint = None
    for row, line in enumerate(screen.display[3:20], start=4):
        at = line.find("::")
        if at >= 0:
            hint = ((at + 1 - 14) // 5 + 1, (row - 4) // 2 + 1)
            break
    if hint is None:
        settle(2.0)
        continue
    x, y = hint
    send(f"{y}{x}")
    moves += 1
print(f"{moves} moves played")
# The table after a placed entry, then leaving: ESC, Y, and the table again.
for keys in (" ", "\033", "Y", " ", " "):
    settle(2.0)
    send(keys)
settle(2.0)
end = time.monotonic() + 10
while time.monotonic() < end:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        code = os.waitstatus_to_exitcode(status)
        print(f"exit code {code}")
        sys.exit(code)
    settle(0.5)
print(text())
print("the game did not end")
os.kill(pid, 9)
sys.exit(1)
