// The bitmap bridge between picture controls and planar images, and the shell's texts as Qt
// shows them.
#pragma once

#include "image/Image.h"
#include "image/RgbPicture.h"

#include <QString>

#include <string>
#include <vector>

class TImage;

// The control's picture as an RGB image; a picture of another depth is converted to 24 bits
// per pixel first, and the control keeps the converted picture.
void ReadPictureRGB(cImage& image, TImage* control);
// The control's picture as a YUV 4:2:2 image.
void ReadPictureYUV(cImage& image, TImage* control);
// The control's picture as interleaved 8-bit pixels, converted to 24 bits as ReadPictureRGB
// converts it.
RgbPicture ReadRgbPicture(TImage* control);
// Show the image in the control, rendered to RGB when it is in YUV form.
void ShowPicture(TImage* control, const cImage& image);
// The lines of a tip as one text.
QString TipText(const std::vector<std::string>& lines);
