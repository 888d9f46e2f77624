// Loading pictures and the bitmap bridge.
#include "shell/Picture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const QString kData = QStringLiteral(WAVELET_TEST_DATA "/");

// The pixels of the 9 x 7 fixtures, R,G,B per pixel, top row first.
std::vector<std::array<int, 3>> ExpectedPixels() {
    std::ifstream file(WAVELET_TEST_DATA "/rgb9x7_pixels.txt");
    std::vector<std::array<int, 3>> pixels;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string pixel;
        while (row >> pixel) {
            std::array<int, 3> rgb{};
            std::sscanf(pixel.c_str(), "%d,%d,%d", &rgb[0], &rgb[1], &rgb[2]);
            pixels.push_back(rgb);
        }
    }
    return pixels;
}

class PictureFormatTest : public testing::TestWithParam<const char*> {};

TEST_P(PictureFormatTest, ReadsTheSamePixelsFromEveryLayout) {
    const QImage picture = LoadPicture(kData + QString::fromLatin1(GetParam()));
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    cImage image;
    ReadPictureRGB(image, picture);
    ASSERT_EQ(image.Width, 9);
    ASSERT_EQ(image.Height, 7);
    const auto expected = ExpectedPixels();
    ASSERT_EQ(expected.size(), 63u);
    for (int i = 0; i < 63; ++i) {
        EXPECT_EQ(image.Plane0[i], expected[i][0]) << "pixel " << i;
        EXPECT_EQ(image.Plane1[i], expected[i][1]) << "pixel " << i;
        EXPECT_EQ(image.Plane2[i], expected[i][2]) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PictureFormatTest,
                         testing::Values("rgb9x7_24bit.bmp", "rgb9x7_24bit_topdown.bmp",
                                         "rgb9x7_32bit.bmp", "rgb9x7_8bit_palette.bmp"));

std::string LoadError(const QString& path) {
    try {
        LoadPicture(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

TEST(PictureTest, RefusesDamagedPicturesNamingTheFile) {
    struct Case {
        QString file;
        const char* says;
    };
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.bmp"));
    QFile(empty).open(QIODevice::WriteOnly);
    const Case cases[] = {
        {kData + "rgb9x7_24bit_truncated.bmp", "truncated"},
        {kData + "not_a_picture.bmp", "Unsupported image format"},
        {kData + "missing.bmp", "does not exist"},
        {empty, "empty.bmp"},
    };
    for (const Case& c : cases) {
        const std::string error = LoadError(c.file);
        EXPECT_NE(error.find(QFileInfo(c.file).fileName().toStdString()), std::string::npos)
            << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(PictureTest, RefusesAPictureWithoutPixels) {
    QTemporaryDir dir;
    // A bitmap header announcing 0 x 0 pixels.
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[2] = 54;
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[26] = 1;
    bmp[28] = 24;
    const QString path = dir.filePath(QStringLiteral("nothing.bmp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bmp);
    file.close();
    EXPECT_FALSE(LoadError(path).empty());
}

TEST(PictureTest, YuvReadingMatchesRgbReadingThenConversion) {
    const QImage picture = LoadPicture(kData + "rgb9x7_24bit.bmp");
    cImage direct, converted;
    ReadPictureYUV(direct, picture);
    ReadPictureRGB(converted, picture);
    converted.ConvertToYUV();
    EXPECT_EQ(direct.Format, FORMAT_YUV);
    EXPECT_EQ(MeanSquaredError(converted, direct), 0.0);
}

TEST(PictureTest, ShowingAnImageWritesTheLowEightBits) {
    cImage image;
    image.AllocateRGB(2, 1);
    const int16_t samples[3][2] = {{300, -1}, {0, 255}, {256, 128}};
    for (int i = 0; i < 2; ++i) {
        image.Plane0[i] = samples[0][i];
        image.Plane1[i] = samples[1][i];
        image.Plane2[i] = samples[2][i];
    }
    const QImage picture = PictureFromImage(image);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(44, 0, 0));
    EXPECT_EQ(picture.pixel(1, 0), qRgb(255, 255, 128));
}

} // namespace
