// A picture as the bytes of a file in a format Qt writes, for tests that make pictures to load.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

inline QByteArray Encoded(const QImage& picture, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}
