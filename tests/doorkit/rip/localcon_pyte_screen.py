#!/usr/bin/python3
"""Plays a caller's received bytes (code page 437) on an independent
80 x 24 terminal emulator (pyte) and prints its screen: 24 lines of 80
cells, each "CC:AA" in hex, the character in code page 437 and a PC text
attribute (foreground 0-7, +8 bold, background << 4, +80h blink).

usage: localcon_pyte_screen.py BYTES_FILE
"""
import sys

import pyte

PC_COLOUR = {"black": 0, "blue": 1, "green": 2, "cyan": 3,
             "red": 4, "magenta": 5, "brown": 6, "white": 7}


class Screen(pyte.Screen):
    # pyte keeps no blink; carry SGR 5/25 in the italics flag instead.
    def select_graphic_rendition(self, *attrs, **kwargs):
        attrs = [3 if a == 5 else 23 if a == 25 else a for a in attrs]
        super().select_graphic_rendition(*attrs, **kwargs)


def attribute(char):
    fg = PC_COLOUR.get(char.fg, 7)
    bg = PC_COLOUR.get(char.bg, 0)
    attr = fg | (bg << 4)
    if char.bold:
        attr |= 0x08
    if char.italics:
        attr |= 0x80
    return attr


def main():
    data = open(sys.argv[1], "rb").read().decode("cp437")
    screen = Screen(80, 24)
    pyte.Stream(screen).feed(data)
    for y in range(24):
        line = screen.buffer[y]
        cells = []
        for x in range(80):
            ch = line[x]
            code = ch.data.encode("cp437", errors="replace")[:1] or b" "
            cells.append("%02X:%02X" % (code[0], attribute(ch)))
        print(" ".join(cells))


if __name__ == "__main__":
    main()
