// Wavelet: a desktop program for studying wavelet image compression.
#include "app/Platform.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "shell/Files.h"
#include "shell/Version.h"

#include <QCommandLineParser>
#include <QScreen>

#include <csignal>
#include <string>

int main(int argc, char** argv) {
    // A file that may not grow (a file-size limit) is then a write that fails with its reason,
    // reported like any other, instead of a signal that ends the program.
    std::signal(SIGXFSZ, SIG_IGN);
    TApplication application(argc, argv);
    // The names the settings are kept under; the title the user sees is kProgramTitle.
    QCoreApplication::setOrganizationName(QStringLiteral("wavelet"));
    QCoreApplication::setApplicationName(QStringLiteral("wavelet"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kWaveletVersion));

    QCommandLineParser arguments;
    arguments.setApplicationDescription(
        QStringLiteral("Study wavelet image compression. Without PICTURE the program opens "
                       "zelp.bmp from the working folder."));
    arguments.addHelpOption();
    arguments.addVersionOption();
    arguments.addPositionalArgument(QStringLiteral("PICTURE"),
                                    QStringLiteral("The picture to open instead of zelp.bmp."),
                                    QStringLiteral("[PICTURE]"));
    arguments.process(application);
    if (arguments.positionalArguments().size() > 1) arguments.showHelp(2);
    // The picture by its name's bytes: a name that is not UTF-8 would not survive the parser's
    // text. The application took its own options out of argv.
    const std::string picture = FirstFileArgument(argc, argv, "zelp.bmp");

    int result = 0;
    RunGuarded([&] {
        TForm1 Form1(nullptr, picture);
        TBrowse Browse(&Form1);
        Form1.Browse = &Browse;
        // Without a window manager "maximised" means nothing, so the window takes the screen too.
        Form1.setGeometry(Form1.screen()->availableGeometry());
        Form1.showMaximized();
        result = application.exec();
    });
    return result;
}
