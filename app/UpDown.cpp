// The up-down control.
#include "app/UpDown.h"

#include "shell/Text.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : {up_, down_}) {
        button->setArrowType(button == up_ ? Qt::UpArrow : Qt::DownArrow);
        // Auto-repeat sends further clicks while a button is held, so Step runs again and again.
        button->setAutoRepeat(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The buttons take no focus, so the keyboard stays in the associated edit.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::SetAssociate(QLineEdit* edit) {
    associate_ = edit;
    if (associate_) associate_->setText(QString::number(Position));
}

void TUpDown::Step(int delta) {
    // A number typed into the edit is where the step starts from.
    if (associate_) {
        // An edit text that does not parse leaves Position as it was. Example with Min 1 and Max
        // 10: typing 15 clamps to 10, and a further +1 stays at 10.
        if (auto typed = ParseInteger(associate_->text().toStdString()))
            Position = std::clamp(*typed, Min, Max);
    }
    // Clamping instead of wrapping means Max + 1 gives Max and Min - 1 gives Min.
    Position = std::clamp(Position + delta, Min, Max);
    if (associate_) associate_->setText(QString::number(Position));
}
