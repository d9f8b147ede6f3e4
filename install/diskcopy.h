// Copying from the installation disks: INSTALL.DAT loaded into the
// installer's table, the archives of one kind run into a target directory
// (after one question before anything existing is overwritten), the disk
// prompt, and the choice of optional utilities.
#pragma once
#include <string>

namespace install {

// Reads SourceDirectory + INSTALL.DAT into the entry table. A file that
// cannot be opened, or that the tables cannot hold, ends the program
// (code 1) after its message.
void LoadInstallDat();

// Runs every entry of `kind` whose archive name is `filter` (empty: all)
// with `target` as the current directory. Sets AbortFlag when the target
// cannot be entered or created, or the overwrite question is answered No.
void InstallEntries(int kind, const std::string& filter, const std::string& target);

// Asks for installation disk n and waits for a key.
void DiskPrompt(int n);

// The "Install Utilities" choice, and the last step of a new installation
// and of an update (without the directory screen).
void InstallUtilities(bool withDirectoryScreen);

// The screen shown when a target directory can be neither entered nor
// created; sets AbortFlag.
void DestinationDirectoryError();

// At most this many utilities are offered.
inline constexpr size_t kMaxUtilities = 18;

}  // namespace install
