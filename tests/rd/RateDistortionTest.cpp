/*
 * Tests the rate-distortion sweep, which codes one picture at a series of byte budgets for each
 * list of codec settings, and optionally through JPEG and JPEG 2000, returning one curve of
 * measured points per series. Each point is checked by coding the picture again on its own at that
 * point's budget and settings, or by encoding the peer again at its setting, and requiring the
 * same figures. Further tests cover the progress callback, whose total shrinks as the real cuts
 * become known and whose false return stops the sweep, and OnPoint delivery. They also cover runs
 * with several workers, which must match one worker exactly, and refusal of bad settings or
 * targets before any coding. The helpers that choose cuts and JPEG qualities, name series and
 * write CSV rows are checked against fixed strings.
 */
#include "rd/RateDistortion.h"

#include "codec/CodecTestUtil.h"
#include "codec/ImageCompression.h"
#include "image/RgbPicture.h"
#include "peers/Jpeg.h"
#include "peers/Jpeg2000.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using codectest::MakePicture;

namespace {

// PSNR of a peer's decoded picture against the original, in RGB, summed here sample by sample.
double DirectRgbPsnr(const RgbPicture& original, const RgbPicture& decoded) {
    double sum = 0.0;
    for (size_t i = 0; i < original.Pixels.size(); ++i) {
        const double d = double(original.Pixels[i]) - double(decoded.Pixels[i]);
        sum += d * d;
    }
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(original.Pixels.size())));
}

class RateDistortionTest : public testing::Test {
  protected:
    cImage Picture;
    // Every test starts from the same 64 x 48 picture, whose 3072 pixels are the divisor in the
    // Bpp check.
    void SetUp() override { MakePicture(Picture, 64, 48, 5); }

    // Every point of a curve of ours measures as compressing the picture at its budget with
    // the series' settings.
    void ExpectCompressedAtEachCut(const std::vector<RdPoint>& curve,
                                   const CodecSettings& settings) {
        cImage yuv;
        // The YUV error is measured against the picture converted to YUV, not against the RGB
        // original.
        yuv.AssignConverted(Picture);
        for (const RdPoint& point : curve) {
            EXPECT_EQ(point.Who, Coder::Wavelet);
            EXPECT_EQ(point.Settings, settings);
            cImageCompression codec;
            CodecParams params;
            // Each point is coded again from scratch at its own byte budget with the series'
            // levels, chroma shift and partition, so its figures must equal this separate run
            // exactly.
            params.Bytes = static_cast<int32_t>(point.Bytes);
            params.Levels = settings.Levels;
            params.ChromaShift = settings.ChromaShift;
            params.Partition = settings.Partition;
            codectest::CompressCopy(codec, Picture, params);
            ASSERT_EQ(codec.CompressError, "");
            cImage decoded;
            codec.Decompress(decoded);
            const double mse = MeanSquaredError(yuv, decoded);
            EXPECT_EQ(point.Measured.MseYuv, mse) << point.Bytes << " bytes";
            EXPECT_EQ(point.Measured.PsnrYuv, PsnrFromMse(mse));
            // The YUV measure is taken before RenderRGB; the RGB measure comes after it and is
            // taken against the original picture.
            decoded.RenderRGB();
            EXPECT_EQ(point.Measured.MseRgb, MeanSquaredError(Picture, decoded));
            // Bytes times 8 over 3072 pixels: 384 bytes gives 1.0 bpp.
            EXPECT_EQ(point.Bpp, double(point.Bytes) * 8.0 / (64.0 * 48.0));
            // Integer division: a 16-byte cut has setting 4.
            EXPECT_EQ(point.Setting, double(point.Bytes / 4));
        }
    }
};

TEST_F(RateDistortionTest, EveryCutMeasuresAsCompressingAtItsBudget) {
    RdOptions options;
    options.ToBpp = 3.0;
    options.Points = 7;
    options.Jpeg = false;
    options.Jpeg2000 = false;
    const RdSweep sweep = SweepRateDistortion(Picture, options);
    ASSERT_EQ(sweep.Error, "");
    ASSERT_EQ(sweep.Curves.size(), 1u);
    const std::vector<RdPoint>& ours = sweep.Curves[0];
    ASSERT_EQ(ours.size(), 7u);
    // The lowest cut is 16 bytes. The highest is the whole kept stream, whose Bytes equals 4 times
    // the number of elements in Stream.
    EXPECT_EQ(ours.front().Bytes, 16);
    EXPECT_EQ(ours.back().Bytes, 4 * int64_t(sweep.Stream.size()));
    ExpectCompressedAtEachCut(ours, CodecSettings());
}

TEST_F(RateDistortionTest, EachSeriesMeasuresAsCompressingWithItsSettings) {
    RdOptions options;
    options.ToBpp = 3.0;
    options.Points = 5;
    options.Jpeg2000 = false;
    // In the CSV row checked below it is named L3/S1/P4.
    const CodecSettings other{3, 1, 4};
    options.Settings = {CodecSettings(), other};
    std::vector<int32_t> totals;
    int32_t done = 0;
    // Returning true lets the sweep go on; the calls record the last count done and every total
    // reported.
    const RdSweep sweep = SweepRateDistortion(Picture, options, [&](int32_t d, int32_t total) {
        done = d;
        totals.push_back(total);
        return true;
    });
    ASSERT_EQ(sweep.Error, "");
    // Two wavelet series and JPEG make three curves, because JPEG 2000 is off.
    ASSERT_EQ(sweep.Curves.size(), 3u);
    ASSERT_EQ(sweep.Curves[0].size(), 5u);
    ASSERT_EQ(sweep.Curves[1].size(), 5u);
    ExpectCompressedAtEachCut(sweep.Curves[0], CodecSettings());
    ExpectCompressedAtEachCut(sweep.Curves[1], other);
    EXPECT_EQ(sweep.Curves[2].front().Who, Coder::Jpeg);
    // The stream kept is the first series': its last cut is the whole of it.
    EXPECT_EQ(sweep.Curves[0].back().Bytes, 4 * int64_t(sweep.Stream.size()));
    // The two series differ: the settings reach the coder.
    EXPECT_NE(sweep.Curves[0].back().Measured.MseYuv, sweep.Curves[1].back().Measured.MseYuv);
    // Every point of every series counts, each series' and JPEG's.
    EXPECT_EQ(done, 15);
    // Each of the 15 calls reports a total of 15: 5 points for each of the two series plus 5 for
    // JPEG.
    EXPECT_EQ(totals, std::vector<int32_t>(15, 15));
    // A series with settings of its own is named with its levels, shift and partition; the default
    // series is named by the coder alone.
    EXPECT_EQ(RdCsvRow("p", sweep.Curves[1][0]).substr(0, 19), "p,wavelet/L3/S1/P4,");
    EXPECT_EQ(RdCsvRow("p", sweep.Curves[0][0]).substr(0, 10), "p,wavelet,");
}

// A series whose cuts repeat (a short stream, many points) counts its points in full until
// it is coded: the total shrinks to the points there are, and the sweep ends on it.
TEST_F(RateDistortionTest, ProgressTotalShrinksToTheCutsOfEachSeries) {
    RdOptions options;
    options.ToBpp = 0.05;
    options.Points = 30;
    options.Jpeg = false;
    options.Jpeg2000 = false;
    options.Settings = {CodecSettings(), CodecSettings{1, 0, 0}};
    std::vector<std::pair<int32_t, int32_t>> seen;
    const RdSweep sweep = SweepRateDistortion(Picture, options, [&](int32_t done, int32_t total) {
        seen.emplace_back(done, total);
        return true;
    });
    ASSERT_EQ(sweep.Error, "");
    const auto first = int32_t(sweep.Curves[0].size());
    const auto second = int32_t(sweep.Curves[1].size());
    // At 0.05 bpp the stream is short, so repeated cuts collapse and fewer than 30 points remain.
    ASSERT_LT(first, 30);
    ASSERT_EQ(seen.size(), size_t(first + second));
    // By the first report the first series is coded and its count is exact, while the second still
    // counts its requested 30.
    EXPECT_EQ(seen.front(), std::make_pair(1, first + 30));
    EXPECT_EQ(seen.back(), std::make_pair(first + second, first + second));
}

// The progress counts work: a JPEG 2000 point as kJpeg2000Work points of ours or of JPEG.
TEST_F(RateDistortionTest, ProgressWeighsTheWorkOfEachPoint) {
    RdOptions options;
    options.ToBpp = 2.0;
    options.Points = 4;
    std::vector<std::pair<int32_t, int32_t>> seen;
    const RdSweep sweep = SweepRateDistortion(Picture, options, [&](int32_t done, int32_t total) {
        seen.emplace_back(done, total);
        return true;
    });
    ASSERT_EQ(sweep.Error, "");
    const auto ours = int32_t(sweep.Curves[0].size());
    // Our points and JPEG's count one each, one JPEG point for each quality SweepQualities(4)
    // gives. The JPEG 2000 curve has as many points as ours, each weighing kJpeg2000Work.
    const int32_t all = ours + int32_t(SweepQualities(4).size()) + kJpeg2000Work * ours;
    EXPECT_EQ(seen.back(), std::make_pair(all, all));
    // The last steps are JPEG 2000's, each a share of its own.
    EXPECT_EQ(seen[seen.size() - 2].first, all - kJpeg2000Work);
}

TEST_F(RateDistortionTest, SettingsAPictureCannotTakeAreRefusedBeforeAnyIsCoded) {
    // Levels 16, shift 8, partition -4 and partition 49, each paired with the default series.
    for (const CodecSettings& bad : {CodecSettings{16, 0, 0}, CodecSettings{5, 8, 0},
                                     CodecSettings{3, 0, -4}, CodecSettings{5, 0, 49}}) {
        RdOptions options;
        options.Settings = {CodecSettings(), bad};
        std::vector<int32_t> seen;
        const RdSweep sweep = SweepRateDistortion(Picture, options, [&](int32_t done, int32_t) {
            seen.push_back(done);
            return true;
        });
        CodecParams params;
        params.Bpp = 8.0f;
        params.Levels = bad.Levels;
        params.ChromaShift = bad.ChromaShift;
        params.Partition = bad.Partition;
        // The same settings go to CheckCompressInput at 64 x 48. It must refuse them, and the
        // sweep must give its very message.
        const std::string why = CheckCompressInput(params, 64, 48);
        ASSERT_NE(why, "") << SettingsName(bad);
        EXPECT_EQ(sweep.Error, why);
        EXPECT_TRUE(sweep.Curves.empty());
        EXPECT_TRUE(sweep.Stream.empty());
        // The refusal comes before anything runs: no curves, no stream and no progress call, not
        // even for the valid first series.
        EXPECT_TRUE(seen.empty());
    }
    RdOptions none;
    // An empty list of settings is refused as well.
    none.Settings.clear();
    EXPECT_NE(SweepRateDistortion(Picture, none).Error, "");
}

TEST(SeriesNameTest, TheCompressCommandsSettingsAreTheCodersNameAloneOthersFollowIt) {
    EXPECT_EQ(SeriesName(Coder::Wavelet, CodecSettings()), "wavelet");
    EXPECT_EQ(SeriesName(Coder::Wavelet, CodecSettings{3, 1, 0}), "wavelet/L3/S1/P0");
    // A negative partition keeps its sign in the name.
    EXPECT_EQ(SeriesName(Coder::Wavelet, CodecSettings{5, 0, -2}), "wavelet/L5/S0/P-2");
    EXPECT_EQ(SeriesName(Coder::Jpeg2000, CodecSettings()), "jpeg2000");
    EXPECT_EQ(SeriesTitle(Coder::Wavelet, CodecSettings()), "Wavelet");
    EXPECT_EQ(SeriesTitle(Coder::Wavelet, CodecSettings{3, 1, 0}), "Wavelet L3/S1/P0");
    EXPECT_EQ(SeriesTitle(Coder::Jpeg, CodecSettings()), "JPEG");
}

// Every point reaches OnPoint as it is measured, with the curve it joins, in the order of
// measuring; the round trip's measure is the picture's own YUV form's.
TEST_F(RateDistortionTest, PointsArriveAsTheyAreMeasured) {
    RdOptions options;
    options.ToBpp = 2.0;
    options.Points = 5;
    options.Settings = {CodecSettings(), CodecSettings{3, 0, 0}};
    std::vector<std::vector<RdPoint>> arrived;
    options.OnPoint = [&](size_t curve, const RdPoint& point) {
        // Curves can be reached first in any order, so the list grows to whatever index arrives.
        if (arrived.size() <= curve) arrived.resize(curve + 1);
        arrived[curve].push_back(point);
    };
    const RdSweep sweep = SweepRateDistortion(Picture, options);
    ASSERT_EQ(sweep.Error, "");
    ASSERT_EQ(arrived.size(), sweep.Curves.size());
    for (size_t c = 0; c < arrived.size(); ++c) {
        // The peers' curves are put in order of size once complete.
        std::vector<RdPoint> sorted = arrived[c];
        // Peers' points may arrive out of size order. A stable sort by Bytes lines them up with
        // the finished curve and keeps points of equal size in the order they arrived.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const RdPoint& a, const RdPoint& b) { return a.Bytes < b.Bytes; });
        ASSERT_EQ(sorted.size(), sweep.Curves[c].size()) << c;
        for (size_t i = 0; i < sorted.size(); ++i) {
            EXPECT_EQ(sorted[i].Bytes, sweep.Curves[c][i].Bytes);
            EXPECT_EQ(sorted[i].Measured.MseRgb, sweep.Curves[c][i].Measured.MseRgb);
        }
    }
    ASSERT_TRUE(sweep.RoundTrip);
    cImage rendered;
    rendered.AssignConverted(Picture);
    rendered.RenderRGB();
    // The round trip converts to YUV and back without coding, so its YUV error is zero and its RGB
    // error is the conversion's alone.
    EXPECT_EQ(sweep.RoundTrip->MseRgb, MeanSquaredError(Picture, rendered));
    EXPECT_EQ(sweep.RoundTrip->MseYuv, 0.0);
}

TEST_F(RateDistortionTest, PeersPointsMeasureAsComputedDirectly) {
    RdOptions options;
    options.ToBpp = 2.0;
    options.Points = 4;
    const RdSweep sweep = SweepRateDistortion(Picture, options);
    ASSERT_EQ(sweep.Error, "");
    ASSERT_EQ(sweep.Curves.size(), 3u);
    const RgbPicture source = PictureFromRgbImage(Picture);
    RgbPicture decoded;

    ASSERT_FALSE(sweep.Curves[1].empty());
    const RdPoint& jpegPoint = sweep.Curves[1].back();
    EXPECT_EQ(jpegPoint.Who, Coder::Jpeg);
    cJpeg jpeg;
    // Setting holds JPEG's quality as a double, cast back to int to encode again; the stream size
    // must match the point's Bytes exactly.
    ASSERT_TRUE(jpeg.Encode(source, static_cast<int>(jpegPoint.Setting)));
    EXPECT_EQ(int64_t(jpeg.Stream().size()), jpegPoint.Bytes);
    ASSERT_TRUE(jpeg.Decode(jpeg.Stream(), decoded));
    EXPECT_NEAR(jpegPoint.Measured.PsnrRgb, DirectRgbPsnr(source, decoded), 1e-9);

    ASSERT_FALSE(sweep.Curves[2].empty());
    const RdPoint& jpeg2000Point = sweep.Curves[2].back();
    EXPECT_EQ(jpeg2000Point.Who, Coder::Jpeg2000);
    cJpeg2000 jpeg2000;
    // For JPEG 2000 the setting is passed as a float.
    ASSERT_TRUE(jpeg2000.Encode(source, static_cast<float>(jpeg2000Point.Setting)));
    EXPECT_EQ(int64_t(jpeg2000.Stream().size()), jpeg2000Point.Bytes);
    ASSERT_TRUE(jpeg2000.Decode(jpeg2000.Stream(), decoded));
    EXPECT_NEAR(jpeg2000Point.Measured.PsnrRgb, DirectRgbPsnr(source, decoded), 1e-9);
    // The peers' points come by increasing size, as ours do.
    for (const std::vector<RdPoint>& curve : sweep.Curves)
        for (size_t i = 1; i < curve.size(); ++i)
            EXPECT_LE(curve[i - 1].Bytes, curve[i].Bytes);
}

TEST_F(RateDistortionTest, ProgressSaysEveryPointAndStopsTheSweep) {
    RdOptions options;
    options.Points = 10;
    options.Jpeg2000 = false;
    std::vector<int32_t> seen;
    const RdSweep whole = SweepRateDistortion(Picture, options, [&](int32_t done, int32_t total) {
        seen.push_back(done);
        // 10 points of ours and 10 of JPEG, with JPEG 2000 off.
        EXPECT_EQ(total, 20);
        return true;
    });
    EXPECT_FALSE(whole.Cancelled);
    EXPECT_EQ(seen.size(), 20u);
    const RdSweep stopped =
        SweepRateDistortion(Picture, options, [](int32_t done, int32_t) { return done < 3; });
    EXPECT_TRUE(stopped.Cancelled);
    ASSERT_EQ(stopped.Curves.size(), 2u);
    EXPECT_EQ(stopped.Curves[0].size(), 3u);
    EXPECT_TRUE(stopped.Curves[1].empty());
}

// Workers side by side give the curves one worker gives, point for point, and call OnPoint
// and the progress one at a time.
TEST_F(RateDistortionTest, WorkersSideBySideGiveTheSameCurves) {
    RdOptions options;
    options.ToBpp = 2.0;
    options.Points = 6;
    options.Settings = {CodecSettings(), CodecSettings{2, 1, 0}};
    const RdSweep alone = SweepRateDistortion(Picture, options);
    ASSERT_EQ(alone.Error, "");

    std::atomic<int> inside{0};
    bool overlapped = false;
    const auto enter = [&] {
        // Any call arriving while another is inside sets overlapped; the 200-microsecond sleep
        // widens the window in which overlapping calls would meet.
        overlapped = overlapped || inside++ > 0;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --inside;
    };
    size_t arrived = 0;
    options.OnPoint = [&](size_t, const RdPoint&) {
        enter();
        ++arrived;
    };
    // Three workers, against the single-worker run above.
    options.Threads = 3;
    int32_t done = 0, total = 0;
    const RdSweep together = SweepRateDistortion(Picture, options, [&](int32_t d, int32_t t) {
        enter();
        done = d;
        total = t;
        return true;
    });
    ASSERT_EQ(together.Error, "");
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(done, total);
    EXPECT_EQ(together.Stream, alone.Stream);
    ASSERT_EQ(together.Curves.size(), alone.Curves.size());
    size_t points = 0;
    for (size_t c = 0; c < alone.Curves.size(); ++c) {
        ASSERT_EQ(together.Curves[c].size(), alone.Curves[c].size()) << c;
        for (size_t i = 0; i < alone.Curves[c].size(); ++i) {
            const RdPoint& a = alone.Curves[c][i];
            const RdPoint& b = together.Curves[c][i];
            // The CSV row and the exact YUV error of each point must match the single-worker run.
            EXPECT_EQ(RdCsvRow("p", a), RdCsvRow("p", b));
            EXPECT_EQ(a.Measured.MseYuv, b.Measured.MseYuv);
        }
        points += alone.Curves[c].size();
    }
    // OnPoint is called once for every point of every curve.
    EXPECT_EQ(arrived, points);
}

TEST_F(RateDistortionTest, TargetsOutsideWhatTheCodecTakesAreRefused) {
    struct Case {
        double from;
        double to;
        int32_t points;
    };
    // The cases are an empty range, a reversed range, no points, a rate far too high and a NaN
    // rate.
    for (const Case& c : {Case{0.0, 0.0, 40}, Case{2.0, 1.0, 40}, Case{0.0, 1.0, 0},
                          Case{0.0, 1e9, 40}, Case{0.0, NAN, 40}}) {
        RdOptions options;
        options.FromBpp = c.from;
        options.ToBpp = c.to;
        options.Points = c.points;
        const RdSweep sweep = SweepRateDistortion(Picture, options);
        EXPECT_NE(sweep.Error, "") << c.from << " to " << c.to;
        EXPECT_TRUE(sweep.Curves.empty());
    }
}

TEST(SweepCutsTest, EvenInLogFromFirstToLastWithoutRepeats) {
    struct Case {
        int32_t from;
        int32_t to;
        int32_t points;
        std::vector<int32_t> cuts;
    };
    for (const Case& c :
         {Case{4, 4000, 4, {4, 40, 400, 4000}}, Case{4, 6, 40, {4, 5, 6}}, Case{1, 9, 3, {4, 6, 9}},
          Case{10, 10, 5, {10}}, Case{16, 1024, 1, {1024}}})
        EXPECT_EQ(SweepCuts(c.from, c.to, c.points), c.cuts) << c.from << " to " << c.to;
    // 1 to 100 in equal steps of 24.75, rounded: 25.75 to 26, 50.5 to 51 and 75.25 to 75.
    EXPECT_EQ(SweepQualities(5), (std::vector<int32_t>{1, 26, 51, 75, 100}));
}

TEST(RdCsvTest, RowsHoldEveryFigureWithAPointAndQuoteNamesThatNeedIt) {
    // The fields are coder, setting 12.5, 2048 bytes, 0.0625 bpp, the measures and default
    // settings. The row has no field for Measure's fifth figure, 1.0.
    RdPoint point{Coder::Jpeg2000,
                  12.5,
                  2048,
                  0.0625,
                  Measure{1.5, 46.3684, 2.25, 44.6075, 1.0, 47.125, 0.9125, 0.95, std::nullopt},
                  CodecSettings()};
    EXPECT_EQ(RdCsvHeader(), "picture,coder,setting,bytes,bpp,mse_yuv,psnr_yuv,mse_rgb,psnr_rgb,"
                             "psnr_y,ssim_rgb,ssim_y,ms_ssim_y");
    // A measure the picture's size does not define is an empty field.
    EXPECT_EQ(RdCsvRow("a,\"b\".bmp", point),
              "\"a,\"\"b\"\".bmp\",jpeg2000,12.5,2048,0.062500,1.5000,46.3684,2.2500,44.6075,"
              "47.1250,0.912500,0.950000,");
}

} // namespace
