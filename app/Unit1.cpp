// The main window: start-up, the File menu, the round trip and the result pages.
#include "app/Unit1.h"

#include "app/AboutBox.h"
#include "app/Bridge.h"
#include "app/CodecSettingsDialog.h"
#include "app/Export.h"
#include "app/Folders.h"
#include "app/OpenPictureDialog.h"
#include "app/OpenStream.h"
#include "app/PageViews.h"
#include "app/PassesPage.h"
#include "app/PictureControl.h"
#include "app/Platform.h"
#include "app/ProgressiveSlider.h"
#include "app/RateDistortionPage.h"
#include "app/RegionPanel.h"
#include "app/ScrollBox.h"
#include "app/StreamMapView.h"
#include "app/Unit2.h"
#include "app/WalkthroughDialog.h"
#include "codec/PrefixDecoder.h"
#include "image/Difference.h"
#include "shell/CommandLine.h"
#include "shell/Commands.h"
#include "shell/Files.h"
#include "shell/OutputFile.h"
#include "shell/Picture.h"
#include "shell/Text.h"
#include "ui_Unit1.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QResizeEvent>
#include <QSet>
#include <QSettings>
#include <QShortcut>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace {

// The absolute form of a name's bytes, with "." and ".." taken out; links stay as they are.
std::string AbsoluteName(const std::string& path) {
    // The error_code overload does not throw; on failure the error is dropped and the result is
    // empty. lexically_normal works on the text alone, so "a/./b/../c" becomes "a/c" without
    // touching the disk.
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// The line of a page's tip that Copy Command Line copies, after this label.
const QString kCommandLineLabel = QStringLiteral("Command line: ");

QString WithCommandLine(const QString& tip, const std::string& commandLine) {
    // The command line goes on the tip's last line, after kCommandLineLabel, where PageMenu finds
    // it to copy.
    return tip + u'\n' + kCommandLineLabel + QString::fromStdString(commandLine);
}

} // namespace

// Menu commands are added beside the designed ones, then the status bar, the viewer links, the
// region dock and the round-trip bar are built. FormCreate runs last, once every signal is
// connected.
TForm1::TForm1(QWidget* parent, std::string startPicture)
    : QMainWindow(parent), OpenPictureDialog1(new TOpenPictureDialog(this)),
      OpenStreamDialog1(NewOpenStreamDialog(this)), CodecSettingsDialog1(new TCodecSettings(this)),
      ui(std::make_unique<Ui::TForm1>()), startPicture_(std::move(startPicture)) {
    // setupUi must run first, because every ui member used below is created by it.
    ui->setupUi(this);
    // Beside the commands the window was designed with: File > Open Stream... and Help > About.
    auto* openStream = new QAction(QStringLiteral("Open &Stream..."), this);
    openStream->setObjectName(QStringLiteral("OpenStream1"));
    // Inserting before Reset1 puts each new command above it in the File menu.
    ui->File1->insertAction(ui->Reset1, openStream);
    connect(openStream, &QAction::triggered, this, &TForm1::OpenStreamClick);
    // The pages written out: the active one as a figure, all of them as a report.
    auto* exportFigure = new QAction(QStringLiteral("Export &Figure..."), this);
    exportFigure->setObjectName(QStringLiteral("ExportFigure1"));
    ui->File1->insertAction(ui->Reset1, exportFigure);
    connect(exportFigure, &QAction::triggered, this, &TForm1::ExportFigureClick);
    auto* exportReport = new QAction(QStringLiteral("Export Re&port..."), this);
    exportReport->setObjectName(QStringLiteral("ExportReport1"));
    ui->File1->insertAction(ui->Reset1, exportReport);
    connect(exportReport, &QAction::triggered, this, &TForm1::ExportReportClick);
    QMenu* help = ui->MainMenu1->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* about = help->addAction(QStringLiteral("&About Wavelet"));
    about->setObjectName(QStringLiteral("About1"));
    connect(about, &QAction::triggered, this, &TForm1::AboutClick);
    auto* walkthrough = new QAction(QStringLiteral("Coder &Walkthrough..."), this);
    walkthrough->setObjectName(QStringLiteral("CoderWalkthrough1"));
    ui->Tools1->addAction(walkthrough);
    connect(walkthrough, &QAction::triggered, this, &TForm1::CoderWalkthroughClick);
    ui->UpDown1->SetAssociate(ui->txtSteps);
    // This lets eventFilter keep Panel4 at Panel1's right edge on every resize.
    ui->Panel1->installEventFilter(this);
    // Group frames as the form was drawn: the top line runs through the title, and the
    // controls placed below it stay inside the frame.
    ui->Panel1->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
    setAcceptDrops(true);
    // Screen readers name an edit by the label beside it, not by its group's title.
    for (auto [edit, name] :
         {std::pair{ui->txtBpp, "Bits per pixel"}, std::pair{ui->txtLen, "File length in bytes"},
          std::pair{ui->Edit1, "RGB compressed"}, std::pair{ui->Edit4, "YUV compressed"},
          std::pair{ui->txtSteps, "Steps"}, std::pair{ui->Edit2, "Compress time [ms]"},
          std::pair{ui->Edit3, "Decompress time [ms]"}})
        edit->setAccessibleName(QString::fromLatin1(name));
    ui->UpDown1->setAccessibleName(QStringLiteral("Steps up or down"));

    // The status bar: the pixel under the pointer in both panes, the picture's size, the zoom
    // and the view buttons.
    pixelLabel_ = new QLabel(ui->StatusBar1);
    pixelLabel_->setObjectName(QStringLiteral("PixelLabel"));
    // The label is Ignored horizontally, so a long pixel line does not widen the status bar or the
    // window.
    pixelLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sizeLabel_ = new QLabel(ui->StatusBar1);
    sizeLabel_->setObjectName(QStringLiteral("SizeLabel"));
    zoomLabel_ = new QLabel(ui->StatusBar1);
    zoomLabel_->setObjectName(QStringLiteral("ZoomLabel"));
    ui->StatusBar1->addWidget(pixelLabel_, 1);
    ui->StatusBar1->addPermanentWidget(sizeLabel_);
    ui->StatusBar1->addPermanentWidget(zoomLabel_);
    // Each button takes its action as its default action, so it shows the action's checked and
    // enabled state and follows it.
    for (QAction* action : {ui->FitToPane1, ui->ActualSize1, ui->LinkedViews1}) {
        auto* button = new QToolButton(ui->StatusBar1);
        button->setObjectName(action->objectName() + QStringLiteral("Button"));
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        ui->StatusBar1->addPermanentWidget(button);
    }
    // Ctrl+= is added beside the platform's Zoom In key.
    ui->ZoomIn1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence::ZoomIn});
    connect(ui->ZoomIn1, &QAction::triggered, this, &TForm1::ZoomInClick);
    connect(ui->ZoomOut1, &QAction::triggered, this, &TForm1::ZoomOutClick);
    connect(ui->FitToPane1, &QAction::triggered, this, &TForm1::FitToPaneClick);
    connect(ui->ActualSize1, &QAction::triggered, this, &TForm1::ActualSizeClick);
    connect(ui->LinkedViews1, &QAction::triggered, this, &TForm1::LinkedViewsClick);
    // The two fixed viewers are wired here; each result page's viewer is wired in AddResultPage.
    ConnectViewer(ui->ScrollBox1);
    ConnectViewer(ui->ScrollBox2);
    // Changing page relinks the viewers; the comparison lists and the region frame are also
    // refreshed by the connections below.
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TForm1::LinkViews);
    auto* compareWith = new QAction(QStringLiteral("Compare &With..."), this);
    compareWith->setObjectName(QStringLiteral("CompareWith1"));
    compareWith->setToolTip(
        QStringLiteral("The page the current result page is compared with: the original or "
                       "another page of its size"));
    ui->View1->addAction(compareWith);
    connect(compareWith, &QAction::triggered, this, &TForm1::CompareWithClick);
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TForm1::OfferComparisons);
    regionPanel_ = new TRegionPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, regionPanel_);
    regionPanel_->hide();
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TForm1::ShowRegion);
    ui->PageControl1->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->PageControl1->tabBar(), &QWidget::customContextMenuRequested, this,
            &TForm1::PageMenu);
    auto* clearRegion = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(clearRegion, &QShortcut::activated, this, [this] { SetRegion(QRect()); });
    // The round-trip bar starts with no original; ShowRoundTrip gives it one once the round trip
    // exists.
    roundTripBar_ = new TDifferenceBar(ui->Image2, QImage());
    AddToSheet(ui->YUVSheet, roundTripBar_);
    LinkViews();
    ShowRecentPictures();

    connect(ui->OpenPicture1, &QAction::triggered, this, &TForm1::OpenClick);
    connect(ui->Reset1, &QAction::triggered, this, &TForm1::ResetMenuClick);
    connect(ui->Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(ui->ClosePageBtn, &QPushButton::clicked, this, &TForm1::ClosePageBtnClick);
    connect(ui->SaveAllBtn, &QPushButton::clicked, this, &TForm1::SaveAllBtnClick);
    connect(ui->rbrBpp, &QRadioButton::clicked, this, &TForm1::rbrLenClick);
    connect(ui->rbrLen, &QRadioButton::clicked, this, &TForm1::rbrLenClick);
    connect(ui->btnCompress, &QPushButton::clicked, this, &TForm1::CompressClick);
    // Enter in a target edit compresses.
    for (QLineEdit* edit : {ui->txtBpp, ui->txtLen})
        connect(edit, &QLineEdit::returnPressed, ui->btnCompress, &QPushButton::click);
    connect(ui->RateDistortion1, &QAction::triggered, this, &TForm1::RateDistortionClick);
    connect(ui->CodecSettings1, &QAction::triggered, this, &TForm1::CodecSettingsClick);
    // The dialog is window-modal: open() in CodecSettingsClick returns at once, and the result
    // comes through accepted.
    CodecSettingsDialog1->setWindowModality(Qt::WindowModal);
    // Settings changes only on accept; cancelling keeps the settings as they were.
    connect(CodecSettingsDialog1, &QDialog::accepted, this,
            [this] { Settings = CodecSettingsDialog1->Settings(); });
    // All three transform buttons share TransformClick, which tells them apart by the sender's Tag
    // property.
    for (QPushButton* button : {ui->btnWavelet4_4, ui->btnDaubechies4, ui->btnDaubechies9_7})
        connect(button, &QPushButton::clicked, this, &TForm1::TransformClick);

    // FormCreate runs last, so its ShowRoundTrip finds roundTripBar_, the status labels and the
    // region panel made above.
    RunGuarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    // The trailing separator lets a file name be appended directly.
    ProgramFolder = QCoreApplication::applicationDirPath() + QDir::separator();
    OpenPictureDialog1->setDirectory(LastFolder(QStringLiteral("Open"), ProgramFolder));
    // Stream files are written to the working folder.
    OpenStreamDialog1->setDirectory(LastFolder(QStringLiteral("OpenStream"), QDir::currentPath()));
    FormResize();
    // The picture at start-up is shown 1:1, whatever the screen; Fit to Pane reduces it.
    for (TScrollBox* box : {ui->ScrollBox1, ui->ScrollBox2})
        box->SetFit(TScrollBox::Fitting::Free);
    // A bare name: the default picture is looked up in the working folder.
    ui->Image1->SetPicture(LoadPicture(startPicture_));
    // This absolute name is the one the recent list, the command lines and the report titles use.
    pictureFile_ = AbsoluteName(startPicture_);
    ShowRoundTrip();
}

void TForm1::FormShow() {
    FormResize();
}

void TForm1::FormResize() {
    // Panel2 takes half the window's frame width less 4, and never less than 0.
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

// Panel4's right edge is placed 1 pixel inside Panel1, and its x is clamped at 0 when Panel1 is
// narrower than Panel4.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The time edits and page buttons stay at the right edge of the top band.
    if (watched == ui->Panel1 && event->type() == QEvent::Resize)
        ui->Panel4->move(std::max(0, ui->Panel1->width() - ui->Panel4->width() - 1), 1);
    // The event is passed on either way; the filter only watches it.
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::OpenClick() {
    // This is decided before RunGuarded, so the chosen folder is kept even if loading then fails.
    const bool chosen = OpenPictureDialog1->exec() == QDialog::Accepted &&
                        !OpenPictureDialog1->selectedFiles().isEmpty();
    if (chosen) KeepFolder(QStringLiteral("Open"), OpenPictureDialog1->directory().absolutePath());
    RunGuarded([&] {
        // RunningCommand takes CommandControls, the panel and the menu, for as long as the block
        // runs, so no second command starts from them meanwhile.
        const RunningCommand running(this, CommandControls());
        if (chosen) {
            const std::string path =
                QFile::encodeName(OpenPictureDialog1->selectedFiles().constFirst()).toStdString();
            // The picture is loaded first, so if LoadPicture throws, the fit, the shown picture
            // and the recent list stay as they were.
            const QImage picture = LoadPicture(path);
            FitOpenedPicture();
            ui->Image1->SetPicture(picture);
            PictureOpened(path);
        }
        // This runs whether or not a file was chosen.
        ShowRoundTrip();
    });
}

void TForm1::OpenPictureFile(const QString& path) {
    // The name is turned into the file system's bytes, the form in which every path is kept.
    OpenPictureFile(QFile::encodeName(path).toStdString());
}

void TForm1::OpenPictureFile(const std::string& path) {
    RunGuarded([&] {
        const RunningCommand running(this, CommandControls());
        const QImage picture = LoadPicture(path);
        FitOpenedPicture();
        ui->Image1->SetPicture(picture);
        PictureOpened(path);
        ShowRoundTrip();
    });
}

void TForm1::FitOpenedPicture() {
    // A picture opened later is seen whole: reduced to fit its pane when larger.
    for (TScrollBox* box : {ui->ScrollBox1, ui->ScrollBox2})
        box->SetFit(TScrollBox::Fitting::Larger);
}

void TForm1::PictureOpened(const std::string& path) {
    pictureFile_ = AbsoluteName(path);
    // Kept as bytes, so that a name that is not UTF-8 opens again.
    QVariantList recent = {QVariant(QByteArray::fromStdString(pictureFile_))};
    // The new name comes first, then the earlier ones without it, up to kRecentPictures: opening b
    // from [a, b, c] gives [b, a, c].
    for (const std::string& earlier : RecentPictures())
        if (earlier != pictureFile_ && recent.size() < kRecentPictures)
            recent << QVariant(QByteArray::fromStdString(earlier));
    QSettings().setValue(QStringLiteral("RecentPictures"), recent);
    ShowRecentPictures();
    // The new picture's round trip is shown; the pages shown so far were made from the
    // picture before.
    ui->PageControl1->setCurrentIndex(0);
    QTabBar* tabs = ui->PageControl1->tabBar();
    // The loop starts at 1 because page 0 is the round trip, which is redone for the new picture.
    for (int i = 1; i < ui->PageControl1->count(); ++i) {
        QWidget* sheet = ui->PageControl1->widget(i);
        // A page that is already marked keeps its single tip prefix and its grey text.
        if (sheet->property("Earlier").toBool()) continue;
        sheet->setProperty("Earlier", true);
        tabs->setTabTextColor(i, palette().color(QPalette::Disabled, QPalette::WindowText));
        ui->PageControl1->setTabToolTip(i, QStringLiteral("Made from an earlier picture.\n") +
                                               ui->PageControl1->tabToolTip(i));
    }
}

std::vector<std::string> TForm1::RecentPictures() {
    std::vector<std::string> recent;
    // Names kept as text by earlier versions read as their UTF-8 bytes.
    for (const QVariant& name : QSettings().value(QStringLiteral("RecentPictures")).toList())
        recent.push_back(name.toByteArray().toStdString());
    return recent;
}

QString TForm1::ShownPictureFile() const {
    return QString::fromStdString(ShownName(pictureFile_));
}

void TForm1::ShowRecentPictures() {
    // Deleting an action also removes it from the File menu, so the entries are rebuilt from
    // scratch each time.
    for (QAction* action : recentActions_)
        delete action;
    recentActions_.clear();
    const std::vector<std::string> recent = RecentPictures();
    // Without any, the File menu is as it always was.
    if (recent.empty()) return;
    // A separator leads the entries and is deleted along with them.
    recentActions_ << new QAction(this);
    recentActions_.constLast()->setSeparator(true);
    // The list is capped at kRecentPictures even if the settings hold more.
    for (int i = 0; i < int(recent.size()) && i < kRecentPictures; ++i) {
        const std::string path = recent[size_t(i)];
        const QString shown = QString::fromStdString(ShownName(path));
        // &1 to &N give keyboard mnemonics. The entry shows the file name only, and its tips show
        // the whole name.
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QString::fromStdString(
                                       ShownName(std::filesystem::path(path).filename().string()))),
                                   this);
        action->setObjectName(QStringLiteral("RecentPicture%1").arg(i + 1));
        action->setToolTip(shown);
        action->setStatusTip(shown);
        // The path is captured by value, since the lambda outlives this loop's copy.
        connect(action, &QAction::triggered, this, [this, path] { OpenPictureFile(path); });
        recentActions_ << action;
    }
    ui->File1->insertActions(ui->N1, recentActions_);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only a local file as the first URL is accepted; dropEvent reads just that first one.
    if (!urls.isEmpty() && urls.constFirst().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    // The URL keeps the bytes of a name that is not UTF-8 percent-encoded; toLocalFile would
    // turn them into U+FFFD.
    const QUrl url = event->mimeData()->urls().constFirst();
    const std::string path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
    event->acceptProposedAction();
    OpenPictureFile(path);
}

void TForm1::OpenStreamClick() {
    if (OpenStreamDialog1->exec() != QDialog::Accepted ||
        OpenStreamDialog1->selectedFiles().isEmpty())
        return;
    KeepFolder(QStringLiteral("OpenStream"), OpenStreamDialog1->directory().absolutePath());
    // The note is set inside the guard and shown after it, so the page has already been added when
    // the note appears.
    std::string note;
    RunGuarded([&] {
        const RunningCommand running(this, CommandControls());
        BusyCursor busy;
        const QString path = OpenStreamDialog1->selectedFiles().constFirst();
        // The pointer is shared, so the slider keeps this same working picture as its reference.
        const auto working = std::make_shared<const RgbPicture>(ReadRgbPicture(ui->Image1));
        PageResult page = OpenStreamPage(QFile::encodeName(path).toStdString(), *working);
        AddResultPage(page.Picture, QString::fromStdString(page.Caption));
        // AddResultPage made the new page current, so this is its index.
        const int index = ui->PageControl1->currentIndex();
        // Of the working picture's size, it is a compressed page of it, with its differences.
        TDifferenceBar* bar = nullptr;
        // Without Measured the page gets no bar, and the slider gets no reference picture.
        if (page.Measured) {
            bar = new TDifferenceBar(PagePicture(index), ui->Image1->Picture());
            bar->SetMeasure(QString::fromStdString(page.Figures));
            AddToSheet(ui->PageControl1->widget(index), bar);
            OfferComparisons();
        }
        TProgressiveSlider* slider =
            AddSlider(ui->PageControl1->widget(index), std::move(page.Stream),
                      page.Measured ? working : nullptr, bar);
        // Once the slider shows a prefix, its line gives that picture's measures.
        if (bar)
            connect(slider, &TProgressiveSlider::Shown, bar, [bar] { bar->SetMeasure(QString()); });
        // Decompressing writes beside the stream's base name: "a.bin" becomes "a.bmp" and
        // "x.tar.bin" becomes "x.tar.bmp".
        ui->PageControl1->setTabToolTip(
            index,
            WithCommandLine(
                TipText(page.Tip),
                DecompressCommandLine(
                    path.toStdString(),
                    (QFileInfo(path).completeBaseName() + QStringLiteral(".bmp")).toStdString())));
        note = page.Note;
    });
    // A file cut short still gives its page; the note comes after it, as wavelet-cli's does.
    if (!note.empty()) ShowException(QString::fromStdString(note));
}

void TForm1::ExportFigureClick() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export Figure"),
                                     LastFolder(QStringLiteral("Export"), QDir::currentPath()),
                                     QStringLiteral("PNG pictures (*.png);;SVG drawings (*.svg)"));
    if (path.isEmpty()) return;
    // The folder is remembered before the write, so it is kept even if the export fails.
    KeepFolder(QStringLiteral("Export"), QFileInfo(path).absolutePath());
    RunGuarded([&] { ExportFigureFile(path); });
}

void TForm1::ExportFigureFile(const QString& path) {
    // The figure is of the current page, titled with the shown picture name.
    ExportFigure(
        FigureOfPage(ui->PageControl1, ui->PageControl1->currentIndex(), ShownPictureFile()), path);
}

void TForm1::ExportReportClick() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export Report"),
                                     LastFolder(QStringLiteral("Export"), QDir::currentPath()),
                                     QStringLiteral("HTML reports (*.html)"));
    if (path.isEmpty()) return;
    KeepFolder(QStringLiteral("Export"), QFileInfo(path).absolutePath());
    RunGuarded([&] {
        const RunningCommand running(this, CommandControls());
        BusyCursor busy;
        ExportReportFile(path);
    });
}

void TForm1::ExportReportFile(const QString& path) {
    // The title uses the file name only; every page goes into the report through ReportPages,
    // together with the original.
    ExportReport(path,
                 QStringLiteral("Wavelet report: ") +
                     QString::fromStdString(
                         ShownName(std::filesystem::path(pictureFile_).filename().string())),
                 ReportPages(ui->PageControl1, ui->Image1->Picture(), ShownPictureFile()));
}

void TForm1::AboutClick() {
    ShowAboutBox(this);
}

void TForm1::ResetMenuClick() {
    RunGuarded([this] {
        const RunningCommand running(this, CommandControls());
        ShowRoundTrip();
    });
}

void TForm1::Exit1Click() {
    close();
}

void TForm1::ShowRoundTrip() {
    // The round trip is built from the picture now in Image1 and named after pictureFile_.
    const auto page = RoundTrip(ReadRgbPicture(ui->Image1), pictureFile_);
    // A picture without pixels has no loss to show; the page stays as it is.
    if (!page) return;
    ShowPicture(ui->Image2, page->Picture);
    ui->PageControl1->setTabText(0, QString::fromStdString(page->Caption));
    // The bar measures against the current original, which changes with each picture opened.
    roundTripBar_->SetOriginal(ui->Image1->Picture());
    roundTripBar_->SetMeasure(QString::fromStdString(page->Figures));
    ui->PageControl1->setTabToolTip(
        0, WithCommandLine(TipText(page->Tip), RoundTripCommandLine(pictureFile_)));
    // Page sizes may have changed, so the comparison lists are rebuilt.
    OfferComparisons();
    ShowViewStatus();
}

void TForm1::AddResultPage(const cImage& image, const QString& caption) {
    // Each page is a sheet holding a frameless scroll box around a TImage; PagePicture and
    // PageScrollBox find them again with findChild.
    auto* sheet = new QWidget;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* scroll = new TScrollBox(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(scroll);
    auto* picture = new TImage;
    scroll->setWidget(picture);
    // A linked page takes the original's view, whatever its own pane would fit.
    if (ui->LinkedViews1->isChecked()) {
        scroll->SetFit(TScrollBox::Fitting::Free);
        picture->SetScale(ui->ScrollBox1->Zoom());
    }
    // The new viewer is wired like the two fixed ones, for zoom, view, region and pixel reports.
    ConnectViewer(scroll);
    ShowPicture(picture, image);
    const int index = ui->PageControl1->addTab(sheet, caption);
    // The page is made current, so callers read currentIndex as its index; this also fires the
    // currentChanged slots.
    ui->PageControl1->setCurrentIndex(index);
}

TImage* TForm1::PagePicture(int index) const {
    // Page 0's picture is the fixed Image2. Other pages are searched, and a chart page or an index
    // past the end gives null.
    if (index == 0) return ui->Image2;
    QWidget* sheet = ui->PageControl1->widget(index);
    return sheet ? sheet->findChild<TImage*>() : nullptr;
}

TScrollBox* TForm1::PageScrollBox(int index) const {
    QWidget* sheet = ui->PageControl1->widget(index);
    return sheet ? sheet->findChild<TScrollBox*>() : nullptr;
}

void TForm1::ConnectViewer(TScrollBox* box) {
    connect(box->Picture(), &TImage::PictureChanged, box, &TScrollBox::Refit);
    // Each view change is copied to the linked partner, and then the zoom label is refreshed.
    connect(box, &TScrollBox::ViewChanged, this, [this, box] {
        FollowView(box);
        ShowViewStatus();
    });
    connect(box, &TScrollBox::RegionDrawn, this, &TForm1::SetRegion);
    connect(box, &TScrollBox::PointerAt, this, [this, box](QPoint pixel) {
        // The status shows the zoom of the viewer last pointed at, so it is redrawn only when the
        // pointer reaches another viewer.
        const bool moved = lastViewer_ != box;
        lastViewer_ = box;
        ShowPixel(pixel);
        if (moved) ShowViewStatus();
    });
}

TScrollBox* TForm1::ActiveViewer() const {
    // A remembered viewer whose page is not shown is not visible, so the current page's box is
    // used instead; that is null on a chart page.
    if (lastViewer_ && lastViewer_->isVisible()) return lastViewer_;
    return PageScrollBox(ui->PageControl1->currentIndex());
}

void TForm1::FollowView(TScrollBox* leader) {
    // following_ stops the echo: ShowAt on the other box emits ViewChanged, which calls back here
    // while the flag is still set.
    if (following_ || !ui->LinkedViews1->isChecked()) return;
    TScrollBox* page = PageScrollBox(ui->PageControl1->currentIndex());
    // The original leads the current page's box, and the current page's box leads the original.
    TScrollBox* other = leader == ui->ScrollBox1 ? page : ui->ScrollBox1;
    // A chart page has no box, and the box of a page that is not current never leads.
    if (!page || (leader != ui->ScrollBox1 && leader != page)) return;
    following_ = true;
    other->ShowAt(leader->Zoom(), leader->Position());
    following_ = false;
}

void TForm1::ZoomInClick() {
    if (TScrollBox* box = ActiveViewer()) box->ZoomBy(1);
}

void TForm1::ZoomOutClick() {
    if (TScrollBox* box = ActiveViewer()) box->ZoomBy(-1);
}

void TForm1::FitToPaneClick() {
    if (TScrollBox* box = ActiveViewer()) box->FitToPane();
}

void TForm1::ActualSizeClick() {
    if (TScrollBox* box = ActiveViewer()) box->ActualSize();
}

void TForm1::LinkedViewsClick() {
    LinkViews();
}

void TForm1::LinkViews() {
    const bool linked = ui->LinkedViews1->isChecked();
    TScrollBox* page = PageScrollBox(ui->PageControl1->currentIndex());
    // Only the current page's box is tied to the original, and every other page's tie is cleared,
    // so switching pages moves the link.
    for (int i = 0; i < ui->PageControl1->count(); ++i)
        if (TScrollBox* box = PageScrollBox(i))
            box->SetCompanion(linked && box == page ? ui->ScrollBox1 : nullptr);
    ui->ScrollBox1->SetCompanion(linked ? page : nullptr);
    // The linked page takes the original's zoom and position.
    FollowView(ui->ScrollBox1);
    ShowViewStatus();
}

void TForm1::OfferComparisons() {
    const int n = ui->PageControl1->count();
    auto barOf = [this](int index) {
        QWidget* sheet = ui->PageControl1->widget(index);
        // Page 0 uses roundTripBar_; other pages look for a bar among their sheet's children, and
        // chart pages have none.
        return index == 0 ? roundTripBar_ : sheet->findChild<TDifferenceBar*>();
    };
    // Numbered, as captions repeat; long ones cut short for the wipe's names.
    auto nameOf = [this](int index) {
        const QString caption = ui->PageControl1->tabText(index);
        // A caption is cut to 27 characters plus an ellipsis, so no name passes 28: a 40-character
        // caption shows its first 27.
        return QStringLiteral("%1: %2").arg(index).arg(
            caption.size() > 28 ? caption.left(27) + QChar(0x2026) : caption);
    };
    for (int i = 0; i < n; ++i) {
        TDifferenceBar* bar = barOf(i);
        const TImage* own = PagePicture(i);
        if (!bar || !own) continue;
        QList<TDifferenceBar::Comparison> pages;
        // Only other pages of the same pixel size are offered, so a page is never offered itself.
        for (int j = 0; j < n; ++j)
            if (TImage* other = PagePicture(j);
                j != i && other && other->Picture().size() == own->Picture().size())
                pages.append({nameOf(j), other});
        // Each bar gets its own name and the list; adding or closing a page needs this run again.
        bar->SetComparisons(nameOf(i), pages);
    }
}

void TForm1::CompareWithClick() {
    const int current = ui->PageControl1->currentIndex();
    QWidget* sheet = ui->PageControl1->widget(current);
    // The bar is looked up the same way as in OfferComparisons.
    TDifferenceBar* bar = current == 0 ? roundTripBar_ : sheet->findChild<TDifferenceBar*>();
    if (!bar) {
        ShowException(QStringLiteral("Only a page of a result picture compares with another."));
        return;
    }
    // The lists are refreshed first, so the dialog names the pages as they are now.
    OfferComparisons();
    QStringList names;
    for (int i = 0; i < bar->CompareWith->count(); ++i)
        names << bar->CompareWith->itemText(i);
    bool chosen = false;
    const QString name = QInputDialog::getItem(
        this, QStringLiteral("Compare With"),
        QStringLiteral("Compare \"%1\" with:").arg(ui->PageControl1->tabText(current)), names,
        bar->CompareWith->currentIndex(), false, &chosen);
    // The chosen name is mapped back to its combo index; cancelling leaves the choice as it was.
    if (chosen) bar->CompareWith->setCurrentIndex(int(names.indexOf(name)));
}

namespace {

// "RGB r g b  YUV y u v" of a picture's pixel, the YUV of that pixel's own colour.
QString PixelValues(const QImage& picture, QPoint pixel) {
    // A point off the picture, as on a smaller page, shows a dash.
    if (!picture.valid(pixel)) return QStringLiteral("-");
    const QRgb rgb = picture.pixel(pixel);
    // The YUV is worked out from this pixel's own RGB, not read from any coded planes.
    const auto yuv = PixelYUV(int16_t(qRed(rgb)), int16_t(qGreen(rgb)), int16_t(qBlue(rgb)));
    return QStringLiteral("RGB %1 %2 %3  YUV %4 %5 %6")
        .arg(qRed(rgb))
        .arg(qGreen(rgb))
        .arg(qBlue(rgb))
        .arg(yuv[0])
        .arg(yuv[1])
        .arg(yuv[2]);
}

} // namespace

void TForm1::ShowPixel(QPoint pixel) {
    // The pixel is kept so ShowViewStatus can redraw the line after a change of page or viewer.
    pixel_ = pixel;
    // A negative x means the pointer has left the picture, so the line is cleared.
    if (pixel.x() < 0) {
        pixelLabel_->clear();
        return;
    }
    const int current = ui->PageControl1->currentIndex();
    const TImage* page = PagePicture(current);
    // A page made from an earlier picture is not set against the working one.
    const QWidget* sheet = ui->PageControl1->widget(current);
    // A page with no picture, a chart page, leaves the page part empty.
    const QString pageValues = !page ? QString()
                               : sheet && sheet->property("Earlier").toBool()
                                   ? QStringLiteral("made from an earlier picture")
                                   : PixelValues(page->Picture(), pixel);
    pixelLabel_->setText(QStringLiteral("x %1, y %2    Original: %3    Page: %4")
                             .arg(pixel.x())
                             .arg(pixel.y())
                             .arg(PixelValues(ui->Image1->Picture(), pixel), pageValues));
}

void TForm1::ShowViewStatus() {
    const QImage& picture = ui->Image1->Picture();
    sizeLabel_->setText(picture.isNull()
                            ? QString()
                            : QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height()));
    // The zoom in screen pixels, of the viewer last pointed at or the current page's; none
    // while a chart page is current and the pointer was last on it.
    const TScrollBox* box = ActiveViewer();
    // DeviceZoom is in screen pixels, so 1.5 shows 150 %. Below 10 % one decimal is kept, so 0.05
    // shows 5.0 %.
    const double percent = box ? 100 * box->DeviceZoom() : 0.0;
    zoomLabel_->setText(box ? QString::number(percent, 'f', percent < 10 ? 1 : 0) +
                                  QStringLiteral(" %")
                            : QString());
    // The pixel line depends on the current page, so it is redrawn along with the status.
    if (pixel_.x() >= 0) ShowPixel(pixel_);
}

void TForm1::SetRegion(const QRect& region) {
    region_ = region;
    // An empty region, such as Escape sets, hides the panel; a non-empty one is shown by
    // ShowRegion.
    if (region_.isEmpty()) regionPanel_->hide();
    ShowRegion();
}

void TForm1::ShowRegion() {
    // Framed on the original and the current page only.
    const int current = ui->PageControl1->currentIndex();
    ui->Image1->SetRegion(region_);
    // Frames on every other page are cleared, so the region shows only on the original and the
    // current page.
    for (int i = 0; i < ui->PageControl1->count(); ++i)
        if (TImage* picture = PagePicture(i)) picture->SetRegion(i == current ? region_ : QRect());
    // With no region, only the frames change.
    if (region_.isEmpty()) return;
    const TImage* page = PagePicture(current);
    const QWidget* sheet = ui->PageControl1->widget(current);
    // A page made from an earlier picture is not set against the working one.
    const bool earlier = sheet && sheet->property("Earlier").toBool();
    // An earlier page or a chart page gives the panel a null page picture.
    regionPanel_->ShowRegion(region_, ui->Image1->Picture(),
                             page && !earlier ? page->Picture() : QImage());
    regionPanel_->show();
}

void TForm1::PageMenu(QPoint at) {
    QTabBar* tabs = ui->PageControl1->tabBar();
    // tabAt gives -1 off any tab, and then no menu is shown.
    const int index = tabs->tabAt(at);
    if (index < 0) return;
    // A page whose tip names no command line (a stream map) offers the command greyed.
    QString commandLine;
    // The last line carrying the label wins; a tip without one leaves the command disabled.
    for (const QString& line : ui->PageControl1->tabToolTip(index).split(u'\n'))
        if (line.startsWith(kCommandLineLabel)) commandLine = line.mid(kCommandLineLabel.size());
    auto* menu = new QMenu(tabs);
    // The menu is freed once it closes, since popup does not wait.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("&Copy Command Line"));
    copy->setObjectName(QStringLiteral("CopyCommandLine"));
    copy->setEnabled(!commandLine.isEmpty());
    // The text is captured by value, because the tip may change before the click.
    connect(copy, &QAction::triggered, this,
            [commandLine] { QGuiApplication::clipboard()->setText(commandLine); });
    menu->popup(tabs->mapToGlobal(at));
}

void TForm1::ClosePageBtnClick() {
    const int k = ui->PageControl1->currentIndex();
    // The first page, the colour round trip, is never closed.
    if (k <= 0) return;
    // Deleting the widget removes its tab too.
    delete ui->PageControl1->widget(k);
    // The page before it becomes current.
    ui->PageControl1->setCurrentIndex(k - 1);
}

namespace {

// A file name made from a page caption: path separators and characters no file name can
// hold become "_", so that a caption never chooses the folder a file lands in.
QString FileNameOf(const QString& caption) {
    QString name = caption;
    // NUL, both slashes and every character below 32 are replaced, so "A/B" gives "A_B".
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == QChar(0) || c.unicode() < 32) c = u'_';
    return name;
}

// Written to a temporary file beside `path` that replaces it only once complete, so a failed
// write (a full disk) leaves neither a partial file nor a changed earlier one.
void SavePicture(const QImage& picture, const QString& path, const QString& caption) {
    OutputFile file(QFile::encodeName(path).toStdString());
    QString why;
    // Each branch yields a reason or none. When save fails but the file reports a failure of its
    // own, the reason comes from Commit, not from the generic message. An empty reason after
    // Commit means the file is in place.
    if (!file.Open())
        why = file.errorString();
    else if (!picture.save(&file, "BMP") && !file.Failed())
        why = QStringLiteral("the picture could not be written");
    else
        why = QString::fromStdString(file.Commit());
    // Any reason becomes one exception that names the page and the path.
    if (!why.isEmpty())
        throw std::runtime_error(QStringLiteral("Cannot save the page \"%1\" as \"%2\": %3")
                                     .arg(caption, path, why)
                                     .toStdString());
}

} // namespace

void TForm1::SaveAllBtnClick() {
    const int n = ui->PageControl1->count();
    // With page 0 alone, nothing is saved.
    if (n <= 1) return;
    // The first Save All of a run starts in the folder the last run saved into.
    if (Browse->ChosenFolder.isEmpty()) {
        const QString last = LastFolder(QStringLiteral("SaveAll"), QString());
        if (!last.isEmpty()) Browse->SelectFolder(last);
    }
    if (Browse->exec() != QDialog::Accepted) return;
    // The folder is remembered before saving, so it is kept even if a save fails.
    KeepFolder(QStringLiteral("SaveAll"), Browse->ChosenFolder);
    const QDir folder(Browse->ChosenFolder);
    RunGuarded([&] { SavePages(folder); });
}

void TForm1::SavePages(const QDir& folder) {
    const RunningCommand running(this, CommandControls());
    // Every page gets its own file within one save; a name used again gets " (2)", " (3)", ...
    QSet<QString> used;
    auto save = [&](int index, const QString& caption) {
        const QString base = FileNameOf(caption);
        QString name = base;
        // Three pages captioned "Foo" give "Foo", "Foo (2)" and "Foo (3)". Names are compared
        // after FileNameOf, so "a/b" and "a_b" collide too.
        for (int copy = 2; used.contains(name); ++copy)
            name = base + QStringLiteral(" (%1)").arg(copy);
        used.insert(name);
        // A chart page is saved as it is drawn.
        const TImage* picture = PagePicture(index);
        // grab renders the chart widget as it stands, and the image is converted to RGB888, a
        // format without alpha.
        SavePicture(picture ? picture->Picture()
                            : ui->PageControl1->widget(index)->grab().toImage().convertToFormat(
                                  QImage::Format_RGB888),
                    folder.filePath(name + QStringLiteral(".bmp")), caption);
    };
    // Page 0 is saved under the caption "Original". A save that throws stops the pages after it.
    save(0, QStringLiteral("Original"));
    for (int i = 1; i < ui->PageControl1->count(); ++i)
        save(i, ui->PageControl1->tabText(i));
}

void TForm1::rbrLenClick() {
    // Only the chosen target's edit is enabled.
    if (ui->rbrBpp->isChecked()) {
        ui->txtBpp->setEnabled(true);
        ui->txtLen->setEnabled(false);
    } else if (ui->rbrLen->isChecked()) {
        ui->txtBpp->setEnabled(false);
        ui->txtLen->setEnabled(true);
    }
    ShowActiveTargetLabel();
}

void TForm1::ShowActiveTargetLabel() {
    // The other target's label keeps its text, greyed as what it is: an earlier figure.
    for (auto [label, active] : {std::pair{ui->BppLenLabel, ui->rbrBpp->isChecked()},
                                 std::pair{ui->LenBppLabel, ui->rbrLen->isChecked()}}) {
        // A fresh copy of the group's palette is taken each time, so a label made active again
        // loses its grey.
        QPalette shade = ui->GroupBox1->palette();
        if (!active)
            shade.setColor(QPalette::WindowText,
                           shade.color(QPalette::Disabled, QPalette::WindowText));
        label->setPalette(shade);
    }
}

QList<QWidget*> TForm1::CommandControls() const {
    // These are the top panel and the main menu, which RunningCommand takes for each command.
    return {ui->Panel1, ui->MainMenu1};
}

CompressTarget TForm1::TargetFromEdits() const {
    CompressTarget target;
    target.Color = ui->chkColor->isChecked();
    target.Settings = Settings;
    target.ByBytes = ui->rbrLen->isChecked();
    // Bpp is parsed only for a bpp target, using the user's decimal point.
    if (!target.ByBytes)
        target.Bpp = BppFromText(ui->txtBpp->text().toStdString(), UserDecimalPoint());
    // Read in both modes: a byte count that is not a number stops a bpp target too.
    target.Bytes = BytesFromText(ui->txtLen->text().toStdString());
    return target;
}

void TForm1::UpdateRatioLabels(const CompressTarget& target, int64_t pixels) {
    const Ratios ratios = ComputeRatios(target, pixels);
    // The active target's label gets ratios.Label.
    QLabel* label = target.ByBytes ? ui->LenBppLabel : ui->BppLenLabel;
    label->setText(QString::fromStdString(ratios.Label));
    // adjustSize fits the label to its new text.
    label->adjustSize();
    for (auto [edit, ratio] :
         {std::pair{ui->Edit1, ratios.Rgb}, std::pair{ui->Edit4, ratios.Yuv}}) {
        edit->setText(QString::fromStdString(FormatGeneral(ratio, UserDecimalPoint())));
        // A number longer than the edit shows its leading digits.
        edit->setCursorPosition(0);
    }
}

void TForm1::CompressClick() {
    std::string streamError;
    RunGuarded([&] {
        const CompressTarget target = TargetFromEdits();
        // A target the stream cannot hold, or a picture it cannot describe, changes nothing.
        const QImage& picture = ui->Image1->Picture();
        // The check comes before the controls are taken, so a refused target throws with nothing
        // changed.
        if (const std::string why = CheckCompress(target, picture.width(), picture.height());
            !why.empty())
            throw std::runtime_error(why);

        const RunningCommand running(this, CommandControls());
        BusyCursor busy;
        // With the controls disabled, input waiting here cannot start another command.
        ProcessMessages();
        const auto reference = std::make_shared<const RgbPicture>(ReadRgbPicture(ui->Image1));
        // The width is widened before multiplying, since 50000 by 50000 pixels would overflow an
        // int.
        UpdateRatioLabels(target, int64_t(reference->Width) * reference->Height);
        // The stream is also written to "Slika.bin", the name the command line repeats.
        CompressOutcome outcome = CompressPicture(*reference, target, "Slika.bin");
        ui->Edit2->setText(QString::number(outcome.CompressMs));
        ui->Edit3->setText(QString::number(outcome.DecompressMs));
        AddCompressedPage(outcome.Decoded, QString::fromStdString(outcome.Caption),
                          QString::fromStdString(outcome.Figures), std::move(outcome.Stream),
                          reference, ui->Image1->Picture());
        // The target is recorded as typed: 2048 bytes reads "2048 bytes", and a bpp edit of "0.5"
        // reads "0.5 bpp".
        const std::string typed = target.ByBytes ? std::to_string(target.Bytes) + " bytes"
                                                 : ui->txtBpp->text().toStdString() + " bpp";
        const QLabel* label = target.ByBytes ? ui->LenBppLabel : ui->BppLenLabel;
        ui->PageControl1->setTabToolTip(
            ui->PageControl1->currentIndex(),
            WithCommandLine(TipText(CompressTip(pictureFile_, typed, label->text().toStdString(),
                                                target, outcome)),
                            CompressCommandLine(pictureFile_, target, "Slika.bin", "Slika.bmp")));
        // The error is shown after the guard, once the page exists.
        streamError = outcome.StreamError;
    });
    if (!streamError.empty()) ShowException(QString::fromStdString(streamError));
}

void TForm1::AddCompressedPage(const cImage& decoded, const QString& caption,
                               const QString& figures, std::vector<uint32_t> stream,
                               std::shared_ptr<const RgbPicture> reference,
                               const QImage& original) {
    // The order matters: the page must exist before its bar, and the bar before OfferComparisons,
    // so that the new page is listed.
    AddResultPage(decoded, caption);
    const int page = ui->PageControl1->currentIndex();
    QWidget* sheet = ui->PageControl1->widget(page);
    auto* bar = new TDifferenceBar(PagePicture(page), original);
    AddToSheet(sheet, bar);
    OfferComparisons();
    // The slider first shows the measures of the whole stream.
    AddSlider(sheet, std::move(stream), std::move(reference), bar)->ShowWholeMeasure(figures);
}

TProgressiveSlider* TForm1::AddSlider(QWidget* sheet, std::vector<uint32_t> stream,
                                      std::shared_ptr<const RgbPicture> reference,
                                      TDifferenceBar* bar) {
    // The slider drives its page's own picture, found through the sheet's index.
    auto* slider = new TProgressiveSlider(std::move(stream), std::move(reference),
                                          PagePicture(ui->PageControl1->indexOf(sheet)), sheet);
    // The bar's coder views follow the cut the slider shows.
    if (bar) {
        bar->AddCoderViews(*slider->Stream());
        // Each shown prefix moves the bar's coder views to that cut.
        connect(slider, &TProgressiveSlider::Shown, bar,
                [bar, slider] { bar->ShowCut(slider->ShownWords()); });
    }
    sheet->layout()->addWidget(slider);
    // The sheet's index is looked up at each signal, since closing pages shifts the indexes.
    connect(slider, &TProgressiveSlider::Shown, this, [this, sheet](const QString& text) {
        ui->PageControl1->setTabText(ui->PageControl1->indexOf(sheet), text);
    });
    connect(slider, &TProgressiveSlider::RateDistortionRequested, this,
            &TForm1::RateDistortionClick);
    // Both requests open new pages from the slider's current prefix.
    connect(slider, &TProgressiveSlider::MapRequested, this,
            [this, slider] { AddStreamMapPage(slider); });
    connect(slider, &TProgressiveSlider::PassesRequested, this,
            [this, slider] { AddPassesPage(slider); });
    return slider;
}

void TForm1::AddStreamMapPage(TProgressiveSlider* slider) {
    const StreamMap map = slider->MapShown();
    auto* view = new TStreamMapView(map);
    // The entropy is worked out in the background, so the page is usable at once.
    view->AddEntropy(slider->Stream());
    const int index =
        ui->PageControl1->addTab(view, QStringLiteral("[Stream Map]: %1 words").arg(map.Words));
    // A word is 4 bytes, widened so a large count cannot overflow: 1000 words give 4000 bytes. The
    // tip names the caption of the page the slider sits on.
    ui->PageControl1->setTabToolTip(
        index,
        QStringLiteral("Where the bits of the first %1 words (%2 bytes) of \"%3\" go")
            .arg(map.Words)
            .arg(4 * int64_t(map.Words))
            .arg(ui->PageControl1->tabText(ui->PageControl1->indexOf(slider->parentWidget()))));
    ui->PageControl1->setCurrentIndex(index);
}

void TForm1::AddPassesPage(TProgressiveSlider* slider) {
    const auto trace = slider->Trace();
    // The tab counts the trace's visits.
    const int index = ui->PageControl1->addTab(
        new TPassesPage(trace, slider), QStringLiteral("[Passes]: %1 visits").arg(trace->size()));
    ui->PageControl1->setCurrentIndex(index);
}

void TForm1::RateDistortionClick() {
    RunGuarded([this] {
        const CompressTarget target = TargetFromEdits();
        const auto reference = std::make_shared<const RgbPicture>(ReadRgbPicture(ui->Image1));
        const int64_t pixels = int64_t(reference->Width) * reference->Height;
        // An empty picture is refused before any page is added.
        if (pixels <= 0) throw std::runtime_error("There is no picture to sweep.");
        // A byte target is turned into bpp: 4096 bytes on 256 by 256 pixels is 32768 bits over
        // 65536 pixels, or 0.5 bpp.
        const double targetBpp = target.ByBytes ? target.Bytes * 8.0 / double(pixels) : target.Bpp;
        auto* page =
            // The CSV names the picture's file, as wavelet-cli rd does.
            new TRateDistortionPage(reference, target.Color, targetBpp,
                                    QFile::decodeName(QByteArray::fromStdString(pictureFile_)),
                                    {Settings});
        const int index = ui->PageControl1->addTab(page, QStringLiteral("[Rate-Distortion]"));
        ui->PageControl1->setCurrentIndex(index);
        const QString sweepTip =
            QStringLiteral("Picture: %1\nOur stream (%2) cut at 40 lengths up to 8 bpp, beside "
                           "JPEG and JPEG 2000; the Compress target %3 bpp marked")
                .arg(ShownPictureFile(), QString::fromStdString(SettingsText(Settings)))
                .arg(targetBpp, 0, 'g', 4);
        const QString tip = WithCommandLine(
            sweepTip, RateDistortionCommandLine(pictureFile_, target.Color, Settings));
        // The tip ends in "Sweeping..." until Finished replaces it.
        ui->PageControl1->setTabToolTip(index, tip + QStringLiteral("\nSweeping..."));
        // A sweep cancelled or refused says so on its tab, not only under its chart.
        connect(page, &TRateDistortionPage::Finished, this, [this, page, tip] {
            const int at = ui->PageControl1->indexOf(page);
            // The page may have been closed before its sweep ended.
            if (at < 0) return;
            const RdSweep& sweep = page->Sweep();
            // A refusal is reported ahead of a cancellation.
            const QString ended = !sweep.Error.empty() ? QStringLiteral("refused")
                                  : sweep.Cancelled    ? QStringLiteral("cancelled")
                                                       : QString();
            if (!ended.isEmpty())
                ui->PageControl1->setTabText(at,
                                             QStringLiteral("[Rate-Distortion, %1]").arg(ended));
            ui->PageControl1->setTabToolTip(
                at,
                ended.isEmpty()
                    ? tip
                    : tip +
                          QStringLiteral("\nThe sweep was %1: the points done so far.").arg(ended));
        });
        // The original is copied as it is at the sweep, so pages picked later compare with it and
        // not with a picture opened since.
        const QImage original = ui->Image1->Picture();
        connect(page, &TRateDistortionPage::PointChosen, this,
                [this, page, reference, original, target](int32_t words) {
                    RunGuarded([&] {
                        const std::vector<uint32_t>& stream = page->Sweep().Stream;
                        // The prefix is decoded against the sweep's reference, cut at the chosen
                        // number of words.
                        const PrefixOutcome prefix = DecodePrefix(stream, words, *reference);
                        if (!prefix.Error.empty()) throw std::runtime_error(prefix.Error);
                        // The new page's slider gets the stream cut to those words, not the whole
                        // sweep.
                        AddCompressedPage(
                            prefix.Picture, QString::fromStdString(prefix.Caption),
                            QString::fromStdString(prefix.Figures),
                            CutStream(stream.data(), static_cast<int32_t>(stream.size()), words),
                            reference, original);
                        // The sweep's stream at that cut is the stream compressing to its
                        // bytes writes.
                        CompressTarget cut = target;
                        cut.ByBytes = true;
                        // At 4 bytes a word, the cut is expressed as a byte target.
                        cut.Bytes = 4 * words;
                        ui->PageControl1->setTabToolTip(
                            ui->PageControl1->currentIndex(),
                            WithCommandLine(
                                QStringLiteral("Picture: %1\nA point of the Rate-Distortion "
                                               "sweep: the first %2 words (%3 bytes) of our "
                                               "stream\n%4")
                                    .arg(ShownPictureFile())
                                    .arg(words)
                                    .arg(4 * int64_t(words))
                                    .arg(QString::fromStdString(prefix.Details)),
                                CompressCommandLine(pictureFile_, cut, "Slika.bin", "Slika.bmp")));
                    });
                });
    });
}

void TForm1::TransformClick() {
    // This is the button clicked, or null when the slot is called directly.
    QObject* button = sender();
    std::string dumpError;
    RunGuarded([&] {
        const int32_t steps = StepsFromText(ui->txtSteps->text().toStdString());
        if (const std::string why = CheckSteps(steps); !why.empty()) throw std::runtime_error(why);
        // The Tag property chooses the transform; without a sender it is 0.
        const int tag = button ? button->property("Tag").toInt() : 0;
        const auto* pushButton = qobject_cast<const QAbstractButton*>(button);
        const std::string caption = pushButton ? pushButton->text().toStdString() : std::string();

        const RunningCommand running(this, CommandControls());
        cImage a;
        ReadPictureYUV(a, ui->Image1);
        // An empty picture is refused before any output is made.
        if (a.PlaneSamples() <= 0) throw std::runtime_error("There is no picture to transform.");
        // The coefficients are also dumped to "PelkWT.txt"; a dump failure comes back in DumpError
        // rather than as an exception.
        TransformOutcome outcome = TransformPicture(a, tag, steps, caption, "PelkWT.txt");
        ui->Edit2->setText(QString::number(outcome.Ms));
        // The page is shown here, before the coefficients are moved into the bar below.
        AddResultPage(outcome.Coefficients, QString::fromStdString(outcome.Caption));
        const int page = ui->PageControl1->currentIndex();
        ui->PageControl1->setTabToolTip(
            page, WithCommandLine(
                      TipText(TransformTip(pictureFile_, caption, steps, outcome)),
                      TransformCommandLine(pictureFile_, tag, steps, "PelkWT.txt", "PelkWT.bmp")));
        // The page keeps the planes as transformed for its views.
        AddToSheet(ui->PageControl1->widget(page),
                   new TCoefficientBar(PagePicture(page), std::move(outcome.Coefficients), steps));
        dumpError = outcome.DumpError;
    });
    // The dump error is reported after the page has been added.
    if (!dumpError.empty()) ShowException(QString::fromStdString(dumpError));
}

void TForm1::CodecSettingsClick() {
    const QImage& picture = ui->Image1->Picture();
    // Each time, the dialog is filled with the current settings, the colour choice and the picture
    // size.
    CodecSettingsDialog1->Show(Settings, ui->chkColor->isChecked(), picture.width(),
                               picture.height());
    // open() does not block; the accepted connection made in the constructor takes the result.
    CodecSettingsDialog1->open();
}

void TForm1::CoderWalkthroughClick() {
    // The walkthrough is made once and reused, so it keeps its state between uses.
    if (!walkthrough_) walkthrough_ = new TCoderWalkthrough(ui->Image1, this);
    walkthrough_->show();
    walkthrough_->raise();
    walkthrough_->activateWindow();
}
