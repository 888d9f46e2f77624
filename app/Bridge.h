// The bitmap bridge between picture controls and planar images.
#pragma once

#include "image/Image.h"

class TImage;

// The control's picture as an RGB image; a picture of another depth is converted to 24 bits
// per pixel first, and the control keeps the converted picture.
void ReadPictureRGB(cImage& image, TImage* control);
// The control's picture as a YUV 4:2:2 image.
void ReadPictureYUV(cImage& image, TImage* control);
// Show the image in the control; the image is left in RGB form.
void ShowPicture(TImage* control, cImage& image);
