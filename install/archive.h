// Running an installation archive: a program on the installation disk that
// unpacks its files into the current directory.
#pragma once
#include <cstdint>
#include <string>

namespace install {

// Notes the interrupt vectors in force when the program started, before
// the installer puts its own handlers in.
void NoteStartVectors();

// Runs `program` with an empty command line in the current directory and
// waits for it. While it runs the vectors noted at start are in force
// instead of the installer's, and every video BIOS call does nothing. The
// DOS error of starting it (0 = it ran; its own result is not looked at).
uint16_t RunArchive(const std::string& program);

}  // namespace install
