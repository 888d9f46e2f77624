// The codec settings dialog.
#include "app/CodecSettingsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A spin box found by its object name that clamps what is typed to [low, high]; Qt parents it to
// `parent`, which deletes it.
QSpinBox* NewSetting(const QString& name, int low, int high, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(low, high);
    return box;
}

// An explanation under a setting, wrapped to the form's width and at 90% of the label's default
// point size.
QLabel* Sentence(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    return label;
}

} // namespace

// The spin boxes get their ranges here: levels 0 to 15, chroma shift 0 to 7, partition -128 to
// 127. Every child is parented to the dialog, which deletes them.
TCodecSettings::TCodecSettings(QWidget* parent)
    : QDialog(parent), Levels(NewSetting(QStringLiteral("CodecLevels"), 0, 15, this)),
      ChromaShift(NewSetting(QStringLiteral("CodecChromaShift"), 0, 7, this)),
      Partition(NewSetting(QStringLiteral("CodecPartition"), -128, 127, this)),
      Layout(new QLabel(this)),
      Buttons(new QDialogButtonBox(
          QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset, this)) {
    setObjectName(QStringLiteral("CodecSettingsDialog"));
    setWindowTitle(QStringLiteral("Codec Settings"));
    Layout->setObjectName(QStringLiteral("CodecLayout"));
    Layout->setWordWrap(true);
    Layout->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Each setting is followed by a row holding only its explanation, which spans both columns of
    // the form.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Levels:"), Levels);
    form->addRow(Sentence(QStringLiteral("Levels of the wavelet transform: each splits the low "
                                         "band again, packing more of the energy into fewer "
                                         "coefficients."),
                          this));
    form->addRow(QStringLiteral("&Chroma shift:"), ChromaShift);
    form->addRow(Sentence(QStringLiteral("The chroma bands run at 2^S times luma's threshold, so "
                                         "chroma reaches each bit plane S passes after luma: a "
                                         "coarser chroma for the same bytes."),
                          this));
    form->addRow(QStringLiteral("&Partition:"), Partition);
    form->addRow(Sentence(QStringLiteral("0 or below: the dyadic layout over Levels + Partition "
                                         "levels, a band a subband. Above 0: a grid of blocks, "
                                         "each coded as a band with its own threshold."),
                          this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Layout);
    layout->addWidget(Buttons);
    setMinimumWidth(360);

    // A change to any of the three boxes describes the layout again, so the text and the Ok button
    // follow the values as they are typed.
    for (QSpinBox* box : {Levels, ChromaShift, Partition})
        connect(box, &QSpinBox::valueChanged, this, &TCodecSettings::Describe);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Reset loads default-constructed CodecSettings but keeps the picture the dialog was last
    // shown for, so the description stays about the same working picture.
    connect(Buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
            [this] { Show(CodecSettings(), color_, width_, height_); });
}

// The picture is stored before the values are set because each setValue that changes a value emits
// valueChanged, which calls Describe with the stored size. The final Describe covers the case
// where all three values were already equal and no signal fired.
void TCodecSettings::Show(const CodecSettings& settings, bool color, int32_t width,
                          int32_t height) {
    color_ = color;
    width_ = width;
    height_ = height;
    Levels->setValue(settings.Levels);
    ChromaShift->setValue(settings.ChromaShift);
    Partition->setValue(settings.Partition);
    Describe();
}

CodecSettings TCodecSettings::Settings() const {
    return {Levels->value(), ChromaShift->value(), Partition->value()};
}

// DescribeSettings decides both the text and whether the picture can take the settings. Settings
// it refuses turn the text dark red and disable Ok, so the dialog can be accepted only with
// settings that fit the stored picture.
void TCodecSettings::Describe() {
    const SettingsLayout layout = DescribeSettings(Settings(), color_, width_, height_);
    const QString picture = QStringLiteral("On the working picture, %1 x %2 in %3: ")
                                .arg(width_)
                                .arg(height_)
                                .arg(color_ ? QStringLiteral("colour") : QStringLiteral("grey"));
    Layout->setText(picture + QString::fromStdString(layout.Text));
    // Starts from the dialog's palette each time, so that settings that become valid again return
    // the text to its normal colour.
    QPalette shade = palette();
    if (!layout.Valid) shade.setColor(QPalette::WindowText, QColor(0xb0, 0, 0));
    Layout->setPalette(shade);
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(layout.Valid);
}
