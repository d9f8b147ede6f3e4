// The installer's top level: start-up, the main menu and its four choices,
// the directory screen and the closing screens.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace install {

// The whole program.
void RunInstaller();

// The units the installer shares with the door library, then its screen
// layer, started in their order: multitasker detection, the host-service
// client, the file layer, the BBS files (HomeDirectory empty, the default
// palette in the configuration), the local mouse and the terminal layer.
void InstallerLibraryStart();

// The title of the current screen, spaced out, centred in colour 6 on a
// cleared screen (rows 1 to 24), then two empty lines.
void ScreenHeader();
// The spaced form of a title: every character followed by one blank, the
// last blank removed.
std::string SpacedTitle(const std::string& title);

// Each text on a line of its own.
void WriteLines(std::initializer_list<std::string_view> lines);

// A directory refused on a form's screen: on `row`, in colour 8, how long
// it may be and how long it is (its closing backslash not counted).
void ShowRefusal(int row, const std::string& label, size_t longest, const std::string& directory);

// The directory screen (ScreenHeader already drawn): source and
// destination, both in their full form once confirmed; loads INSTALL.DAT
// unless cancelled (AbortFlag). A destination longer than `longest` (its
// closing backslash included) is refused there and asked for again.
void ChooseDirectories(size_t longest);

// The longest destination each choice takes: a new system's data files
// name directories below it in fields of their own; an update writes the
// menu directory into the configuration.
size_t LongestNewSystemDestination();
size_t LongestUpdateDestination();

void InstallNewSystem();
void InstallUpdate();

}  // namespace install
