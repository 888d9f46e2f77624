// TOpenPictureDialog: the open-file dialog with a preview of the selected picture.
#pragma once

#include <QFileDialog>

class QLabel;

class TOpenPictureDialog : public QFileDialog {
    Q_OBJECT
  public:
    explicit TOpenPictureDialog(QWidget* parent = nullptr);
    // Closes the name's completion too, which would stay over the window and take its next
    // click.
    void done(int result) override;

  private:
    void ShowPreview(const QString& path);
    QLabel* preview_;
};
