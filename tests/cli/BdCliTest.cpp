// bd: tables of straight curves, 3 dB per doubling of the rate, whose deltas are known in
// closed form; tables the tool must refuse; and a table that rd wrote.
#include "CliRun.h"

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// Columns in another order than rd's, and one that rd does not write: bd finds its own by name.
const QByteArray kHeader = "coder,psnr_y,picture,ssim_y,bpp,psnr_rgb,psnr_yuv\n";
// A picture name holding both a comma and quotes, so every row that names it must be quoted in the
// CSV way, and the text output must print it back as it stands.
const QByteArray kQuoted = "\"a,b\".png";

// Rows of a straight curve, psnr_yuv = offset + 3 log2(bpp) at each rate.
QByteArray Curve(const QByteArray& picture, const QByteArray& coder,
                 std::initializer_list<double> rates, double offset) {
    // A field with a comma or a quote is wrapped in quotes with each inner quote doubled:
    // "a,b".png becomes """a,b"".png", which bd must unquote to the original name.
    QByteArray field = picture;
    if (picture.contains(',') || picture.contains('"'))
        field = '"' + QByteArray(picture).replace("\"", "\"\"") + '"';
    QByteArray rows;
    // Every column except bpp and psnr_yuv holds a constant. Both figures use 17 significant
    // digits so that they read back as the same double. For example, bpp 0.5 at offset 30 gives
    // psnr_yuv 27.
    for (const double bpp : rates)
        rows += coder + ",1," + field + ",0.9," + QByteArray::number(bpp, 'g', 17) + ",1," +
                QByteArray::number(offset + 3.0 * std::log2(bpp), 'g', 17) + "\n";
    return rows;
}

// Two pictures: on the first, "wavelet" 1 dB better than the anchor and "wavelet/L3/S1/P0"
// needing twice its bits; on the second, "wavelet" the anchor's own curve.
QByteArray TwoPictures() {
    // The deltas follow from 3 dB per doubling. "wavelet" at offset 31 is 1 dB above the anchor at
    // every rate. "wavelet/L3/S1/P0" gives 27 + 3 log2(2b) = 30 + 3 log2(b), so it reaches the
    // anchor's quality only with twice the bits: BD-rate 100 % and BD-PSNR -3 dB. On p2.png the
    // two curves are identical, so both deltas are 0.
    return kHeader + Curve(kQuoted, "jpeg2000", {0.25, 0.5, 1.0, 2.0, 4.0}, 30.0) +
           Curve(kQuoted, "wavelet", {0.25, 0.5, 1.0, 2.0, 4.0}, 31.0) +
           Curve(kQuoted, "wavelet/L3/S1/P0", {0.5, 1.0, 2.0, 4.0, 8.0}, 27.0) +
           Curve("p2.png", "wavelet", {0.3, 0.6, 1.2, 2.4}, 29.0) +
           Curve("p2.png", "jpeg2000", {0.3, 0.6, 1.2, 2.4}, 29.0);
}

// A cell of FourRows: its line in the table (2 to 5), its column's name and its text.
struct Cell {
    int line;
    const char* column;
    const char* text;
};

// Four rows that bd measures, the anchor's two points and "wavelet"'s two, with some cells
// replaced.
QByteArray FourRows(std::initializer_list<Cell> cells) {
    // The values follow kHeader's column order: coder, psnr_y, picture, ssim_y, bpp, psnr_rgb,
    // psnr_yuv. The anchor has points (0.5, 30) and (1, 40), and "wavelet" has (0.5, 31) and (1,
    // 36). psnr_y and psnr_rgb are each psnr_yuv + 1.
    QList<QByteArrayList> rows = {{"jpeg2000", "31", "p.png", "0.9", "0.5", "31", "30"},
                                  {"jpeg2000", "41", "p.png", "0.9", "1", "41", "40"},
                                  {"wavelet", "32", "p.png", "0.9", "0.5", "32", "31"},
                                  {"wavelet", "37", "p.png", "0.9", "1", "37", "36"}};
    // Each Cell must name a column of kHeader, because its index is looked up by name in the
    // header line.
    const QByteArrayList columns = kHeader.trimmed().split(',');
    for (const Cell& cell : cells)
        rows[cell.line - 2][columns.indexOf(cell.column)] = cell.text;
    QByteArray table = kHeader;
    for (const QByteArrayList& row : rows)
        table += row.join(',') + '\n';
    return table;
}

// A curve 1 dB higher reaches a given quality at the rate times 2^(-1/3), since 3 dB buys a
// doubling. That is (0.7937 - 1) * 100, about -20.63 %, the BD-rate of "wavelet" on the first
// picture.
const double kOneDbBetter = (std::pow(2.0, -1.0 / 3.0) - 1.0) * 100.0;

TEST_F(CliTest, BdGivesEachCoderItsDistanceFromTheAnchorAndTheirMeans) {
    WriteAll(Path(QStringLiteral("rd.csv")), TwoPictures());
    const CliRun run =
        Run({QStringLiteral("bd"), QStringLiteral("rd.csv"), QStringLiteral("--json")});
    ASSERT_EQ(run.Status, 0) << run;
    EXPECT_TRUE(run.Err.isEmpty()) << run;
    const std::vector<std::string> lines = run.Lines();
    // Three per-picture comparisons come first, in table order, then one mean per coder.
    ASSERT_EQ(lines.size(), 5u) << run;
    // low/high is the quality span the two curves share. On the first picture the anchor spans 24
    // to 36 and "wavelet" spans 25 to 37, so the shared span is 25 to 36. bpp_low/bpp_high is the
    // shared rate span. The mean lines carry a null picture and null spans.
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
        // Each line is parsed a second time as ordered_json because nlohmann::json keeps object
        // keys sorted, so only the ordered parse shows the order bd wrote them in.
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
        // A null expected value requires the key to be present and null, as on the mean lines. Any
        // other value must match to within 1e-12.
        for (const auto& [key, value] :
             {std::pair{"low", want.low}, std::pair{"high", want.high},
              std::pair{"bpp_low", want.bppLow}, std::pair{"bpp_high", want.bppHigh}})
            if (value.is_null())
                EXPECT_TRUE(line[key].is_null()) << key;
            else
                EXPECT_NEAR(line[key].get<double>(), value.get<double>(), 1e-12) << key;
    }
    // Pins the figure to a literal as well, so the closed form in kOneDbBetter cannot drift
    // together with bd.
    EXPECT_NEAR(Json::parse(lines[0])["bd_rate"].get<double>(), -20.629947, 1e-6);

    // The same as a table, its numbers under their headings.
    const CliRun text = Run({QStringLiteral("bd"), QStringLiteral("rd.csv"),
                             QStringLiteral("--method"), QStringLiteral("akima")});
    ASSERT_EQ(text.Status, 0) << text;
    const std::vector<std::string> rows = text.Lines();
    ASSERT_EQ(rows.size(), 7u) << text;
    EXPECT_EQ(rows[0], "BD-rate and BD-PSNR against jpeg2000, by akima on psnr_yuv:");
    // Figures are right-aligned under their headings, so each cell must end at the same column as
    // its heading. rateEnd and qualityEnd are the columns just past each heading.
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
        // rfind(start, 0) == 0 checks that the row begins with the picture name or the words of a
        // mean row.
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
    // A directory named like a table, for the case that reads a folder.
    QDir(Path(QString())).mkdir(QStringLiteral("folder.csv"));
    const struct {
        // {} gives a null QByteArray, so no file is written, while "" gives an empty but non-null
        // one and writes an empty file.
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
        // Figures that no picture's measure can be, named by their line: tables that printed
        // stack bytes, "-nan" or a BD-rate of 3.6e18 % at exit status 0.
        {FourRows({{3, "psnr_yuv", "1e70"}}),
         {"t.csv"},
         "The psnr_yuv \"1e70\" on line 3 of \"t.csv\" is outside -1000000 to 1000000 dB: no "
         "picture's quality is."},
        {FourRows({{2, "psnr_yuv", "-1e307"},
                   {3, "psnr_yuv", "1e307"},
                   {4, "psnr_yuv", "-1e307"},
                   {5, "psnr_yuv", "1e307"}}),
         {"t.csv"},
         "The psnr_yuv \"-1e307\" on line 2 of \"t.csv\" is outside -1000000 to 1000000 dB"},
        {FourRows({{4, "psnr_yuv", "-1e307"}, {5, "psnr_yuv", "1e307"}}),
         {"t.csv"},
         "The psnr_yuv \"-1e307\" on line 4 of \"t.csv\" is outside -1000000 to 1000000 dB"},
        {FourRows({{5, "psnr_y", "-1000001"}}),
         {"t.csv", "--measure", "psnr_y"},
         "The psnr_y \"-1000001\" on line 5 of \"t.csv\" is outside -1000000 to 1000000 dB"},
        {FourRows({{3, "bpp", "1e308"}}),
         {"t.csv"},
         "The bpp \"1e308\" on line 3 of \"t.csv\" is outside 1e-12 to 1000000 bits per pixel: "
         "no picture's rate is."},
        {FourRows({{5, "bpp", "1e-300"}}),
         {"t.csv"},
         "The bpp \"1e-300\" on line 5 of \"t.csv\" is outside 1e-12 to 1000000 bits per pixel"},
        {FourRows({{4, "bpp", "-inf"}}),
         {"t.csv"},
         "The bpp \"-inf\" on line 4 of \"t.csv\" is not a finite number."},
        {FourRows({{2, "psnr_yuv", "1e400"}}),
         {"t.csv"},
         "The psnr_yuv \"1e400\" on line 2 of \"t.csv\" is not a finite number."},
        // A column read twice: which of the two holds the figures is anyone's guess.
        {FourRows({}).replace("psnr_rgb", "bpp"),
         {"t.csv"},
         "The table \"t.csv\" has the column \"bpp\" twice in its header line."},
        {FourRows({}).replace("psnr_y,", "psnr_yuv,"),
         {"t.csv"},
         "The table \"t.csv\" has the column \"psnr_yuv\" twice in its header line."},
        {FourRows({}).replace("ssim_y", "coder"),
         {"t.csv"},
         "The table \"t.csv\" has the column \"coder\" twice in its header line."},
    };
    // t.csv is removed before each case so that the previous case's table cannot stand in where a
    // case writes none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table.toStdString() + c.arguments.join(' ').toStdString());
        QFile::remove(Path(QStringLiteral("t.csv")));
        if (!c.table.isNull()) WriteAll(Path(QStringLiteral("t.csv")), c.table);
        const CliRun run = Run(QStringList{QStringLiteral("bd")} + c.arguments);
        EXPECT_FALSE(run.Crashed);
        // Each refusal must exit with status 1, write a single error line and print nothing to
        // standard output. Where a case sets many bad cells, the error names the first line in the
        // table.
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Err.contains(c.says)) << run;
        EXPECT_TRUE(run.Out.isEmpty()) << run;
    }
    // A table larger than any rd writes is refused before it is read: a sparse file.
    const QByteArray sparse = QFile::encodeName(Path(QStringLiteral("t.csv")));
    // The file is extended to one byte past 64 MiB by ftruncate without writing data, so it is
    // sparse and needs little disk while still exceeding the limit.
    const int descriptor = open(sparse.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, (off_t(64) << 20) + 1), 0);
    close(descriptor);
    const CliRun large = Run({QStringLiteral("bd"), QStringLiteral("t.csv")});
    EXPECT_EQ(large.Status, 1) << large;
    // The whole standard error text is compared here, including the "wavelet-cli: " prefix that
    // the other cases only search inside.
    EXPECT_EQ(large.Err,
              "wavelet-cli: The table \"t.csv\" is larger than 64 MiB, the most bd reads.\n");
    EXPECT_TRUE(large.Out.isEmpty()) << large;

    // A readable table is written so that only the arguments can be at fault. A missing table
    // argument, an unknown method and an unknown measure are usage errors with status 2.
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

// A byte-order mark, a column bd does not read named twice and measures at the edges of what a
// picture can have change nothing but the figures.
TEST_F(CliTest, BdReadsTablesFromElsewhere) {
    const QString table = Path(QStringLiteral("t.csv"));
    WriteAll(table, FourRows({}));
    // FourRows holds one picture and one tested coder, so the text output is the title, the
    // heading line, the picture's row and the mean row.
    const CliRun plain = Run({QStringLiteral("bd"), QStringLiteral("t.csv")});
    ASSERT_EQ(plain.Status, 0) << plain;
    ASSERT_EQ(plain.Lines().size(), 4u) << plain;
    // The three variants are a UTF-8 byte-order mark, ssim_y renamed to the unread psnr_rgb so
    // that name appears twice, and CRLF line endings. Each must produce output byte for byte equal
    // to the plain table.
    for (const QByteArray& same :
         {"\xEF\xBB\xBF" + FourRows({}), FourRows({}).replace("ssim_y", "psnr_rgb"),
          FourRows({}).replace("\n", "\r\n")}) {
        WriteAll(table, same);
        const CliRun run = Run({QStringLiteral("bd"), QStringLiteral("t.csv")});
        EXPECT_EQ(run.Status, 0) << run;
        EXPECT_EQ(run.Out, plain.Out) << run;
        EXPECT_TRUE(run.Err.isEmpty()) << run;
    }

    WriteAll(table, FourRows({{2, "bpp", "1e-12"},
                              {2, "psnr_yuv", "-1000000"},
                              {5, "bpp", "1000000"},
                              {5, "psnr_yuv", "1000000"}}));
    const CliRun json =
        Run({QStringLiteral("bd"), QStringLiteral("t.csv"), QStringLiteral("--json")});
    ASSERT_EQ(json.Status, 0) << json;
    // One line for the picture and one for the mean.
    ASSERT_EQ(json.Lines().size(), 2u) << json;
    for (const std::string& line : json.Lines()) {
        const Json object = Json::parse(line);
        // Non-numeric values such as the picture, coder and method strings, and the nulls, are
        // skipped. Only numbers are tested for being finite.
        for (const Json& value : object)
            EXPECT_TRUE(!value.is_number() || std::isfinite(value.get<double>())) << line;
    }
    const CliRun text = Run({QStringLiteral("bd"), QStringLiteral("t.csv")});
    ASSERT_EQ(text.Status, 0) << text;
    // The text output is searched for the spellings "nan" and "inf" that a non-finite figure would
    // print as.
    EXPECT_FALSE(text.Out.contains("nan") || text.Out.contains("inf")) << text;
}

// What rd writes, bd reads: each coder against JPEG 2000, then the means.
TEST_F(CliTest, BdReadsTheTableThatRdWrote) {
    // rd writes six points per coder up to 1 bpp on the default picture, and bd compares them by
    // akima.
    const CliRun rd = Run({QStringLiteral("rd"), kDefaultPicture, QStringLiteral("--to"),
                           QStringLiteral("1"), QStringLiteral("--points"), QStringLiteral("6"),
                           QStringLiteral("--csv"), QStringLiteral("rd.csv")});
    ASSERT_EQ(rd.Status, 0) << rd;
    const CliRun run =
        Run({QStringLiteral("bd"), QStringLiteral("rd.csv"), QStringLiteral("--json"),
             QStringLiteral("--method"), QStringLiteral("akima")});
    ASSERT_EQ(run.Status, 0) << run;
    const std::vector<std::string> lines = run.Lines();
    // The two tested coders are compared against the anchor on the one picture and then averaged.
    // The last two lines are the means, whose picture is null.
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
