// Writing the command-line tool's pictures to files in the format their names ask for.
#pragma once

#include <QImage>

#include <string>

// Write the picture to `path` (bytes as given on the command line) in the format of the
// name's extension, as far as Qt writes it; a name without an extension gets a bitmap, which
// a 24-bit picture fills at 24 bits per pixel. A file is replaced only once the whole picture
// is written: a failed write leaves an earlier file unchanged and no partial one; a pipe or a
// device is written directly. Returns why the file was not written completely, as one sentence
// naming the file; empty when it was written.
std::string WritePictureFile(const QImage& picture, const std::string& path);

// The extension of the path's last name, in small letters ("png" for "a/B.PNG"); empty when it
// has none.
std::string ExtensionOf(const std::string& path);
