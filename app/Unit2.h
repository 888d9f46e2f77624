// TBrowse: the folder chooser that Save All shows. It lives for the whole run, so the chosen
// folder and the selection carry over from one Save All to the next.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QFileSystemModel;
namespace Ui {
class TBrowse;
}

class TBrowse : public QDialog {
    Q_OBJECT
  public:
    explicit TBrowse(QWidget* parent = nullptr);
    ~TBrowse() override;

    // The folder picked with OK (a full path); empty until then.
    QString ChosenFolder;

    // Select a folder in the lists, switching the drive list to the root that holds it.
    void SelectFolder(const QString& path);
    // The folder currently selected in the folder tree.
    QString SelectedFolder() const;

  public slots:
    void BitBtn1Click();

  private:
    void ShowDrive(int index);

    std::unique_ptr<Ui::TBrowse> ui;
    QFileSystemModel* folders_;
};
