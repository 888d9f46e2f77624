// The guard of every output: SHA-256 digests of what the commands write and show (stream
// files, decoded samples, rendered pictures, coefficient dumps and pictures, captions, ratio
// texts and refusals) over a table of pictures, targets, filters and steps, compared with the
// digests in digests.txt. Any change of any output by a single bit fails here.
//
// After a change that is meant to alter an output, rewrite the file with
//   WAVELET_GOLDEN_UPDATE=1 build/tests/golden/golden_tests
// and say in the change which digests moved and why.
#include "codec/ImageCompression.h"
#include "shell/Commands.h"
#include "shell/Picture.h"
#include "shell/Text.h"
#include "wavelet/WaveletPelk.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Digests = std::map<std::string, std::string>;

// The digest is 64 lowercase hex characters, the form in which digests.txt stores it.
std::string Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// The string's bytes are hashed as they are, with no added terminator or newline.
std::string Sha256(const std::string& text) {
    return Sha256(QByteArray::fromStdString(text));
}

// A file that cannot be opened gives the digest "unreadable" instead of throwing, so a stream that
// was not written shows up as a changed digest.
std::string FileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "unreadable";
    return Sha256(file.readAll());
}

// Every sample of every plane the image holds, 16 bits least significant byte first, after
// its format and size.
std::string SamplesSha256(const cImage& image) {
    QByteArray bytes;
    // Only the low 16 bits are kept, so negative samples go in two's complement (-1 becomes FF
    // FF), and format, width and height are cut to 16 bits too.
    const auto put16 = [&](int32_t v) {
        bytes.append(char(v & 0xFF));
        bytes.append(char((v >> 8) & 0xFF));
    };
    for (int32_t v : {image.Format, image.Width, image.Height})
        put16(v);
    for (int p = 0; p < image.PlaneCount(); ++p)
        for (int64_t i = 0; i < image.PlaneSize(p); ++i)
            put16(image.PlanePointer(p)[i]);
    return Sha256(bytes);
}

// The size and pixels of a 24-bit picture row by row, without the rows' padding.
std::string PictureSha256(const QImage& picture) {
    // The "WxH" line keeps two pictures with the same bytes but different shapes apart. Each row
    // then adds 3 x width bytes: a 5-pixel row gives 15 of its 16 scanline bytes.
    QByteArray bytes =
        QByteArray::number(picture.width()) + "x" + QByteArray::number(picture.height()) + "\n";
    for (int r = 0; r < picture.height(); ++r)
        bytes.append(reinterpret_cast<const char*>(picture.constScanLine(r)),
                     3 * qsizetype(picture.width()));
    return Sha256(bytes);
}

// Name begins every digest key of this picture, so each name in Pictures must be unique or a later
// picture overwrites the earlier one's digests.
struct Picture {
    std::string Name;
    QImage Pixels;
};

using PixelRule = std::function<void(int x, int y, uchar* rgb)>;

// The rule fills red, green and blue of each pixel; for grey pictures green and blue are then
// overwritten with red.
QImage Generate(int width, int height, bool grey, const PixelRule& rule) {
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            uchar* rgb = row + 3 * x;
            rule(x, y, rgb);
            if (grey) rgb[1] = rgb[2] = rgb[0];
        }
    }
    return picture;
}

Picture Random(int width, int height, bool grey) {
    // The seed depends only on the size, so each run makes the same picture, and grey and colour
    // of one size start from the same sequence. For 16 x 9 the seed is 126713.
    std::mt19937 generator(uint32_t(width * 7919 + height));
    return {"random-" + std::string(grey ? "grey-" : "colour-") + std::to_string(width) + "x" +
                std::to_string(height),
            Generate(width, height, grey, [&](int, int, uchar* rgb) {
                for (int c = 0; c < 3; ++c)
                    rgb[c] = uchar(generator() & 0xFF);
            })};
}

Picture Smooth(int width, int height, bool grey) {
    // The divisors are at least 1, so a dimension of 1 never divides by zero. In 1 x 7, red stays
    // 0 while green runs from 0 to 255 over y from 0 to 6.
    const int wx = std::max(width - 1, 1), hy = std::max(height - 1, 1);
    return {"smooth-" + std::string(grey ? "grey-" : "colour-") + std::to_string(width) + "x" +
                std::to_string(height),
            Generate(width, height, grey, [&](int x, int y, uchar* rgb) {
                rgb[0] = uchar(x * 255 / wx);
                rgb[1] = uchar(y * 255 / hy);
                rgb[2] = uchar((x + y) * 255 / (wx + hy));
            })};
}

// Stripes and blocks of the eight corners of the colour cube: the largest steps the colour
// rules and the filters meet, and renders that clamp at both ends.
Picture Saturated(int width, int height, bool grey) {
    return {"saturated-" + std::string(grey ? "grey-" : "colour-") + std::to_string(width) + "x" +
                std::to_string(height),
            Generate(width, height, grey, [&](int x, int y, uchar* rgb) {
                // Bit c of corner turns channel c fully on. At x 4, y 3: 1 + 1 + 7 = 9, and 9 % 8
                // = 1, which is pure red.
                const int corner = (x / 3 + y / 2 + (x ^ y)) % 8;
                for (int c = 0; c < 3; ++c)
                    rgb[c] = (corner >> c) & 1 ? 255 : 0;
            })};
}

// These are the files from the test data and assets, followed by generated pictures of sizes from
// 1 x 1 up to 301 x 199, including single rows and columns.
std::vector<Picture> Pictures() {
    std::vector<Picture> pictures;
    for (const char* name : {"px1x1_24bit.bmp", "row5x1_24bit.bmp", "col1x5_24bit.bmp",
                             "rgb9x7_24bit.bmp", "grey16x16_24bit.bmp"})
        pictures.push_back(
            {name, LoadPicture(QStringLiteral(WAVELET_TEST_DATA "/") + QString::fromLatin1(name))});
    pictures.push_back({"zelp.bmp", LoadPicture(QStringLiteral(WAVELET_ASSETS "/zelp.bmp"))});
    for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {3, 5}, {16, 9}, {33, 17}, {127, 65}, {301, 199}})
        pictures.push_back(Random(w, h, false));
    for (auto [w, h] : {std::pair{4, 3}, {64, 64}, {300, 200}})
        pictures.push_back(Random(w, h, true));
    for (auto [w, h] : {std::pair{1, 7}, {7, 1}, {65, 33}, {300, 200}})
        pictures.push_back(Smooth(w, h, false));
    for (auto [w, h] : {std::pair{31, 31}, {301, 199}})
        pictures.push_back(Smooth(w, h, true));
    for (auto [w, h] : {std::pair{2, 3}, {45, 30}, {300, 200}})
        pictures.push_back(Saturated(w, h, false));
    for (auto [w, h] : {std::pair{9, 9}, {128, 96}})
        pictures.push_back(Saturated(w, h, true));
    return pictures;
}

struct Target {
    std::string Name;
    CompressTarget Value;
};

// There are six bpp targets (the smallest plus five fixed ones) and three byte targets, each in
// colour and luma: 18 targets per picture.
std::vector<Target> Targets(const QImage& picture) {
    std::vector<Target> targets;
    auto bpp = [&](const std::string& name, double value) {
        CompressTarget t;
        t.Bpp = value;
        targets.push_back({"bpp-" + name, t});
    };
    auto bytes = [&](int32_t value) {
        CompressTarget t;
        t.ByBytes = true;
        t.Bytes = value;
        targets.push_back({"bytes-" + std::to_string(value), t});
    };
    // The smallest rate depends on the picture's size, yet its key is always bpp-smallest.
    bpp("smallest", SmallestBpp(picture.width(), picture.height()));
    for (const char* value : {"0.05", "0.5", "1", "4", "16"})
        bpp(value, std::stod(value));
    for (int32_t value : {kMinTargetBytes, 100, 1000})
        bytes(value);
    std::vector<Target> both;
    for (const Target& t : targets)
        for (bool color : {true, false}) {
            Target c = t;
            c.Value.Color = color;
            c.Name += color ? "-colour" : "-luma";
            both.push_back(c);
        }
    return both;
}

// What the compress command writes and shows, and the samples that decoding its stream file
// gives.
void CompressDigests(const Picture& picture, const QTemporaryDir& folder, Digests& digests) {
    for (const Target& target : Targets(picture.Pixels)) {
        const std::string key = picture.Name + "/compress-" + target.Name + "/";
        const int32_t w = picture.Pixels.width(), h = picture.Pixels.height();
        // For a refused target the message is hashed instead, so a target that turns from refused
        // to allowed (or back) changes the set of keys, not just their digests.
        if (std::string why = CheckCompress(target.Value, w, h); !why.empty()) {
            digests[key + "refusal"] = Sha256(why);
            continue;
        }
        const Ratios ratios = ComputeRatios(target.Value, int64_t(w) * h);
        // The label and both ratios are joined with '|', each ratio formatted with '.' as the
        // decimal point.
        digests[key + "ratios"] = Sha256(ratios.Label + "|" + FormatGeneral(ratios.Rgb, '.') + "|" +
                                         FormatGeneral(ratios.Yuv, '.'));
        // Every target writes to the same path, and each one's stream is hashed and read back
        // before the next overwrites it.
        const QString stream = folder.filePath(QStringLiteral("Slika.bin"));
        CompressOutcome outcome =
            CompressPicture(RgbPictureOf(picture.Pixels), target.Value, stream.toStdString());
        digests[key + "caption"] = Sha256(outcome.Caption);
        digests[key + "stream"] = FileSha256(stream);
        digests[key + "picture"] = PictureSha256(PictureFromImage(outcome.Decoded));

        cImageCompression codec;
        cImage decoded;
        // A stream that the codec cannot read back ends the whole run with an exception instead of
        // recording a digest.
        if (!codec.ReadFromFile(stream.toStdString().c_str()))
            throw std::runtime_error("cannot read back " + stream.toStdString());
        codec.Decompress(decoded);
        // This digest comes from decoding the file independently, alongside the command's own
        // decoded picture hashed above.
        digests[key + "decoded"] = SamplesSha256(decoded);
    }
}

// What the transform command writes and shows for every filter and 0 to 10 steps, and the
// coefficients of the codec's own filter.
void TransformDigests(const Picture& picture, const QTemporaryDir& folder, Digests& digests) {
    cImage yuv;
    ReadPictureYUV(yuv, picture.Pixels);
    const QString dump = folder.filePath(QStringLiteral("PelkWT.txt"));
    // Each filter is run at 0 through 10 steps, giving 11 entries per filter, all from the same
    // yuv picture and the same dump path.
    for (int32_t steps = 0; steps <= 10; ++steps) {
        for (const FilterChoice& filter : kFilters) {
            const std::string key =
                picture.Name + "/transform-" + filter.Name + "-" + std::to_string(steps) + "/";
            TransformOutcome outcome =
                TransformPicture(yuv, filter.Tag, steps, filter.Caption, dump.toStdString());
            digests[key + "caption"] = Sha256(outcome.Caption);
            digests[key + "dump"] = FileSha256(dump);
            digests[key + "picture"] = PictureSha256(PictureFromImage(outcome.Coefficients));
        }
        cImage coefficients;
        coefficients.Assign(yuv);
        cWavelet_Pelk pelk;
        // The codec's own filter gets its own key, holding raw coefficients rather than the
        // command's outputs.
        pelk.ForwardImage(coefficients, steps);
        digests[picture.Name + "/transform-pelk-" + std::to_string(steps) + "/coefficients"] =
            SamplesSha256(coefficients);
    }
}

Digests ComputeDigests() {
    QTemporaryDir folder;
    if (!folder.isValid()) throw std::runtime_error("no temporary folder");
    Digests digests;
    for (const Picture& picture : Pictures()) {
        // When RoundTrip gives nothing for a picture, that picture has no roundtrip keys.
        if (auto page = RoundTrip(RgbPictureOf(picture.Pixels), picture.Name)) {
            digests[picture.Name + "/roundtrip/caption"] = Sha256(page->Caption);
            digests[picture.Name + "/roundtrip/picture"] =
                PictureSha256(PictureFromImage(page->Picture));
        }
        CompressDigests(picture, folder, digests);
        TransformDigests(picture, folder, digests);
    }
    return digests;
}

const char* const kDigestFile = WAVELET_GOLDEN_DIR "/digests.txt";

// The file is read as whitespace-separated key and digest pairs, so keys cannot contain spaces and
// a repeated key keeps its last digest. A missing file gives an empty map, which the test reports.
Digests ReadDigests() {
    Digests digests;
    std::ifstream file(kDigestFile);
    std::string key, digest;
    while (file >> key >> digest)
        digests[key] = digest;
    return digests;
}

TEST(GoldenTest, EveryOutputMatchesItsDigest) {
    const Digests computed = ComputeDigests();
    // Update mode runs only when the variable begins with '1'. It writes the computed digests in
    // sorted key order, then skips the comparison.
    if (const char* update = std::getenv("WAVELET_GOLDEN_UPDATE"); update && *update == '1') {
        std::ofstream file(kDigestFile);
        for (const auto& [key, digest] : computed)
            file << key << ' ' << digest << '\n';
        ASSERT_TRUE(file.good()) << "cannot write " << kDigestFile;
        GTEST_SKIP() << "rewrote " << kDigestFile << " with " << computed.size() << " digests";
    }

    const Digests stored = ReadDigests();
    ASSERT_FALSE(stored.empty()) << "no digests in " << kDigestFile;
    std::ostringstream changed;
    int differences = 0;
    for (const auto& [key, digest] : computed) {
        const auto found = stored.find(key);
        if (found != stored.end() && found->second == digest) continue;
        // Every difference is counted, but only the first 20 are listed in the message.
        if (++differences <= 20)
            changed << "  " << key << (found == stored.end() ? " (new)" : " (changed)") << '\n';
    }
    // A stored key that is no longer computed counts as a difference too.
    for (const auto& [key, digest] : stored)
        if (!computed.count(key) && ++differences <= 20) changed << "  " << key << " (gone)\n";
    EXPECT_EQ(differences, 0) << "outputs that differ from their digests:\n" << changed.str();
}

} // namespace
