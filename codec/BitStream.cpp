// cBitStream: allocation, finishing, and the stream file (32-bit words, least significant
// byte first).
#include "codec/BitStream.h"

#include "image/NewArray.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

void cBitStream::Allocate(int32_t capacity) {
    Words.reset();
    OwnsBuffer = 0;
    Capacity = capacity;
    if (capacity < 1) return;
    Words = NewArray<uint32_t>(capacity);
    if (!Words) return;
    OwnsBuffer = 1;
    Words[0] = static_cast<uint32_t>(Capacity);
    Reset();
}

void cBitStream::Resize(int32_t capacity) {
    Capacity = capacity;
    if (OwnsBuffer == 1) Allocate(capacity);
}

void cBitStream::Reset() {
    Accumulator = 0;
    WriteBit = 0;
    ReadBit = 0;
    WritePos = 1;
    ReadPos = 1;
    Full = 0;
}

int32_t cBitStream::GetSignedBits(int32_t count) {
    auto bits = static_cast<uint32_t>(GetBits(count));
    if (count >= 1 && count <= 31 && ((bits >> (count - 1)) & 1u) != 0) bits |= ~0u << count;
    return static_cast<int32_t>(bits);
}

void cBitStream::Finish() {
    if (!Words) return;
    if (WritePos < Capacity) Word(WritePos) = Accumulator;
    Words[0] = static_cast<uint32_t>(WritePos);
}

bool cBitStream::WriteToFile(const char* name) {
    Finish();
    std::FILE* file = std::fopen(name, "wb");
    if (!file) return false;
    bool written = true;
    if (Words) {
        const int32_t last = std::min(WritePos, Capacity - 1);
        // Bytes go out in blocks through a small buffer; words are laid out byte by byte so
        // the file reads the same on any host.
        unsigned char block[4096];
        size_t used = 0;
        for (int32_t i = 0; i <= last && written; ++i) {
            const uint32_t w = Word(i);
            block[used++] = static_cast<unsigned char>(w);
            block[used++] = static_cast<unsigned char>(w >> 8);
            block[used++] = static_cast<unsigned char>(w >> 16);
            block[used++] = static_cast<unsigned char>(w >> 24);
            if (used == sizeof block || i == last) {
                written = std::fwrite(block, 1, used, file) == used;
                used = 0;
            }
        }
    }
    // Keep the cause of a failed write; closing must not overwrite it.
    const int writeError = errno != 0 ? errno : EIO;
    const bool closed = std::fclose(file) == 0;
    if (!written) errno = writeError;
    return written && closed;
}

bool cBitStream::LoadWords(const uint32_t* words, int32_t count) {
    Allocate(count);
    if (count < 1) return true;
    if (!Words) return false;
    std::copy_n(words, count, Words.get());
    WritePos = Capacity;
    return true;
}

bool cBitStream::ReadFromFile(const char* name) {
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return false;
    long bytes = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) bytes = std::ftell(file);
    bool read = bytes >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (read && bytes / 4 > INT32_MAX) {
        errno = EFBIG;
        read = false;
    }
    const auto count = read ? static_cast<int32_t>(bytes / 4) : 0;
    Allocate(count);
    if (count >= 1 && !Words) {
        errno = ENOMEM;
        read = false;
    }
    unsigned char block[4096];
    for (int32_t i = 0; i < count && read;) {
        const int32_t n = std::min<int32_t>(count - i, sizeof block / 4);
        if (std::fread(block, 4, static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
            // A short read without a stream error means the file shrank while being read.
            if (!std::ferror(file)) errno = EIO;
            read = false;
            break;
        }
        for (int32_t j = 0; j < n; ++j, ++i) {
            const unsigned char* b = block + 4 * j;
            Word(i) =
                uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        }
    }
    // Keep the cause of a failed read; closing must not overwrite it.
    const int readError = errno;
    std::fclose(file);
    // A stream that could not be read whole is not kept in part.
    if (!read) {
        Allocate(0);
        errno = readError;
    }
    WritePos = Capacity;
    return read;
}
