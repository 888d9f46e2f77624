// The passes of a stream as the desktop program shows them: the trace as CSV, the stops of the
// progressive slider's steps and the map with the entropy of its bands.
#include "shell/Passes.h"

#include "shell/Commands.h"
#include "shell/Picture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const QString kData = QStringLiteral(WAVELET_TEST_DATA "/");

// A visit with the fields the steps read; the rest as a visit of nothing would have them.
VisitTrace Visit(int32_t pass, int32_t threshold, int32_t wholeWords) {
    VisitTrace visit;
    visit.Pass = pass;
    visit.Threshold = threshold;
    visit.WholeWords = wholeWords;
    return visit;
}

TEST(TraceCsvTest, NamesTheKeysOfTheJsonTraceAndLeavesAMissingKEmpty) {
    VisitTrace first = Visit(0, 64, 4);
    first.BandName = "LL5";
    first.StartBit = 68;
    first.Bits = 7;
    first.FlagBits = 1;
    first.K = 0;
    first.KBits = 4;
    first.RunBits = 2;
    first.InsignificantBefore = 1;
    first.NewlySignificant = 1;
    VisitTrace second = Visit(3, 8, 5);
    second.Band = 12;
    second.BandName = "block 12";
    second.Plane = 2;
    second.StartBit = 1000;
    second.Bits = 40;
    second.RefinementBits = 40;
    second.SignificantBefore = 40;
    second.InsignificantBefore = 24;
    EXPECT_EQ(TraceCsv({first, second}),
              "pass,band,band_name,plane,threshold,start_bit,bits,refinement_bits,flag_bits,k,"
              "run_bits,significant_before,insignificant_before,newly_significant\n"
              "0,0,LL5,Y,64,68,7,0,1,0,2,0,1,1\n"
              "3,12,block 12,V,8,1000,40,40,0,,0,40,24,0\n");
    EXPECT_EQ(TraceCsv({}).find('\n') + 1, TraceCsv({}).size());
}

// Three passes over two bands whose thresholds interleave, as a band that starts a pass later
// does: its visit at 64 comes after the first band's at 32. Several visits may end in one word.
TEST(StepStopsTest, EndAVisitAPassOrTheLastVisitAtAThreshold) {
    const std::vector<VisitTrace> trace = {Visit(0, 64, 4), Visit(1, 32, 6),  Visit(1, 64, 6),
                                           Visit(2, 16, 9), Visit(2, 32, 12), Visit(2, 32, 12)};
    EXPECT_EQ(StepStops(trace, StepUnit::Visit), (std::vector<int32_t>{4, 6, 9, 12}));
    EXPECT_EQ(StepStops(trace, StepUnit::Pass), (std::vector<int32_t>{4, 6, 12}));
    // 64 ends with the second band's first visit, 32 with the last, 16 in the middle of pass 2.
    EXPECT_EQ(StepStops(trace, StepUnit::BitPlane), (std::vector<int32_t>{6, 9, 12}));
    EXPECT_TRUE(StepStops({}, StepUnit::Pass).empty());

    const struct {
        int32_t words;
        bool forward;
        int32_t to;
    } cases[] = {
        {4, true, 6},   {5, true, 6},   {6, true, 12},  {11, true, 12},
        {12, true, 12}, {40, true, 40}, {12, false, 6}, {7, false, 6},
        {6, false, 4},  {4, false, 4},  {2, false, 2},  {2, true, 4},
    };
    const std::vector<int32_t> passes = StepStops(trace, StepUnit::Pass);
    for (const auto& c : cases)
        EXPECT_EQ(StepFrom(passes, c.words, c.forward), c.to)
            << c.words << (c.forward ? " forward" : " back");
}

// The map of a prefix with its entropy is the decoder's map, its bands' entropy added up.
TEST(PrefixEntropyTest, FillsTheBandsOfThePrefixsMap) {
    QFile file(kData + "rgb9x7_24bit.bin");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::vector<uint32_t> stream(size_t(bytes.size()) / 4);
    std::memcpy(stream.data(), bytes.data(), stream.size() * 4);
    for (const int32_t words : {4, 12, int32_t(stream.size())}) {
        const EntropyMap map = PrefixEntropy(stream, words);
        ASSERT_EQ(map.Error, "");
        const StreamMap bits = PrefixMap(stream, words);
        ASSERT_EQ(map.Map.Words, words);
        ASSERT_EQ(map.Map.Bands.size(), bits.Bands.size());
        double total = 0.0;
        for (size_t b = 0; b < bits.Bands.size(); ++b) {
            EXPECT_EQ(map.Map.Bands[b].Bits, bits.Bands[b].Bits);
            EXPECT_GE(map.Map.Bands[b].EntropyBits, 0.0);
            total += map.Map.Bands[b].EntropyBits;
        }
        EXPECT_DOUBLE_EQ(map.Map.EntropyBits, total);
        // The header alone decodes nothing; the whole stream something in some band.
        EXPECT_EQ(map.Map.EntropyBits > 0.0, words > 4) << words;
    }
    EXPECT_NE(PrefixEntropy({1, 2}, 4).Error, "");
}

} // namespace
