// Pictures between files, Qt images and planar images: loading with the checks a damaged
// file needs, and the bitmap bridge shared by the desktop program and the command-line tool.
#pragma once

#include "codec/CodecParams.h"
#include "image/Image.h"
#include "image/RgbPicture.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

// Load a picture file as 24 bits per pixel: `path` is the name's bytes as the file system has
// them, whether or not they are UTF-8. Only a regular file is opened; a picture above
// kMaxPictureSamples pixels, or above maxPixels (a lower cap for pictures from elsewhere), is
// refused before it is decoded (when its reader tells no size first, as it is allocated), and so
// are a bitmap or a GIF cut short and a picture the reader reports damage in (reports about its
// colour profile or other metadata alone are not heeded).
// Channels of 16-bit bitmaps and of 32-bit ones with bit fields are expanded to the full 0..255
// range. Throws std::runtime_error with a text that names the file (as ShownName shows it) and
// says what is wrong when it cannot be opened (the system's words: missing, not readable, ...),
// is not a regular file, not a picture, too large, damaged or empty; what the readers report
// goes into that text and not to standard error.
QImage LoadPicture(const std::string& path, int64_t maxPixels = kMaxPictureSamples);
// The same for a name as Qt holds it, in the file system's encoding.
QImage LoadPicture(const QString& path, int64_t maxPixels = kMaxPictureSamples);
// The size the picture file's reader tells before decoding it; invalid when it tells none or
// the file cannot be opened as LoadPicture opens it.
QSize PictureFileSize(const std::string& path);

// While it lives, what Qt's picture readers and writers (and libjpeg and libpng under them)
// report on this thread is captured instead of printed, so that a report can refuse a picture
// and the user reads one message: Qt's messages through its message handler, libtiff's through
// its warning and error handlers, and libpng's errors, which libpng prints itself through the C
// library's stderr stream. Reports about a picture's metadata alone (its colour profile, a PNG's
// ancillary chunks, the JFIF version, TIFF tags libtiff does not know or ignores) are dropped;
// debug messages and other threads' messages go on as before. Only the stream is taken, never file
// descriptor 2: what the sanitizers and libFuzzer write there during a load reaches standard error
// at once. The message handler and the stream belong to the whole process: one capture runs at a
// time.
class PictureReports {
  public:
    PictureReports();
    ~PictureReports();
    PictureReports(const PictureReports&) = delete;
    PictureReports& operator=(const PictureReports&) = delete;

    // Ends the capture; returns the reports, in order, each once.
    QStringList Finish();

    // libtiff's warning and error handlers.
    using TiffHandler = void (*)(const char* module, const char* format, va_list arguments);

  private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static void HandleTiffWarning(const char* module, const char* format, va_list arguments);
    static void HandleTiffError(const char* module, const char* format, va_list arguments);
    static void HandleTiff(const char* kind, TiffHandler passOn, const char* module,
                           const char* format, va_list arguments);
    // Takes a report made on the reading thread of a running capture (and drops it when it is
    // about metadata alone); false when no capture takes it.
    static bool Keep(const char* category, const QString& message);

    std::unique_lock<std::mutex> Lock;
    std::thread::id Reader;
    QStringList Reports;
    std::FILE* SavedStream = nullptr;
    bool Finished = false;
};

// The picture's pixels as an RGB image: Plane0 red, Plane1 green, Plane2 blue, 0..255.
// The picture must be 24 bits per pixel (as LoadPicture gives it).
void ReadPictureRGB(cImage& image, const QImage& picture);
// The picture's pixels, interleaved as the measures and the peers take them. The picture must be
// 24 bits per pixel (as LoadPicture gives it).
RgbPicture RgbPictureOf(const QImage& picture);
// The picture as a YUV 4:2:2 image, by the same rule as ConvertToYUV.
void ReadPictureYUV(cImage& image, const QImage& picture);
// The image as a 24-bit picture: an RGB image's samples give their low 8 bits; YUV and
// monochrome images are rendered into displayable RGB as RenderRGB does, a row at a time, and
// are left as they are.
QImage PictureFromImage(const cImage& image);
