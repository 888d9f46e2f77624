// File > Open Stream...: a stream file decoded into a result page.
#pragma once

#include "image/Image.h"

#include <QString>

class QFileDialog;
class QImage;
class QWidget;

// A decoded stream file as a result page shows it.
struct StreamPage {
    // The decoded picture, in YUV form.
    cImage Picture;
    // "[Compressed]: RMSE = ..., PSNR = ..." measured against the working picture when it has
    // the stream's size; otherwise "[Compressed]: " and the file's name.
    QString Caption;
    // Whether the caption measures the picture against the working picture.
    bool Measured = false;
    // The file and the fields of its header, one to a line.
    QString ToolTip;
    // When the file holds fewer words than its stream: the sentence wavelet-cli prints.
    QString Truncated;
};

// Decode the stream file at `path` as wavelet-cli decompress does, with the same limits and
// messages: anything it refuses throws std::runtime_error with the same text.
StreamPage OpenStream(const QString& path, const QImage& working);

// The dialog that picks a stream file.
QFileDialog* NewOpenStreamDialog(QWidget* parent);
