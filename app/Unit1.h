// TForm1: the main window with its commands, the colour round trip and the result pages.
#pragma once

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <memory>

class cImage;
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
    void UpdateRatioLabels(int64_t pixels);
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
    std::unique_ptr<Ui::TForm1> ui;
};
