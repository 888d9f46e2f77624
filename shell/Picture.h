// Pictures between files, Qt images and planar images: loading with the checks a damaged
// file needs, and the bitmap bridge shared by the desktop program and the command-line tool.
#pragma once

#include "codec/CodecParams.h"
#include "image/Image.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <mutex>
#include <thread>

// Load a picture file as 24 bits per pixel. Only a regular file is opened; a picture above
// kMaxPictureSamples pixels, or above maxPixels (a lower cap for pictures from elsewhere), is
// refused before it is decoded where its file says its size, and so are a bitmap or a GIF cut
// short and a picture the reader reports damage in (reports about its colour profile or other
// metadata alone are not heeded).
// Channels of 16-bit bitmaps are expanded to the full 0..255 range. Throws std::runtime_error
// with a text that names the file and says what is wrong when it is missing, not a regular
// file, not a picture, too large, damaged or empty; what the readers report goes into that text
// and not to standard error.
QImage LoadPicture(const QString& path, int64_t maxPixels = kMaxPictureSamples);

// While it lives, what Qt's picture readers and writers (and libjpeg and libpng under them)
// report on this thread is captured instead of printed, so that a report can refuse a picture
// and the user reads one message: Qt's messages through its message handler, and libpng's
// errors, which libpng prints to standard error itself. Reports about a picture's metadata alone
// (its colour profile, a PNG's ancillary chunks, the JFIF version) are dropped; debug messages
// and other threads' messages go on as before. The message handler and standard error belong to
// the whole process: one capture runs at a time.
class PictureReports {
  public:
    PictureReports();
    ~PictureReports();
    PictureReports(const PictureReports&) = delete;
    PictureReports& operator=(const PictureReports&) = delete;

    // Ends the capture; returns the reports, in order.
    QStringList Finish();

  private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    std::unique_lock<std::mutex> Lock;
    std::thread::id Reader;
    QStringList Reports;
    std::FILE* ErrorCapture = nullptr;
    int SavedError = -1;
    bool Finished = false;
};

// The picture's pixels as an RGB image: Plane0 red, Plane1 green, Plane2 blue, 0..255.
// The picture must be 24 bits per pixel (as LoadPicture gives it).
void ReadPictureRGB(cImage& image, const QImage& picture);
// The picture as a YUV 4:2:2 image, by the same rule as ConvertToYUV.
void ReadPictureYUV(cImage& image, const QImage& picture);
// The image as a 24-bit picture: an RGB image's samples give their low 8 bits; YUV and
// monochrome images are rendered into displayable RGB as RenderRGB does, a row at a time, and
// are left as they are.
QImage PictureFromImage(const cImage& image);
