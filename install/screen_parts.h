// What the files of the terminal layer (screen, colours, output, choice bar,
// key decoding) need of each other beyond screen.h: the start of each part,
// run by ScreenStart, and the keyboard read that output watches with.
#pragma once

#include "install/screen.h"

namespace install {

// Each part back to its state at start: output through the console hooks,
// an empty type-ahead ring with the host's remote input, colour 1 pushed.
void StartOutput();
void StartKeys();
void StartColours();

// A key from the BIOS; Alt-X leaves the program.
KeyEvent ReadKeyboard();

// Output suppressed after a stopped drawing comes back: input is asked for.
void ResumeOutput();

}  // namespace install
