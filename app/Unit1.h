// TForm1: the main window with its commands, the colour round trip and the result pages.
//
// Names of the window's controls and files that do not explain themselves:
//   Panel1        the top band: the Compression, Ratio and Wavelet Transform groups
//   Panel4        its right end: the two time edits, Save All and Close Page
//   Panel2        the left pane, half the window wide: PageControl2 with Image1, the working
//                 picture ("Original")
//   Panel3        the right pane: PageControl1, the result pages; page 0 shows Image2, the
//                 colour round trip, and is never closed
//   rbrBpp        the Compress target in bits per pixel, typed in txtBpp; BppLenLabel shows
//                 the bytes it gives
//   rbrLen        the target in bytes ("Len": the stream file's length), typed in txtLen;
//                 LenBppLabel shows the bits per pixel it gives
//   chkColor      "COLOR": code the chroma planes too; unchecked, luma only
//   Edit1, Edit4  the RGB and the YUV compression ratio
//   Edit2, Edit3  the compress and the decompress time in ms; Transform shows its time in Edit2
//   txtSteps      the transform's levels, stepped by the arrows of UpDown1
// Files, all in the working folder: "zelp.bmp", the picture loaded at start-up; "Slika.bin",
// the stream every Compress writes; "PelkWT.txt", the coefficient dump every Transform writes.
#pragma once

#include "shell/Commands.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QDir;
class QImage;
class QLabel;
class QFileDialog;
class TBrowse;
class TCodecSettings;
class TCoderWalkthrough;
class TDifferenceBar;
class TImage;
class TOpenPictureDialog;
class TProgressiveSlider;
class TRegionPanel;
class TScrollBox;
namespace Ui {
class TForm1;
} // namespace Ui

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    // Runs the creation handler: loads "zelp.bmp" from the working folder (or the picture
    // named, by its name's bytes as the file system has them) and shows its round trip.
    explicit TForm1(QWidget* parent = nullptr, std::string startPicture = "zelp.bmp");
    ~TForm1() override;

    // The folder of the program's executable, with a trailing separator.
    QString ProgramFolder;
    // The folder chooser that Save All shows; created after the window.
    TBrowse* Browse = nullptr;
    TOpenPictureDialog* OpenPictureDialog1;
    // The dialog of File > Open Stream...
    QFileDialog* OpenStreamDialog1;
    // The dialog of Tools > Codec Settings...
    TCodecSettings* CodecSettingsDialog1;
    // The settings Compress and the Rate-Distortion page code with: the Compress command's at
    // start, never remembered from one run to the next.
    CodecSettings Settings;
    // Write the active result page as a figure: SVG for a name ending in ".svg", else PNG.
    void ExportFigureFile(const QString& path);
    // Write the report of the working picture and every result page as one HTML file.
    void ExportReportFile(const QString& path);

    // Convert the working picture to YUV 4:2:2 and back, show it on the first page with its loss.
    void ShowRoundTrip();
    // Append a page showing the image and make it the active page.
    void AddResultPage(const cImage& image, const QString& caption);
    // The context menu of the result page whose tab is at `at`: Copy Command Line, the line of
    // its tip that reproduces it with wavelet-cli.
    void PageMenu(QPoint at);
    // The sizes and ratios that the compression target implies for a picture of `pixels` pixels.
    void UpdateRatioLabels(const CompressTarget& target, int64_t pixels);
    // The picture control of result page `index`; null for a page of a chart.
    TImage* PagePicture(int index) const;
    // The scroll box, the picture viewer, of result page `index`.
    TScrollBox* PageScrollBox(int index) const;
    // Make the picture file the working picture and show its round trip, as Open Picture does
    // with the file chosen; the file joins the recent pictures. `path` is the name's bytes,
    // whether or not they are UTF-8.
    void OpenPictureFile(const std::string& path);
    // The same for a name as Qt holds it, in the file system's encoding.
    void OpenPictureFile(const QString& path);
    // The pictures opened last, most recent first, as the settings remember them: their
    // absolute names' bytes.
    static std::vector<std::string> RecentPictures();
    // How many recent pictures the File menu offers.
    static constexpr int kRecentPictures = 8;
    // Append a page showing a decoded picture, with its difference from `original` and the
    // progressive slider over its stream; `reference` is the picture that was coded, which the
    // slider's pictures are measured against.
    void AddCompressedPage(const cImage& decoded, const QString& caption, const QString& figures,
                           std::vector<uint32_t> stream,
                           std::shared_ptr<const RgbPicture> reference, const QImage& original);

  public slots:
    void FormCreate();
    void FormShow();
    void FormResize();
    void OpenClick();
    // Decode a stream file into a result page, measured against the working picture.
    void OpenStreamClick();
    // File > Export Figure... and File > Export Report...: a name asked for, then written.
    void ExportFigureClick();
    void ExportReportClick();
    void AboutClick();
    void ResetMenuClick();
    void Exit1Click();
    void ClosePageBtnClick();
    void SaveAllBtnClick();
    void rbrLenClick();
    void CompressClick();
    void RateDistortionClick();
    // Tools > Codec Settings...: the dialog, window-modal; its OK sets the settings.
    void CodecSettingsClick();
    // Tools > Coder Walkthrough...: the dialog, not modal, made on first use.
    void CoderWalkthroughClick();
    void TransformClick();
    // The View menu: they act on the viewer the pointer was last in (the active result page
    // at first); with linked views the other pane follows.
    void ZoomInClick();
    void ZoomOutClick();
    void FitToPaneClick();
    void ActualSizeClick();
    void LinkedViewsClick();
    // View > Compare With...: the page the current result page is compared with.
    void CompareWithClick();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A picture file dropped on the window is opened.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The Compress target as the Compression group holds it. Reads chkColor, rbrLen, txtBpp
    // (for a bpp target only) and txtLen, in that order; a text that is not a number throws.
    CompressTarget TargetFromEdits() const;
    // What starts or changes something, and so takes no input while a command runs: the top
    // band (targets, commands, ratio edits, page buttons) and the File menu.
    QList<QWidget*> CommandControls() const;
    // Save All into the folder chosen.
    void SavePages(const QDir& folder);
    // A picture opened after start-up is reduced to fit its pane when larger.
    void FitOpenedPicture();
    // The working picture came from this file: pages of the earlier one are marked as such.
    void PictureOpened(const std::string& path);
    // The working picture's name as messages and captions show it.
    QString ShownPictureFile() const;
    // Zoom, pan and the pixel under the pointer of a scroll box reach the window.
    void ConnectViewer(TScrollBox* box);
    TScrollBox* ActiveViewer() const;
    // With linked views the other pane takes the zoom and position of `leader`.
    void FollowView(TScrollBox* leader);
    // The original and the active page linked, or nothing linked, as Linked Views says.
    void LinkViews();
    void ShowPixel(QPoint pixel);
    void ShowViewStatus();
    // The region drawn with Shift and a drag, framed on the original and the current page and
    // measured in the region panel; an empty rectangle clears it (Esc).
    void SetRegion(const QRect& region);
    void ShowRegion();
    void ShowRecentPictures();
    // The target edit's label in the colour of a disabled text while the other target is chosen.
    void ShowActiveTargetLabel();
    // The progressive slider under the picture of the result page `sheet`, over the stream the
    // picture was decoded from, with its Stream Map, Passes and Rate-Distortion buttons; the
    // prefixes are measured against `reference` (none when null); the coder views of `bar`
    // (none when null) follow its cut.
    TProgressiveSlider* AddSlider(QWidget* sheet, std::vector<uint32_t> stream,
                                  std::shared_ptr<const RgbPicture> reference, TDifferenceBar* bar);
    // A page of the map of the prefix the slider shows, with the entropy of its bands.
    void AddStreamMapPage(TProgressiveSlider* slider);
    // A page of the trace of the slider's stream, whose selection moves that slider.
    void AddPassesPage(TProgressiveSlider* slider);
    // Every result page's bar offers the other pages of its picture's size to compare with.
    void OfferComparisons();

    std::unique_ptr<Ui::TForm1> ui;
    std::string startPicture_;
    // The working picture's file, as an absolute path's bytes; empty before one is loaded.
    std::string pictureFile_;
    QPointer<TScrollBox> lastViewer_;
    bool following_ = false;
    QPoint pixel_{-1, -1};
    QLabel* sizeLabel_;
    QLabel* zoomLabel_;
    QLabel* pixelLabel_;
    TDifferenceBar* roundTripBar_;
    QRect region_;
    TRegionPanel* regionPanel_;
    QList<QAction*> recentActions_;
    TCoderWalkthrough* walkthrough_ = nullptr;
};
