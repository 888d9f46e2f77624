// Fuzzing the picture loader: any bytes in a file either load as a picture with pixels or are
// refused with a message, never with a fault.
#include "shell/Picture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

// The file each input is written to, in a folder of the fuzzer's own.
QString PicturePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Image format plugins are found through the application object.
    static QCoreApplication application(*argc, *argv);
    static QTemporaryDir folder;
    PicturePath = folder.filePath(QStringLiteral("picture"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        QFile file(PicturePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        const QImage picture = LoadPicture(PicturePath);
        if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
