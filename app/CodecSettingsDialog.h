// TCodecSettings: Tools > Codec Settings..., the settings the stream carries (levels, chroma
// shift, partition) for Compress and the Rate-Distortion page, with what each does and the
// layout they give on the working picture.
#pragma once

#include "shell/Commands.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QSpinBox;

class TCodecSettings : public QDialog {
    Q_OBJECT
  public:
    explicit TCodecSettings(QWidget* parent = nullptr);

    // Show these settings, described for a picture of that size.
    void Show(const CodecSettings& settings, bool color, int32_t width, int32_t height);
    CodecSettings Settings() const;

    QSpinBox* Levels;
    QSpinBox* ChromaShift;
    QSpinBox* Partition;
    // The layout the settings give, or why the picture cannot take them.
    QLabel* Layout;
    QDialogButtonBox* Buttons;

  private:
    void Describe();

    bool color_ = true;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
