// Writing the command-line tool's pictures to files in the format their names ask for.
#pragma once

#include "shell/OutputFile.h"

#include <QImage>

#include <string>

// The command's output picture of that name: in the format of the name's extension, as far
// as Qt writes it; a name without an extension gets a bitmap, which a 24-bit picture fills at
// 24 bits per pixel. Refused (std::runtime_error, one sentence naming the file) when Qt writes
// no such format or the file cannot be opened, before the command writes anything.
OutputFile& AddPictureOutput(OutputFiles& outputs, const std::string& path);

// Encode the picture into the output file that AddPictureOutput opened. Returns why the
// encoder failed, as one sentence naming the file; empty when it did not (a failed write is
// then Commit's to tell).
std::string WritePicture(const QImage& picture, OutputFile& file);

// "Cannot write the picture "NAME": WHY."
std::string CannotWritePicture(const std::string& path, const std::string& why);

// The extension of the path's last name, in small letters ("png" for "a/B.PNG"); empty when it
// has none.
std::string ExtensionOf(const std::string& path);
