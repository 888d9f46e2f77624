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

#include <QList>
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>

class cImage;
struct CompressTarget;
class TBrowse;
class TImage;
class TOpenPictureDialog;
namespace Ui {
class TForm1;
}

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    // Runs the creation handler: loads "zelp.bmp" from the working folder and shows its round trip.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The folder of the program's executable, with a trailing separator.
    QString ProgramFolder;
    // The folder chooser that Save All shows; created after the window.
    TBrowse* Browse = nullptr;
    TOpenPictureDialog* OpenPictureDialog1;

    // Convert the working picture to YUV 4:2:2 and back, show it on the first page with its loss.
    void ShowRoundTrip();
    // Append a page showing the image (left in RGB form) and make it the active page.
    void AddResultPage(cImage& image, const QString& caption);
    // The sizes and ratios that the compression target implies for a picture of `pixels` pixels.
    void UpdateRatioLabels(const CompressTarget& target, int64_t pixels);
    // The picture control of result page `index`.
    TImage* PagePicture(int index) const;

  public slots:
    void FormCreate();
    void FormShow();
    void FormResize();
    void OpenClick();
    void ResetMenuClick();
    void Exit1Click();
    void ClosePageBtnClick();
    void SaveAllBtnClick();
    void rbrLenClick();
    void CompressClick();
    void TransformClick();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The Compress target as the Compression group holds it. Reads chkColor, rbrLen, txtBpp
    // (for a bpp target only) and txtLen, in that order; a text that is not a number throws.
    CompressTarget TargetFromEdits() const;
    // What starts or changes something, and so takes no input while a command runs: the top
    // band (targets, commands, ratio edits, page buttons) and the File menu.
    QList<QWidget*> CommandControls() const;

    std::unique_ptr<Ui::TForm1> ui;
};
