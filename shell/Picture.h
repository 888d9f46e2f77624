// Pictures between files, Qt images and planar images: loading with the checks a damaged
// file needs, and the bitmap bridge shared by the desktop program and the command-line tool.
#pragma once

#include "image/Image.h"

#include <QImage>
#include <QString>

// Load a picture file as 24 bits per pixel. Throws std::runtime_error with a text that names
// the file and says what is wrong when it is missing, not a picture, damaged or empty.
QImage LoadPicture(const QString& path);

// The picture's pixels as an RGB image: Plane0 red, Plane1 green, Plane2 blue, 0..255.
// The picture must be 24 bits per pixel (as LoadPicture gives it).
void ReadPictureRGB(cImage& image, const QImage& picture);
// The picture as a YUV 4:2:2 image, by the same rule as ConvertToYUV.
void ReadPictureYUV(cImage& image, const QImage& picture);
// Render the image into displayable RGB (it stays in that form) and return it as a 24-bit
// picture; each sample gives its low 8 bits.
QImage PictureFromImage(cImage& image);
