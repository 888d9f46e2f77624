// The bitmap bridge over the shared picture code.
#include "app/Bridge.h"

#include "app/PictureControl.h"
#include "shell/Picture.h"

static const QImage& Picture24(TImage* control) {
    if (control->Picture().format() != QImage::Format_RGB888 && !control->Picture().isNull())
        control->SetPicture(control->Picture().convertToFormat(QImage::Format_RGB888));
    return control->Picture();
}

void ReadPictureRGB(cImage& image, TImage* control) {
    ::ReadPictureRGB(image, Picture24(control));
}

void ReadPictureYUV(cImage& image, TImage* control) {
    ::ReadPictureYUV(image, Picture24(control));
}

void ShowPicture(TImage* control, cImage& image) {
    control->SetPicture(PictureFromImage(image));
}
