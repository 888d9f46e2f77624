// File > Open Stream...: the dialog that picks a stream file; the shell decodes it.
#pragma once

class QFileDialog;
class QWidget;

// The dialog that picks a stream file.
QFileDialog* NewOpenStreamDialog(QWidget* parent);
