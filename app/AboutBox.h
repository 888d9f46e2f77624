// Help > About Wavelet: the program's version and the versions of what it runs on.
#pragma once

#include <QString>

class QWidget;

// The program's version, then Qt's (running and built with) and the compiler's, and the
// picture formats that Qt and its image plugins read here.
QString AboutText();
// The About box, modal over `parent`.
void ShowAboutBox(QWidget* parent);
