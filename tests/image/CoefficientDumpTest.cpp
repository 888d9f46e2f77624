// The coefficient dump, byte for byte: plane headers, 6-character fields, band borders,
// open borders and rules, and what happens when the file cannot be written.
#include "image/Image.h"
#include "tests/FullDisk.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A monochrome image holding the given samples in storage order.
void MakeMonochrome(cImage& image, int32_t width, int32_t height,
                    const std::vector<int16_t>& samples) {
    // Starts from an RGB allocation and drops the second and third planes, so only Plane0 remains
    // and the image reads as monochrome; `samples` should hold width × height values in row order.
    image.AllocateRGB(width, height);
    // A failed ASSERT here only returns from this helper, not from the calling test, so the caller
    // goes on with whatever the image holds.
    ASSERT_EQ(image.Owned, 1);
    image.Plane1.reset();
    image.Plane2.reset();
    image.Format = FORMAT_MONOCHROME;
    std::copy(samples.begin(), samples.end(), image.Plane0.get());
}

// Returns n consecutive values from `start`, e.g. Ramp(4, -100) gives -100, -99, -98, -97, so each
// dumped sample shows its own storage position.
std::vector<int16_t> Ramp(int n, int start = 0) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<int16_t>(start + i);
    return v;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CoefficientDump : public ::testing::Test {
  protected:
    TempFolder Temp;
    // Every test gets a fresh temporary folder, so this path starts absent unless the test writes
    // an earlier file there first.
    std::string Path = (Temp.Path / "PelkWT.txt").string();

    // A failed write is recorded but the file is still read back, so a broken dump also shows up
    // as a text mismatch.
    std::string Dump(const cImage& image, int steps) {
        EXPECT_TRUE(image.WriteCoefficients(Path.c_str(), steps));
        return ReadFile(Path);
    }
};

TEST_F(CoefficientDump, EightByFourWithTwoSteps) {
    cImage image;
    MakeMonochrome(image, 8, 4, Ramp(32));
    // The header is four line breaks, the plane name in brackets and a line break; each grid line
    // then begins with its own break and is built from 6-character fields, 6 × (8 + 2 + 2) = 72
    // characters here. Columns halve 8 → 4 → 2, giving groups of 2, 2 and 4, and rows give groups
    // of 1, 1 and 2. The border between columns 1 and 2 and the rule under row 0 exist only inside
    // the coarse 4 × 2 quadrant, so they are open (spaces) elsewhere.
    const std::string expected =
        "\n\n\n\n[MONOCHROME]\n"
        "\n     #     0     1     #     2     3     #     4     5     6     7     #"
        "\n     #####################################                        ######"
        "\n     #     8     9     #    10    11     #    12    13    14    15     #"
        "\n     ###################################################################"
        "\n     #    16    17          18    19     #    20    21    22    23     #"
        "\n     #    24    25          26    27     #    28    29    30    31     #";
    EXPECT_EQ(Dump(image, 2), expected);
}

TEST_F(CoefficientDump, ThreeByThreeWithOneStep) {
    cImage image;
    MakeMonochrome(image, 3, 3, Ramp(9));
    // Odd sizes put the extra sample in the low part: 3 halves to 2 low and 1 high, so the column
    // border follows sample 1 and the rule follows row 1.
    const std::string expected = "\n\n\n\n[MONOCHROME]\n"
                                 "\n     #     0     1     #     2     #"
                                 "\n     #     3     4     #     5     #"
                                 "\n     ###############################"
                                 "\n     #     6     7     #     8     #";
    EXPECT_EQ(Dump(image, 1), expected);
}

// More steps than the plane has halvings: empty column groups keep only their closing field,
// empty row groups only their rule line.
TEST_F(CoefficientDump, FourByTwoWithThreeStepsHasEmptyGroups) {
    cImage image;
    MakeMonochrome(image, 4, 2, Ramp(8));
    // Columns halve 4 → 2 → 1 → 1, leaving high groups of 2, 1 and 0 samples. Rows halve 2 → 1 → 1
    // → 1, leaving one row of high samples and then two empty groups, for 2 + 3 = 5 lines of 54
    // characters.
    const std::string expected = "\n\n\n\n[MONOCHROME]\n"
                                 "\n     #     0     #     #     1     #     2     3     #"
                                 "\n     ###################      ######            ######"
                                 "\n     ###############################            ######"
                                 "\n     #################################################"
                                 "\n     #     4                 5     #     6     7     #";
    EXPECT_EQ(Dump(image, 3), expected);
}

// Without steps, and with a negative count, every plane is one band without rules.
TEST_F(CoefficientDump, ZeroAndNegativeStepsShowOneBand) {
    cImage image;
    MakeMonochrome(image, 3, 2, {1, -2, 3, 40, 500, -6000});
    // With no split the line holds only the opening and closing border fields: 6 × (3 + 0 + 2) =
    // 30 characters.
    const std::string expected = "\n\n\n\n[MONOCHROME]\n"
                                 "\n     #     1    -2     3     #"
                                 "\n     #    40   500 -6000     #";
    for (int steps : {0, -1, -7})
        EXPECT_EQ(Dump(image, steps), expected) << steps;
}

TEST_F(CoefficientDump, ExtremeSamplesFillTheirFieldsExactly) {
    cImage image;
    MakeMonochrome(image, 2, 1, {-32768, 32767});
    // -32768 takes all six characters of its field, so nothing separates it from the border before
    // it.
    EXPECT_EQ(Dump(image, 0), "\n\n\n\n[MONOCHROME]\n\n     #-32768 32767     #");
}

// A YUV image of odd width dumps its chroma grids (width + 1) / 2 samples wide.
TEST_F(CoefficientDump, YuvPlanesAreNamedAndChromaIsHalfWidth) {
    cImage image;
    image.AllocateYUV(3, 1);
    ASSERT_EQ(image.Owned, 1);
    const int16_t y[] = {1, 2, 3}, u[] = {-4, 5}, v[] = {6, -7};
    std::copy(std::begin(y), std::end(y), image.Plane0.get());
    std::copy(std::begin(u), std::end(u), image.Plane1.get());
    std::copy(std::begin(v), std::end(v), image.Plane2.get());
    // One row leaves the row group of the split empty: only its rule line remains.
    const std::string expected = "\n\n\n\n[Y]\n"
                                 "\n     #     1     2     #     3     #"
                                 "\n     ###############################"
                                 "\n\n\n\n[U]\n"
                                 "\n     #    -4     #     5     #"
                                 "\n     #########################"
                                 "\n\n\n\n[V]\n"
                                 "\n     #     6     #    -7     #"
                                 "\n     #########################";
    EXPECT_EQ(Dump(image, 1), expected);
}

TEST_F(CoefficientDump, RgbPlanesAreNamedAndFullWidth) {
    cImage image;
    image.AllocateRGB(2, 1);
    ASSERT_EQ(image.Owned, 1);
    for (int p = 0; p < 3; ++p) {
        // Planes hold 10p and 10p + 1, so each dumped grid shows which plane it came from and that
        // R, G, B appear in that order.
        image.PlanePointer(p)[0] = static_cast<int16_t>(10 * p);
        image.PlanePointer(p)[1] = static_cast<int16_t>(10 * p + 1);
    }
    const std::string expected = "\n\n\n\n[R]\n\n     #     0     1     #"
                                 "\n\n\n\n[G]\n\n     #    10    11     #"
                                 "\n\n\n\n[B]\n\n     #    20    21     #";
    EXPECT_EQ(Dump(image, 0), expected);
}

// Every grid line is 6 x (width + steps + 2) characters after its line break.
TEST_F(CoefficientDump, EveryGridLineHasTheSameLength) {
    struct Size {
        int32_t width, height;
        int steps;
    };
    for (const Size s : {Size{13, 6, 3}, Size{1, 1, 4}, Size{9, 17, 2}, Size{16, 16, 5}}) {
        cImage image;
        MakeMonochrome(image, s.width, s.height, Ramp(s.width * s.height, -100));
        const std::string text = Dump(image, s.steps);
        const std::string header = "\n\n\n\n[MONOCHROME]\n";
        ASSERT_EQ(text.compare(0, header.size(), header), 0);
        // For example, 13 × 6 with 3 steps gives lines of 6 × 18 = 108 characters and 6 + 3 = 9
        // lines.
        const size_t lineLength = 6 * size_t(s.width + s.steps + 2);
        size_t lines = 0;
        for (size_t at = header.size(); at < text.size(); at += 1 + lineLength) {
            ASSERT_EQ(text[at], '\n');
            // Stops at a line cut short, so a short dump cannot be miscounted as a complete one.
            ASSERT_LE(at + 1 + lineLength, text.size());
            ++lines;
        }
        // Each step adds one rule line even where its row group is empty, as in 1 × 1 with 4
        // steps: one sample row and four rules.
        EXPECT_EQ(lines, size_t(s.height + s.steps)) << s.width << " x " << s.height;
    }
}

TEST_F(CoefficientDump, ImagesWithoutPlanesOrFormatGiveAnEmptyFile) {
    {
        // The earlier content makes an empty result prove that the file was replaced rather than
        // left in place.
        std::ofstream previous(Path);
        previous << "an earlier dump";
    }
    cImage empty;
    EXPECT_EQ(Dump(empty, 2), "");

    cImage unknown;
    unknown.AllocateRGB(2, 2);
    // 4 is none of the formats the dump names, so the planes are there but nothing is written.
    unknown.Format = 4;
    EXPECT_EQ(Dump(unknown, 2), "");

    // A failed allocation keeps the format and sizes but holds no planes.
    cImage failed;
    failed.Format = FORMAT_YUV;
    failed.Width = 3;
    failed.HalfWidth = 2;
    failed.Height = 2;
    EXPECT_EQ(Dump(failed, 1), "");
}

TEST_F(CoefficientDump, ReplacesAnEarlierFile) {
    {
        std::ofstream previous(Path);
        // The earlier text is longer than the new dump, so any leftover characters would show.
        previous << std::string(500, 'x');
    }
    cImage image;
    MakeMonochrome(image, 1, 1, {9});
    EXPECT_EQ(Dump(image, 0), "\n\n\n\n[MONOCHROME]\n\n     #     9     #");
}

TEST_F(CoefficientDump, UnopenableFileReportsWhy) {
    cImage image;
    MakeMonochrome(image, 1, 1, {9});
    const std::string path = (Temp.Path / "no_such_folder" / "PelkWT.txt").string();
    errno = 0;
    EXPECT_FALSE(image.WriteCoefficients(path.c_str(), 1));
    EXPECT_EQ(errno, ENOENT);
    // A failed open creates no file at the requested path.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CoefficientDump, IncompleteWriteReportsWhy) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    cImage image;
    // 3 steps on 64 × 64 gives 67 lines of 414 characters; /dev/full fails writes with ENOSPC,
    // which the dump must pass on.
    MakeMonochrome(image, 64, 64, Ramp(64 * 64));
    errno = 0;
    EXPECT_FALSE(image.WriteCoefficients("/dev/full", 3));
    EXPECT_EQ(errno, ENOSPC);
}

// A dump that does not fit leaves the earlier dump as it was.
TEST_F(CoefficientDump, FullDiskKeepsTheEarlierDump) {
    cImage image;
    MakeMonochrome(image, 64, 64, Ramp(64 * 64));
    {
        std::ofstream previous(Path);
        previous << "earlier";
    }
    bool written;
    {
        // The dump is about 27,800 bytes, far over the 4096 allowed; the limit ends at the closing
        // brace, before the checks read the file.
        FullDisk disk(4096);
        errno = 0;
        written = image.WriteCoefficients(Path.c_str(), 3);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(ReadFile(Path), "earlier");
}

} // namespace
