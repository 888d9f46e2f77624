// TUpDown: an up-down control bound to an edit; its arrows step the edit's number within
// Min..Max, without wrapping around.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT
  public:
    explicit TUpDown(QWidget* parent = nullptr);

    int Min = 1;
    int Max = 10;
    int Position = 1;

    void SetAssociate(QLineEdit* edit);
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

  public slots:
    void Step(int delta);

  private:
    QLineEdit* associate_ = nullptr;
    QToolButton* up_;
    QToolButton* down_;
};
