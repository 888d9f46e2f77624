// What kind of file a path names, for commands that open only regular files as input.
#pragma once

#include <QString>

#include <string>

// Why the path cannot be opened as an input file ("it is a folder", "it is a named pipe",
// ...); empty for a regular file, or a link to one, and for a path that names nothing (opening
// it reports that). A pipe or a device would hang a reader or never end.
std::string NotARegularFile(const QString& path);
