// Input files by their names' bytes, and names as messages show them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The name as messages show it, on one line whatever it holds: its UTF-8 text as it is, each
// byte that is not part of UTF-8 as \xFF, control characters as \n, \t, \r or \x01, and a
// backslash as \\ (so that a name holding the text "\xFF" is told apart).
std::string ShownName(std::string_view name);

// Why the path cannot be opened as an input file ("it is a folder", "it is a named pipe",
// ...); empty for a regular file, or a link to one, and for a path that names nothing (opening
// it reports that). A pipe or a device would hang a reader or never end.
std::string NotARegularFile(const std::string& path);

// Opens the file at `path` (bytes as the file system names it) for reading, when it is a
// regular file or a link to one, and returns its descriptor, which the caller closes. Else
// returns -1 and `why` says what is wrong: the system's words when it cannot be opened ("No
// such file or directory", "Permission denied", ...) or what else it is, as NotARegularFile
// says. A named pipe is refused without waiting for a writer.
int OpenInputFile(const std::string& path, std::string& why);

// The first of a program's arguments that is not an option (a word that starts with "-"), or
// the first word after "--", as its bytes; `fallback` when there is none.
std::string FirstFileArgument(int argc, const char* const* argv, std::string fallback);

// Why writing `output` is refused: when it is one of the regular files `inputs` (the same
// device and inode, however either name is spelt), one sentence naming both; else empty.
std::string WritesOverInput(const std::string& output, const std::vector<std::string>& inputs);

// Whether two outputs, each named by the file it reaches (links followed), would be written to
// one file: the same file (however its name is spelt, a hard link included) or the same new
// name in the same folder. A character device (such as /dev/null) takes any number of writes
// and is no one file.
bool NameOneFile(const std::string& a, const std::string& b);
