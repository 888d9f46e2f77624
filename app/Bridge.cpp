// The bitmap bridge over the shared picture code.
#include "app/Bridge.h"

#include "app/PictureControl.h"
#include "shell/Picture.h"

#include <QStringList>

// Converts on the control itself, so after the first call the control holds the RGB888 copy and
// later reads skip the conversion; a null picture is returned as it is. The result refers to the
// control's picture and is valid only until that picture is next set.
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

RgbPicture ReadRgbPicture(TImage* control) {
    return RgbPictureOf(Picture24(control));
}

void ShowPicture(TImage* control, const cImage& image) {
    control->SetPicture(PictureFromImage(image));
}

// Joined with newlines; an empty vector gives an empty text.
QString TipText(const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines)
        text.append(QString::fromStdString(line));
    return text.join(u'\n');
}
