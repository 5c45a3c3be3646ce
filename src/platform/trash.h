// The desktop's trash: a file put there can be restored from the file manager, where deleting it
// outright could not be taken back.
#pragma once
#include <string>

namespace kelbrin {

// Moves the file (or link) at `path` to the trash: on Linux the freedesktop trash (the home trash
// for the home's file system, else the trash at the top of the file's own file system, else the
// home trash by a copy), with its .trashinfo; on Windows the recycle bin. Throws FileError and
// leaves the file where it is when it cannot.
void move_to_trash(const std::string& path);

}  // namespace kelbrin
