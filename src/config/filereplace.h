// Replacing a file's content safely: the new bytes go into a temporary file
// beside it, are flushed to the disk and then take the file's place in one
// rename (also made durable), so a failure or a power loss leaves the old
// content or the new one, never a mix.  The old file's access rights are
// kept, and a symbolic link is written through to the file it names.  Any
// thread (the functions share no state but a counter for the temporary
// names).
#pragma once
#include <string>

// Writes all of `data` to the open descriptor; false on a write error.
bool WriteAll(int fd, const std::string& data);

// False (the old file untouched, no temporary file left) when anything
// fails.
// With `ownerOnly` the new file is readable and writable by its owner only
// (0600), whatever the old one's rights were.
bool ReplaceFileContent(std::string path, const std::string& data, bool ownerOnly = false);
