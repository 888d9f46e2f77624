// Stream files made word by word, for tests of damaged and hostile streams.
#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <initializer_list>

// The words as a stream file stores them, least significant byte first.
inline QByteArray Words(std::initializer_list<uint32_t> words) {
    QByteArray bytes;
    for (uint32_t word : words) {
        char b[4];
        qToLittleEndian(word, b);
        bytes.append(b, 4);
    }
    return bytes;
}

// A stream of word 0 and the 68-bit header alone.
inline QByteArray Header(uint32_t width, uint32_t height, uint32_t color, uint32_t levels,
                         int32_t partition) {
    const uint32_t p = uint32_t(partition) & 0xFF;
    return Words({4, 4u << 16 | width, height << 16 | color << 15 | levels << 8 | 1u << 4 | p >> 4,
                  (p & 0xF) << 28});
}
