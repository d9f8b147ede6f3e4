// The installer's top level: start-up, the main menu and its four choices,
// the directory screen and the closing screens.
#pragma once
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

// The directory screen (ScreenHeader already drawn): source and
// destination; loads INSTALL.DAT unless cancelled (AbortFlag).
void ChooseDirectories();

void InstallNewSystem();
void InstallUpdate();

}  // namespace install
