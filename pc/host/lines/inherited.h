// The descriptors the process was given by whoever started it (a BBS that
// hands a door its caller's connection), told apart from the ones the
// program opened itself (its signal wake-up pipe, the sysop's terminal, its
// files): a line named by a descriptor number must be one of the former.
#pragma once
#include <string>

namespace pc::host {

// Notes which descriptors are open now. Called first thing in a program's
// main(), before the program opens any descriptor of its own.
void NoteInheritedDescriptors();

// Empty when `fd` may carry a caller's line, else why not ("descriptor 3 is
// not open"). Once NoteInheritedDescriptors ran, only a descriptor open at
// that moment and open still qualifies; a process that never noted them (a
// test that embeds a machine) takes any open descriptor.
std::string InheritedDescriptorProblem(int fd);

}  // namespace pc::host
