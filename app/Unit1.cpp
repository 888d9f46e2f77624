// The main window: start-up, the File menu, the round trip and the result pages.
#include "app/Unit1.h"

#include "app/Bridge.h"
#include "app/OpenPictureDialog.h"
#include "app/PictureControl.h"
#include "app/Platform.h"
#include "app/Unit2.h"
#include "shell/Commands.h"
#include "shell/Picture.h"
#include "shell/Text.h"
#include "ui_Unit1.h"

#include <QAbstractButton>
#include <QDir>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), OpenPictureDialog1(new TOpenPictureDialog(this)),
      ui(std::make_unique<Ui::TForm1>()) {
    ui->setupUi(this);
    ui->UpDown1->SetAssociate(ui->txtSteps);
    ui->Panel1->installEventFilter(this);

    connect(ui->OpenPicture1, &QAction::triggered, this, &TForm1::OpenClick);
    connect(ui->Reset1, &QAction::triggered, this, &TForm1::ResetMenuClick);
    connect(ui->Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(ui->ClosePageBtn, &QPushButton::clicked, this, &TForm1::ClosePageBtnClick);
    connect(ui->SaveAllBtn, &QPushButton::clicked, this, &TForm1::SaveAllBtnClick);
    connect(ui->rbrBpp, &QRadioButton::clicked, this, &TForm1::rbrLenClick);
    connect(ui->rbrLen, &QRadioButton::clicked, this, &TForm1::rbrLenClick);
    connect(ui->btnCompress, &QPushButton::clicked, this, &TForm1::CompressClick);
    for (QPushButton* button : {ui->btnWavelet4_4, ui->btnDaubechies4, ui->btnDaubechies9_7})
        connect(button, &QPushButton::clicked, this, &TForm1::TransformClick);

    RunGuarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    ProgramFolder = QCoreApplication::applicationDirPath() + QDir::separator();
    OpenPictureDialog1->setDirectory(ProgramFolder);
    FormResize();
    // A bare name: the default picture is looked up in the working folder.
    ui->Image1->SetPicture(LoadPicture(QStringLiteral("zelp.bmp")));
    ShowRoundTrip();
}

void TForm1::FormShow() {
    FormResize();
}

void TForm1::FormResize() {
    ui->Panel2->setFixedWidth(std::max(0, frameGeometry().width() / 2 - 4));
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FormShow();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The time edits and page buttons stay at the right edge of the top band.
    if (watched == ui->Panel1 && event->type() == QEvent::Resize)
        ui->Panel4->move(std::max(0, ui->Panel1->width() - ui->Panel4->width() - 1), 1);
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::OpenClick() {
    const bool chosen = OpenPictureDialog1->exec() == QDialog::Accepted &&
                        !OpenPictureDialog1->selectedFiles().isEmpty();
    const RunningCommand running(this, CommandControls());
    if (chosen)
        ui->Image1->SetPicture(LoadPicture(OpenPictureDialog1->selectedFiles().constFirst()));
    ShowRoundTrip();
}

void TForm1::ResetMenuClick() {
    const RunningCommand running(this, CommandControls());
    ShowRoundTrip();
}

void TForm1::Exit1Click() {
    close();
}

void TForm1::ShowRoundTrip() {
    cImage a, b;
    ReadPictureRGB(a, ui->Image1);
    const auto caption = RoundTrip(a, b);
    // A picture without pixels has no loss to show; the page stays as it is.
    if (!caption) return;
    ShowPicture(ui->Image2, b);
    ui->PageControl1->setTabText(0, QString::fromStdString(*caption));
}

void TForm1::AddResultPage(cImage& image, const QString& caption) {
    auto* sheet = new QWidget;
    const int index = ui->PageControl1->addTab(sheet, caption);
    ui->PageControl1->setCurrentIndex(index);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(scroll);
    auto* picture = new TImage;
    scroll->setWidget(picture);
    ShowPicture(picture, image);
}

TImage* TForm1::PagePicture(int index) const {
    if (index == 0) return ui->Image2;
    QWidget* sheet = ui->PageControl1->widget(index);
    return sheet ? sheet->findChild<TImage*>() : nullptr;
}

void TForm1::ClosePageBtnClick() {
    const int k = ui->PageControl1->currentIndex();
    // The first page, the colour round trip, is never closed.
    if (k <= 0) return;
    delete ui->PageControl1->widget(k);
    ui->PageControl1->setCurrentIndex(k - 1);
}

namespace {

// A file name made from a page caption: path separators and characters no file name can
// hold become "_", so that a caption never chooses the folder a file lands in.
QString FileNameOf(const QString& caption) {
    QString name = caption;
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == QChar(0) || c.unicode() < 32) c = u'_';
    return name;
}

// Written to a temporary file beside `path` that replaces it only once complete, so a failed
// write (a full disk) leaves neither a partial file nor a changed earlier one.
void SavePicture(const QImage& picture, const QString& path, const QString& caption) {
    QSaveFile file(path);
    QString why;
    if (!file.open(QIODevice::WriteOnly))
        why = file.errorString();
    else if (!picture.save(&file, "BMP") && file.error() == QFileDevice::NoError)
        why = QStringLiteral("the picture could not be written");
    // A write that failed is known to commit(), which discards the temporary file and says why.
    else if (!file.commit())
        why = file.errorString();
    if (!why.isEmpty())
        throw std::runtime_error(QStringLiteral("Cannot save the page \"%1\" as \"%2\": %3")
                                     .arg(caption, path, why)
                                     .toStdString());
}

} // namespace

void TForm1::SaveAllBtnClick() {
    const int n = ui->PageControl1->count();
    if (n <= 1) return;
    if (Browse->exec() != QDialog::Accepted) return;
    const QDir folder(Browse->ChosenFolder);
    const RunningCommand running(this, CommandControls());

    // Every page gets its own file within one save; a name used again gets " (2)", " (3)", ...
    QSet<QString> used;
    auto save = [&](int index, const QString& caption) {
        const QString base = FileNameOf(caption);
        QString name = base;
        for (int copy = 2; used.contains(name); ++copy)
            name = base + QStringLiteral(" (%1)").arg(copy);
        used.insert(name);
        SavePicture(PagePicture(index)->Picture(), folder.filePath(name + QStringLiteral(".bmp")),
                    caption);
    };
    save(0, QStringLiteral("Original"));
    for (int i = 1; i < n; ++i)
        save(i, ui->PageControl1->tabText(i));
}

void TForm1::rbrLenClick() {
    if (ui->rbrBpp->isChecked()) {
        ui->txtBpp->setEnabled(true);
        ui->txtLen->setEnabled(false);
    } else if (ui->rbrLen->isChecked()) {
        ui->txtBpp->setEnabled(false);
        ui->txtLen->setEnabled(true);
    }
}

QList<QWidget*> TForm1::CommandControls() const {
    return {ui->Panel1, ui->MainMenu1};
}

CompressTarget TForm1::TargetFromEdits() const {
    CompressTarget target;
    target.Color = ui->chkColor->isChecked();
    target.ByBytes = ui->rbrLen->isChecked();
    if (!target.ByBytes)
        target.Bpp = BppFromText(ui->txtBpp->text().toStdString(), UserDecimalPoint());
    // Read in both modes: a byte count that is not a number stops a bpp target too.
    target.Bytes = BytesFromText(ui->txtLen->text().toStdString());
    return target;
}

void TForm1::UpdateRatioLabels(const CompressTarget& target, int64_t pixels) {
    const Ratios ratios = ComputeRatios(target, pixels);
    QLabel* label = target.ByBytes ? ui->LenBppLabel : ui->BppLenLabel;
    label->setText(QString::fromStdString(ratios.Label));
    label->adjustSize();
    for (auto [edit, ratio] :
         {std::pair{ui->Edit1, ratios.Rgb}, std::pair{ui->Edit4, ratios.Yuv}}) {
        edit->setText(QString::fromStdString(FormatGeneral(ratio, UserDecimalPoint())));
        // A number longer than the edit shows its leading digits.
        edit->setCursorPosition(0);
    }
}

void TForm1::CompressClick() {
    const CompressTarget target = TargetFromEdits();
    // A target the stream cannot hold, or a picture it cannot describe, changes nothing.
    const QImage& picture = ui->Image1->Picture();
    if (const std::string why = CheckCompress(target, picture.width(), picture.height());
        !why.empty())
        throw std::runtime_error(why);

    std::string streamError;
    {
        const RunningCommand running(this, CommandControls());
        BusyCursor busy;
        // With the controls disabled, input waiting here cannot start another command.
        ProcessMessages();
        cImage a;
        ReadPictureRGB(a, ui->Image1);
        UpdateRatioLabels(target, int64_t(a.Width) * a.Height);
        CompressOutcome outcome = CompressPicture(a, target, "Slika.bin");
        ui->Edit2->setText(QString::number(outcome.CompressMs));
        ui->Edit3->setText(QString::number(outcome.DecompressMs));
        AddResultPage(outcome.Decoded, QString::fromStdString(outcome.Caption));
        streamError = outcome.StreamError;
    }
    if (!streamError.empty()) throw std::runtime_error(streamError);
}

void TForm1::TransformClick() {
    const int32_t steps = StepsFromText(ui->txtSteps->text().toStdString());
    if (const std::string why = CheckSteps(steps); !why.empty()) throw std::runtime_error(why);
    QObject* button = sender();
    const int tag = button ? button->property("Tag").toInt() : 0;
    const auto* pushButton = qobject_cast<const QAbstractButton*>(button);
    const std::string caption = pushButton ? pushButton->text().toStdString() : std::string();

    const RunningCommand running(this, CommandControls());
    cImage a;
    ReadPictureYUV(a, ui->Image1);
    if (a.PlaneSamples() <= 0) throw std::runtime_error("There is no picture to transform.");
    TransformOutcome outcome = TransformPicture(a, tag, steps, caption, "PelkWT.txt");
    ui->Edit2->setText(QString::number(outcome.Ms));
    AddResultPage(outcome.Coefficients, QString::fromStdString(outcome.Caption));
    if (!outcome.DumpError.empty()) throw std::runtime_error(outcome.DumpError);
}
