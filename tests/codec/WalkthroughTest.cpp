// The walkthrough's plain step decoder against the stream file and the codec's own decoder.
#include "codec/Walkthrough.h"

#include "codec/PrefixDecoder.h"

#include "CodecTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace codectest;

namespace {

// One case of the fixture: the picture to walk (width 0 selects WalkthroughExample and leaves
// height unused) and the codec settings that SetUp copies into CodecParams.
struct WalkCase {
    const char* name;
    int32_t width; // 0: the built-in example
    int32_t height;
    uint8_t color;
    int32_t levels;
    int32_t chromaShift;
    int32_t partition;
};

// The stream's bits after word 0 as '0' and '1'.
std::string BitsOf(const std::vector<uint32_t>& words) {
    // Bits go most significant first within each word, and word 0 is skipped, so position n of the
    // string is bit n after word 0. The header then fills positions 0 to 67: fields of 16, 16, 16,
    // 1, 3, 4, 4 and 8 bits.
    std::string bits;
    for (size_t i = 1; i < words.size(); ++i)
        for (int32_t b = 31; b >= 0; --b)
            bits += ((words[i] >> b) & 1u) != 0 ? '1' : '0';
    return bits;
}

// SetUp builds the picture and walks it once per case, and every TEST_P reads that one walk's
// steps, stream and coefficients. If Walk refuses, the ASSERT ends the test with Walk.Error.
class Walkthrough : public testing::TestWithParam<WalkCase> {
  protected:
    cImage Picture;
    cWalkthrough Walk;

    void SetUp() override {
        const WalkCase& c = GetParam();
        if (c.width == 0)
            WalkthroughExample(Picture);
        else
            MakePicture(Picture, c.width, c.height, 5);
        // Bytes is left at its default, so the walk picks the budget that the stream carries; the
        // first test reads it back from word 1.
        CodecParams params;
        params.Color = c.color;
        params.Levels = c.levels;
        params.ChromaShift = c.chromaShift;
        params.Partition = c.partition;
        ASSERT_TRUE(Walk.Walk(Picture, params)) << Walk.Error;
    }
};

// The steps read every bit after the header, one after the other, up to the padding of the last
// word; each visit's steps are the bits the codec's decoder reads for it.
TEST_P(Walkthrough, StepsReadTheStreamFileBitForBitAsTheDecoderDoes) {
    const std::vector<WalkStep>& steps = Walk.Steps();
    ASSERT_FALSE(steps.empty());
    // The stream file that compressing at the walkthrough's budget (the header's first field)
    // writes: its words are the walkthrough's stream, which did not fill that budget.
    cImageCompression codec;
    CodecParams params = Walk.Params();
    // The budget field is the top half of word 1 and counts words, so it is multiplied by 4 for
    // Bytes. For example, a field of 50 gives 200 bytes, a capacity of 50 words.
    params.Bytes = static_cast<int32_t>(4 * (Walk.Stream()[1] >> 16));
    CompressCopy(codec, Picture, params);
    ASSERT_TRUE(codec.WriteToFile(TempFile("walk.bin").c_str()));
    const std::vector<unsigned char> bytes = FileBytes(TempFile("walk.bin"));
    // A trailing partial word is dropped, and memcpy takes the bytes in the machine's order, so
    // the equality below requires the file to hold the words in that order.
    std::vector<uint32_t> file(bytes.size() / 4);
    std::memcpy(file.data(), bytes.data(), file.size() * 4);
    ASSERT_EQ(file, Walk.Stream());
    // Word 0 counts the words after it: a 30-word file holds 29.
    EXPECT_EQ(file[0], file.size() - 1);

    std::string read;
    for (const WalkStep& step : steps) {
        // The steps must be contiguous, with the first at bit 68 and each one starting where the
        // previous one ended, so no bit after the header is skipped or read twice.
        EXPECT_EQ(step.StartBit, 68 + int64_t(read.size()));
        read += step.Bits;
    }
    const std::string stream = BitsOf(file);
    ASSERT_LE(68 + read.size(), stream.size());
    EXPECT_EQ(stream.substr(68, read.size()), read);
    // Whatever follows the last step may only be the unused tail of the last word: fewer than 32
    // bits, all zero.
    const std::string padding = stream.substr(68 + read.size());
    EXPECT_LT(padding.size(), 32u);
    EXPECT_EQ(padding, std::string(padding.size(), '0'));

    // The same visits as the trace, with the same bits of each kind.
    cPrefixDecoder decoder;
    ASSERT_TRUE(decoder.Open(Walk.Stream().data(), static_cast<int32_t>(Walk.Stream().size())));
    const std::vector<VisitTrace> trace = decoder.Trace(decoder.Length());
    size_t at = 0;
    for (const VisitTrace& visit : trace) {
        SCOPED_TRACE(visit.StartBit);
        VisitTrace walked;
        // A step belongs to a visit while it starts before the visit's end bit. Because at carries
        // over, steps are consumed in order and each lands in exactly one visit, which relies on
        // the contiguity checked above.
        for (; at < steps.size() && steps[at].StartBit < visit.StartBit + visit.Bits; ++at) {
            const WalkStep& step = steps[at];
            EXPECT_EQ(
                std::tie(step.Pass, step.Band, step.Plane, step.Threshold, step.BandName),
                std::tie(visit.Pass, visit.Band, visit.Plane, visit.Threshold, visit.BandName));
            const auto bits = static_cast<int64_t>(step.Bits.size());
            walked.Bits += bits;
            // The per-kind totals rebuild the trace's fields. A K step sets the visit's k. Zeros
            // and Group steps count as run bits, must use the visit's K, and count once as newly
            // significant when they change a coefficient.
            switch (step.Kind) {
            case StepKind::Refinement:
                walked.RefinementBits += bits;
                break;
            case StepKind::Flag:
                walked.FlagBits += bits;
                break;
            case StepKind::K:
                walked.KBits += bits;
                walked.K = step.K;
                break;
            case StepKind::Zeros:
            case StepKind::Group:
                walked.RunBits += bits;
                walked.NewlySignificant += step.Changed ? 1 : 0;
                EXPECT_EQ(step.K, visit.K);
                break;
            }
        }
        EXPECT_EQ(std::tie(walked.Bits, walked.RefinementBits, walked.FlagBits, walked.KBits,
                           walked.K, walked.RunBits, walked.NewlySignificant),
                  std::tie(visit.Bits, visit.RefinementBits, visit.FlagBits, visit.KBits, visit.K,
                           visit.RunBits, visit.NewlySignificant));
    }
    // No step may lie beyond the last traced visit.
    EXPECT_EQ(at, steps.size());
}

// After the last step the coefficients are the codec's, and so is the picture they decode to.
TEST_P(Walkthrough, LastStepIsWhatTheCodecDecodes) {
    const size_t all = Walk.Steps().size();
    cPrefixDecoder decoder;
    ASSERT_TRUE(decoder.Open(Walk.Stream().data(), static_cast<int32_t>(Walk.Stream().size())));
    CoefficientCut cut;
    ASSERT_TRUE(decoder.Coefficients(decoder.Length(), cut));
    const std::array<std::vector<int16_t>, 3> walked = Walk.Coefficients(all);
    for (int32_t p = 0; p < 3; ++p) {
        // When the decoder's cut holds fewer than three planes, the walk's extra planes must stay
        // all zero.
        const std::vector<int16_t> zeros(walked[size_t(p)].size(), int16_t(0));
        EXPECT_EQ(walked[size_t(p)],
                  p < int32_t(cut.Planes.size()) ? cut.Planes[size_t(p)].Coefficients : zeros)
            << p;
    }
    // Lossless enough: every coefficient coded down to threshold 1 (or 127 for a larger one).
    EXPECT_NE(walked[0], std::vector<int16_t>(walked[0].size(), int16_t(0)));

    cImage stepped, decoded;
    // The walk renders its final coefficients itself; the result must equal what Decompress makes
    // of the same words.
    ASSERT_TRUE(Walk.Picture(all, stepped));
    cImageCompression codec;
    ASSERT_TRUE(codec.LoadWords(Walk.Stream().data(), static_cast<int32_t>(Walk.Stream().size())));
    codec.Decompress(decoded);
    ASSERT_EQ(codec.DecompressError, "");
    EXPECT_TRUE(SamePicture(stepped, decoded));
    // Before any step, nothing is decoded.
    const std::array<std::vector<int16_t>, 3> none = Walk.Coefficients(0);
    for (const std::vector<int16_t>& plane : none)
        EXPECT_EQ(plane, std::vector<int16_t>(plane.size(), int16_t(0)));
}

// What each step concerns: the coefficients of its band, each insignificant one given exactly
// one symbol a visit, and the changes it makes the ones the grid shows.
TEST_P(Walkthrough, EachStepConcernsItsBandsCoefficientsAndChangesAtMostOne) {
    const std::vector<WalkStep>& steps = Walk.Steps();
    std::set<StepKind> kinds;
    std::array<std::vector<int16_t>, 3> grid = Walk.Coefficients(0);
    for (size_t i = 0; i < steps.size(); ++i) {
        const WalkStep& step = steps[i];
        kinds.insert(step.Kind);
        // Flag and K steps list no coefficients. A Refinement step lists one, a Zeros step lists
        // its run, and a Group step lists its run plus the coefficient that ends it, so Zeros 3 in
        // a Group means 4 entries.
        const bool none = step.Kind == StepKind::Flag || step.Kind == StepKind::K;
        EXPECT_EQ(step.Coefficients.empty(), none) << i;
        const size_t expected = step.Kind == StepKind::Refinement ? 1
                                : step.Kind == StepKind::Group    ? size_t(step.Zeros) + 1
                                : step.Kind == StepKind::Zeros    ? size_t(step.Zeros)
                                                                  : 0;
        EXPECT_EQ(step.Coefficients.size(), expected) << i;
        // A changing step alters only the last coefficient it lists, by exactly its threshold. For
        // example, at threshold 16 a new coefficient goes from 0 to 16 or -16. The test keeps its
        // own grid to check Before and to apply After.
        if (step.Changed) {
            const CoefficientAt& c = step.Coefficients.back();
            // Planes are row-major, so the index is Y times that plane's width plus X.
            int16_t& value = grid[size_t(step.Plane)]
                                 [size_t(c.Y) * size_t(Walk.PlaneWidth(step.Plane)) + size_t(c.X)];
            EXPECT_EQ(value, step.Before) << i;
            const int32_t moved = step.After - step.Before;
            EXPECT_EQ(moved < 0 ? -moved : moved, step.Threshold) << i;
            value = step.After;
        }
        // Coefficients(i + 1) is the grid after steps 0 to i. It is compared at every seventh step
        // and at the last one.
        if (i % 7 == 0 || i + 1 == steps.size()) {
            EXPECT_EQ(Walk.Coefficients(i + 1), grid) << i;
        }
    }
    // Each case must produce all five step kinds.
    EXPECT_EQ(kinds.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Walkthrough,
                         testing::Values(WalkCase{"example", 0, 0, 1, 3, 0, 0},
                                         WalkCase{"grey16", 16, 16, 0, 2, 0, 0},
                                         WalkCase{"colourShifted", 16, 16, 1, 1, 1, 0},
                                         WalkCase{"fewerLayoutLevels", 12, 10, 1, 3, 0, -1},
                                         WalkCase{"blockGrid", 16, 16, 1, 2, 0, 3}),
                         [](const auto& test) { return std::string(test.param.name); });

// The walk refuses any picture over the 4096 pixels that the message names (65 x 64 is 4160),
// leaving no steps, and it refuses a partition of 9.
TEST(WalkthroughTest, RefusesLargePicturesAndSettingsThePictureCannotTake) {
    cImage large;
    MakePicture(large, 65, 64, 1);
    cWalkthrough walk;
    EXPECT_FALSE(walk.Walk(large, CodecParams()));
    EXPECT_NE(walk.Error.find("4096 pixels, not 65 x 64"), std::string::npos) << walk.Error;
    EXPECT_TRUE(walk.Steps().empty());

    cImage example;
    WalkthroughExample(example);
    CodecParams params;
    params.Partition = 9;
    EXPECT_FALSE(walk.Walk(example, params));
    EXPECT_NE(walk.Error.find("Partition 9"), std::string::npos) << walk.Error;
    // The refused walk leaves the example as it was built: 8 by 8 and RGB.
    EXPECT_EQ(example.Width, 8);
    EXPECT_EQ(example.Height, 8);
    EXPECT_EQ(example.Format, FORMAT_RGB);
}

} // namespace
