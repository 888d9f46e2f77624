// cBitStream: allocation, finishing, and the stream file (32-bit words, least significant
// byte first).
#include "codec/BitStream.h"

#include "image/AtomicFile.h"
#include "image/NewArray.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/types.h>

// A new buffer is made only when the request is below 1 word, is above the room already held, or
// nothing is held. Otherwise the held buffer is reused and Room keeps its larger size, so
// shrinking and then growing back up to Room allocates nothing. Capacity keeps the requested value
// even on failure.
void cBitStream::Allocate(int32_t capacity) {
    Capacity = capacity;
    if (capacity < 1 || capacity > Room || !Words) {
        Words.reset();
        Room = 0;
        OwnsBuffer = 0;
        if (capacity < 1) return;
        Words = NewArray<uint32_t>(capacity);
        if (!Words) return;
        Room = capacity;
    }
    OwnsBuffer = 1;
    // Word 0 holds the capacity until Finish overwrites it with the write position.
    Words[0] = static_cast<uint32_t>(Capacity);
    Reset();
}

// OwnsBuffer is 0 only while no buffer is held. A stream without storage just records the new
// capacity, and its null Words keeps HasRoom false.
void cBitStream::Resize(int32_t capacity) {
    Capacity = capacity;
    if (OwnsBuffer == 1) Allocate(capacity);
}

void cBitStream::Reset() {
    // Pos 1 skips the count word; ReadAt 32 is bit 31 of word 1, counted from bit 31 of word 0.
    Out = WriteState{1, 0, 0, 0};
    ReadAt = 32;
}

int32_t cBitStream::GetSignedBits(int32_t count) {
    auto bits = static_cast<uint32_t>(GetBits(count));
    // Sign extension from bit count - 1: with count 4 and bits 1101 (13), the high 28 bits are
    // set, giving -3. Count 32 needs none, and count 0 reads 0.
    if (count >= 1 && count <= 31 && ((bits >> (count - 1)) & 1u) != 0) bits |= ~0u << count;
    return static_cast<int32_t>(bits);
}

void cBitStream::AppendBits(const cBitStream& from, int64_t first, int64_t count) {
    BitWriter out = Writer();
    const uint32_t* words = from.Words.get();
    // Whole fields of up to 32 bits, until the buffer is full: as with single bits, nothing
    // more would be stored.
    for (int64_t bit = first, end = first + count; bit < end && out.HasRoom();) {
        const auto offset = static_cast<int32_t>(bit % 32);
        const auto take = static_cast<int32_t>(std::min<int64_t>(32 - offset, end - bit));
        // Source bit 0 is bit 31 of word 1, after its count word. The left shift drops the bits
        // already taken, and the top `take` bits go out: first 40, count 10 reads word 2 from
        // offset 8 and takes 10 bits.
        const uint32_t word = words[1 + bit / 32] << offset;
        out.PutBits(word >> (32 - take), take);
        bit += take;
    }
}

void cBitStream::Finish() {
    if (!Words) return;
    // Out.Pos equals Capacity once the last word was stored; the accumulator is then kept nowhere.
    if (Out.Pos < Capacity) Word(Out.Pos) = Out.Accumulator;
    // Word 0 gets the index of the word being filled, from which FileLength counts the words to
    // save.
    Words[0] = static_cast<uint32_t>(Out.Pos);
}

bool WriteStreamWords(std::FILE* file, const uint32_t* words, int32_t count) {
    // Bytes go out in blocks through a small buffer; words are laid out byte by byte so the
    // file reads the same on any host.
    unsigned char block[4096];
    size_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t w = words[i];
        block[used++] = static_cast<unsigned char>(w);
        block[used++] = static_cast<unsigned char>(w >> 8);
        block[used++] = static_cast<unsigned char>(w >> 16);
        block[used++] = static_cast<unsigned char>(w >> 24);
        // Flush when the block's 1024 words are full or the last word is in; a count of 0 writes
        // nothing and succeeds.
        if (used == sizeof block || i + 1 == count) {
            if (std::fwrite(block, 1, used, file) != used) return false;
            used = 0;
        }
    }
    return true;
}

bool cBitStream::WriteToFile(const char* name) {
    // Finishing first puts the partial word and the position into the buffer before FileLength
    // words are written.
    Finish();
    cAtomicFile output(name);
    std::FILE* file = output.Stream();
    if (!file) return false;
    WriteStreamWords(file, Words.get(), FileLength());
    return output.Commit();
}

bool cBitStream::LoadWords(const uint32_t* words, int32_t count) {
    Allocate(count);
    // A count below 1 succeeds with no storage, since Allocate made none.
    if (count < 1) return true;
    if (!Words) return false;
    std::copy_n(words, count, Words.get());
    // Allocate's Reset put the read cursor at word 1; the write cursor at the end makes every
    // write refused.
    Out.Pos = Capacity;
    return true;
}

void cBitStream::TakeWords(cBitStream& other) {
    // Taking from itself would move the buffer out and then free it through Allocate(0).
    if (&other == this) return;
    Words = std::move(other.Words);
    Capacity = Words ? other.Capacity : 0;
    Room = Words ? other.Room : 0;
    OwnsBuffer = Words ? 1 : 0;
    other.Allocate(0);
    Reset();
    Out.Pos = Capacity;
}

int64_t cBitStream::FileWordCount(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t bytes = ftello(file);
    if (bytes < 0 || fseeko(file, 0, SEEK_SET) != 0) return -1;
    // Integer division drops a trailing partial word: a 10-byte file holds 2 words.
    return int64_t(bytes) / 4;
}

bool cBitStream::LoadFileWords(std::FILE* file, int32_t count, int32_t room) {
    Allocate(room);
    if (room < 1) {
        Out.Pos = Capacity;
        return true;
    }
    if (!Words) {
        errno = ENOMEM;
        return false;
    }
    // Capacity 0 makes ReadOnFileWords seek to byte 0 and fill from word 0.
    Capacity = 0;
    return ReadOnFileWords(file, std::min(count, room));
}

bool cBitStream::ReadOnFileWords(std::FILE* file, int32_t count) {
    bool read = Words && count <= Room;
    if (!read) errno = ENOMEM;
    // Reading resumes at word Capacity, byte 4 * Capacity of the file, so repeated calls continue
    // where the last one stopped.
    if (read) read = fseeko(file, off_t(4) * Capacity, SEEK_SET) == 0;
    unsigned char block[4096];
    for (int32_t i = Capacity; i < count && read;) {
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
    // A stream that could not be read whole is not kept in part.
    if (!read) {
        // Allocate(0) runs between the failure and the return; errno is restored so the caller
        // sees the read's cause.
        const int readError = errno;
        Allocate(0);
        errno = readError;
    } else {
        // A count below the words already held keeps them all.
        Capacity = std::max(Capacity, count);
    }
    Out.Pos = Capacity;
    return read;
}

void cBitStream::KeepWords(int32_t count) {
    // For example, Capacity 10 with count 0 keeps 1 word and with count 20 keeps 10; Capacity 0
    // stays 0.
    Capacity = std::clamp(count, std::min(Capacity, 1), Capacity);
    Out.Pos = Capacity;
}

bool cBitStream::ReadFromFile(const char* name) {
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return false;
    const int64_t count = FileWordCount(file);
    bool read = count >= 0;
    // Capacity is an int32_t, so a file of more words cannot be held.
    if (read && count > INT32_MAX) {
        errno = EFBIG;
        read = false;
    }
    if (read) read = LoadFileWords(file, static_cast<int32_t>(count));
    // Keep the cause of a failed read; closing must not overwrite it.
    const int readError = errno;
    std::fclose(file);
    if (!read) {
        // This also clears a stream that earlier failures left untouched, such as when the length
        // could not be had.
        Allocate(0);
        Out.Pos = Capacity;
        errno = readError;
    }
    return read;
}
