// bd: tables of straight curves, 3 dB per doubling of the rate, whose deltas are known in
// closed form; tables the tool must refuse; and a table that rd wrote.
#include "CliRun.h"

#include <QDir>

#include <nlohmann/json.hpp>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// Columns in another order than rd's, and one that rd does not write: bd finds its own by name.
const QByteArray kHeader = "coder,psnr_y,picture,ssim_y,bpp,psnr_rgb,psnr_yuv\n";
const QByteArray kQuoted = "\"a,b\".png";

// Rows of a straight curve, psnr_yuv = offset + 3 log2(bpp) at each rate.
QByteArray Curve(const QByteArray& picture, const QByteArray& coder,
                 std::initializer_list<double> rates, double offset) {
    QByteArray field = picture;
    if (picture.contains(',') || picture.contains('"'))
        field = '"' + QByteArray(picture).replace("\"", "\"\"") + '"';
    QByteArray rows;
    for (const double bpp : rates)
        rows += coder + ",1," + field + ",0.9," + QByteArray::number(bpp, 'g', 17) + ",1," +
                QByteArray::number(offset + 3.0 * std::log2(bpp), 'g', 17) + "\n";
    return rows;
}

// Two pictures: on the first, "wavelet" 1 dB better than the anchor and "wavelet/L3/S1/P0"
// needing twice its bits; on the second, "wavelet" the anchor's own curve.
QByteArray TwoPictures() {
    return kHeader + Curve(kQuoted, "jpeg2000", {0.25, 0.5, 1.0, 2.0, 4.0}, 30.0) +
           Curve(kQuoted, "wavelet", {0.25, 0.5, 1.0, 2.0, 4.0}, 31.0) +
           Curve(kQuoted, "wavelet/L3/S1/P0", {0.5, 1.0, 2.0, 4.0, 8.0}, 27.0) +
           Curve("p2.png", "wavelet", {0.3, 0.6, 1.2, 2.4}, 29.0) +
           Curve("p2.png", "jpeg2000", {0.3, 0.6, 1.2, 2.4}, 29.0);
}

const double kOneDbBetter = (std::pow(2.0, -1.0 / 3.0) - 1.0) * 100.0;

TEST_F(CliTest, BdGivesEachCoderItsDistanceFromTheAnchorAndTheirMeans) {
    WriteAll(Path(QStringLiteral("rd.csv")), TwoPictures());
    const CliRun run =
        Run({QStringLiteral("bd"), QStringLiteral("rd.csv"), QStringLiteral("--json")});
    ASSERT_EQ(run.Status, 0) << run;
    EXPECT_TRUE(run.Err.isEmpty()) << run;
    const std::vector<std::string> lines = run.Lines();
    ASSERT_EQ(lines.size(), 5u) << run;
    const struct {
        Json picture;
        const char* coder;
        double rate;
        double quality;
        Json low, high, bppLow, bppHigh;
    } expected[] = {
        {kQuoted.toStdString(), "wavelet", kOneDbBetter, 1.0, 25.0, 36.0, 0.25, 4.0},
        {kQuoted.toStdString(), "wavelet/L3/S1/P0", 100.0, -3.0, 24.0, 36.0, 0.5, 4.0},
        {"p2.png", "wavelet", 0.0, 0.0, 29.0 + 3.0 * std::log2(0.3), 29.0 + 3.0 * std::log2(2.4),
         0.3, 2.4},
        {nullptr, "wavelet", kOneDbBetter / 2.0, 0.5, nullptr, nullptr, nullptr, nullptr},
        {nullptr, "wavelet/L3/S1/P0", 100.0, -3.0, nullptr, nullptr, nullptr, nullptr},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const Json line = Json::parse(lines[i]);
        const auto& want = expected[i];
        const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(lines[i]);
        std::vector<std::string> keys;
        for (const auto& item : ordered.items())
            keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"picture", "anchor", "coder", "method", "measure",
                                                  "bd_rate", "bd_measure", "low", "high", "bpp_low",
                                                  "bpp_high"}));
        EXPECT_EQ(line["picture"], want.picture);
        EXPECT_EQ(line["anchor"], "jpeg2000");
        EXPECT_EQ(line["coder"], want.coder);
        EXPECT_EQ(line["method"], "pchip");
        EXPECT_EQ(line["measure"], "psnr_yuv");
        EXPECT_NEAR(line["bd_rate"].get<double>(), want.rate, 1e-9);
        EXPECT_NEAR(line["bd_measure"].get<double>(), want.quality, 1e-9);
        for (const auto& [key, value] :
             {std::pair{"low", want.low}, std::pair{"high", want.high},
              std::pair{"bpp_low", want.bppLow}, std::pair{"bpp_high", want.bppHigh}})
            if (value.is_null())
                EXPECT_TRUE(line[key].is_null()) << key;
            else
                EXPECT_NEAR(line[key].get<double>(), value.get<double>(), 1e-12) << key;
    }
    EXPECT_NEAR(Json::parse(lines[0])["bd_rate"].get<double>(), -20.629947, 1e-6);

    // The same as a table, its numbers under their headings.
    const CliRun text = Run({QStringLiteral("bd"), QStringLiteral("rd.csv"),
                             QStringLiteral("--method"), QStringLiteral("akima")});
    ASSERT_EQ(text.Status, 0) << text;
    const std::vector<std::string> rows = text.Lines();
    ASSERT_EQ(rows.size(), 7u) << text;
    EXPECT_EQ(rows[0], "BD-rate and BD-PSNR against jpeg2000, by akima on psnr_yuv:");
    const size_t rateEnd = rows[1].find("BD-rate [%]") + std::string("BD-rate [%]").size();
    const size_t qualityEnd = rows[1].find("BD-PSNR [dB]") + std::string("BD-PSNR [dB]").size();
    const struct {
        std::string start;
        std::string rate;
        std::string quality;
    } cells[] = {
        {"\"a,b\".png", "-20.630", "1.0000"},
        {"\"a,b\".png", "100.000", "-3.0000"},
        {"p2.png", "0.000", "0.0000"},
        {"mean of 2 pictures", "-10.315", "0.5000"},
        {"mean of 1 picture", "100.000", "-3.0000"},
    };
    for (size_t i = 0; i < std::size(cells); ++i) {
        const std::string& row = rows[i + 2];
        EXPECT_EQ(row.rfind(cells[i].start, 0), 0u) << row;
        EXPECT_EQ(row.substr(rateEnd - cells[i].rate.size(), cells[i].rate.size()), cells[i].rate)
            << row;
        EXPECT_EQ(row.substr(qualityEnd - cells[i].quality.size(), cells[i].quality.size()),
                  cells[i].quality)
            << row;
    }
}

TEST_F(CliTest, BdRefusesATableItCannotMeasureAndPrintsNothing) {
    const QByteArray anchor = Curve("p.png", "jpeg2000", {0.25, 0.5, 1.0, 2.0}, 30.0);
    const QByteArray good = kHeader + anchor + Curve("p.png", "wavelet", {0.3, 0.6, 1.2}, 30.0);
    QDir(Path(QString())).mkdir(QStringLiteral("folder.csv"));
    const struct {
        QByteArray table; // written to t.csv unless null
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{}, {"missing.csv"}, "Cannot read the table \"missing.csv\": No such file or directory."},
        {{}, {"folder.csv"}, "Cannot read the table \"folder.csv\": it is a folder."},
        {"", {"t.csv"}, "The table \"t.csv\" is empty."},
        {"picture,coder,bpp,psnr_rgb\np.png,jpeg2000,1,30\n",
         {"t.csv"},
         "The table \"t.csv\" has no column \"psnr_yuv\" in its header line."},
        {good, {"t.csv", "--anchor", "jpeg"}, "The anchor \"jpeg\" has no points"},
        {kHeader + "jpeg2000,1,p.png,0.9,1.5x,1,30\n",
         {"t.csv"},
         "The bpp \"1.5x\" on line 2 of \"t.csv\" is not a finite number."},
        {kHeader + "jpeg2000,1,p.png,0.9,1.5,1,nan\n",
         {"t.csv"},
         "The psnr_yuv \"nan\" on line 2 of \"t.csv\" is not a finite number."},
        {kHeader + anchor + "jpeg2000,1,p.png,0.9,0,1,30\n",
         {"t.csv"},
         "The bpp \"0\" on line 6 of \"t.csv\" is not a positive number."},
        {kHeader + "jpeg2000,1,p.png,0.9,1.5,1\n",
         {"t.csv"},
         "Line 2 of \"t.csv\" has 6 fields, where its header line has 7."},
        {kHeader + "jpeg2000,1,\"p.png,0.9,1.5,1,30\n",
         {"t.csv"},
         "The quoted field that starts on line 2 of \"t.csv\" never ends."},
        {kHeader + "jpeg2000,1,\"p\".png,0.9,1.5,1,30\n",
         {"t.csv"},
         "A quoted field on line 2 of \"t.csv\" is followed by more than a comma."},
        {good + Curve("q.png", "wavelet", {0.3, 0.6, 1.2}, 30.0),
         {"t.csv"},
         "The anchor \"jpeg2000\" has no points for the picture \"q.png\" in \"t.csv\"."},
        {good,
         {"t.csv", "--method", "cubic"},
         "Cannot compare \"wavelet\" with \"jpeg2000\" for the picture \"p.png\": The tested "
         "curve has too few points for cubic: 3 of distinct quality, where it needs 4."},
        {kHeader + anchor + Curve("p.png", "wavelet", {8.0, 16.0}, 30.0),
         {"t.csv"},
         "The curves share no span of quality"},
        {kHeader + anchor, {"t.csv"}, "holds no coder but the anchor \"jpeg2000\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table.toStdString() + c.arguments.join(' ').toStdString());
        QFile::remove(Path(QStringLiteral("t.csv")));
        if (!c.table.isNull()) WriteAll(Path(QStringLiteral("t.csv")), c.table);
        const CliRun run = Run(QStringList{QStringLiteral("bd")} + c.arguments);
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Err.contains(c.says)) << run;
        EXPECT_TRUE(run.Out.isEmpty()) << run;
    }
    WriteAll(Path(QStringLiteral("t.csv")), good);
    for (const QStringList& usage :
         {QStringList{QStringLiteral("bd")},
          QStringList{QStringLiteral("bd"), QStringLiteral("t.csv"), QStringLiteral("--method"),
                      QStringLiteral("linear")},
          QStringList{QStringLiteral("bd"), QStringLiteral("t.csv"), QStringLiteral("--measure"),
                      QStringLiteral("mse_yuv")}}) {
        const CliRun run = Run(usage);
        EXPECT_EQ(run.Status, 2) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Out.isEmpty()) << run;
    }
}

// What rd writes, bd reads: each coder against JPEG 2000, then the means.
TEST_F(CliTest, BdReadsTheTableThatRdWrote) {
    const CliRun rd = Run({QStringLiteral("rd"), kDefaultPicture, QStringLiteral("--to"),
                           QStringLiteral("1"), QStringLiteral("--points"), QStringLiteral("6"),
                           QStringLiteral("--csv"), QStringLiteral("rd.csv")});
    ASSERT_EQ(rd.Status, 0) << rd;
    const CliRun run =
        Run({QStringLiteral("bd"), QStringLiteral("rd.csv"), QStringLiteral("--json"),
             QStringLiteral("--method"), QStringLiteral("akima")});
    ASSERT_EQ(run.Status, 0) << run;
    const std::vector<std::string> lines = run.Lines();
    ASSERT_EQ(lines.size(), 4u) << run;
    const char* const coders[] = {"wavelet", "jpeg", "wavelet", "jpeg"};
    for (size_t i = 0; i < lines.size(); ++i) {
        const Json line = Json::parse(lines[i]);
        EXPECT_EQ(line["coder"], coders[i]);
        EXPECT_EQ(line["picture"].is_null(), i >= 2);
        EXPECT_TRUE(std::isfinite(line["bd_rate"].get<double>())) << lines[i];
    }
}

} // namespace
