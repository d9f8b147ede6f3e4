// The "File Creation Only" choice and the data-file step of a new
// installation: the five questions, the warning before existing data files
// are overwritten, and the writing of the files.
#pragma once

namespace install {

// With the directory screen for "File Creation Only". Sets AbortFlag when
// cancelled; nothing is written then.
void CreateDataFiles(bool withDirectoryScreen);

}  // namespace install
