// The codec's settings on the command line: compress and rd with other levels, chroma shifts and
// partitions, what they refuse, and bd comparing one setting with another.
#include "CliRun.h"
#include "shell/Commands.h"
#include "shell/Picture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

// A 7 x 7 picture: every block grid but partition 4's fits its chroma planes.
void WriteSevenBySeven(const QString& path) {
    // Every channel stays in 0 to 255: at x = y = 6 they are 180, 50 and 204.
    QImage picture(7, 7, QImage::Format_RGB888);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            picture.setPixelColor(x, y, QColor(30 * x, 200 - 25 * y, 17 * (x + y)));
    ASSERT_TRUE(picture.save(path));
}

// One refused run: the picture, its settings options, and the message expected after "wavelet-cli:
// ".
struct Refusal {
    const char* picture; // in the test's folder when it has no slash
    QStringList settings;
    const char* says; // the sentence's why and what would work
};

// Range checks for levels, chroma shift and partition first, then settings the picture cannot
// take: partition 8 against a height of 7, levels 2 with partition -3 (sum -1), and partition 4 on
// the 7 x 7 picture.
const Refusal kRefusals[] = {
    {WAVELET_TEST_DATA "/rgb9x7_24bit.bmp", {"--levels", "16"}, "Levels must be 0 to 15, not 16."},
    {WAVELET_TEST_DATA "/rgb9x7_24bit.bmp",
     {"--chroma-shift", "8"},
     "ChromaShift must be 0 to 7, not 8."},
    {WAVELET_TEST_DATA "/rgb9x7_24bit.bmp",
     {"--partition", "-129"},
     "Partition must be -128 to 127, not -129."},
    {WAVELET_TEST_DATA "/rgb9x7_24bit.bmp",
     {"--partition", "8"},
     "Partition 8 is larger than the picture's height, 7: a block grid takes a partition of 1 to "
     "7, or -5 to 0 for the dyadic layout of 5 levels."},
    {WAVELET_TEST_DATA "/rgb9x7_24bit.bmp",
     {"--levels", "2", "--partition", "-3"},
     "Levels + Partition (2 + -3) is negative: a dyadic layout needs 0 levels or more, so a "
     "partition of -2 to 0 with 2 levels, or 3 to 15 levels with Partition -3."},
    {"seven.png",
     {"--partition", "4"},
     "Partition 4 gives a block grid wider than the chroma planes of the 7 x 7 picture: the "
     "nearest partitions whose grid fits are 3 and 5, or -5 to 0 for the dyadic layout of 5 "
     "levels."},
};

class SettingsCliTest : public CliTest {
  protected:
    // Written before each test so the "seven.png" case of kRefusals finds its picture.
    void SetUp() override { WriteSevenBySeven(Path(QStringLiteral("seven.png"))); }
};

TEST_F(SettingsCliTest, CompressRefusesSettingsThePictureCannotTakeAndWritesNothing) {
    for (const Refusal& c : kRefusals) {
        // Both a stream and a decoded picture are asked for, so a refusal must stop before either
        // is written.
        const CliRun run = Run(QStringList{QStringLiteral("compress"), QLatin1String(c.picture),
                                           QStringLiteral("--bpp"), QStringLiteral("8"),
                                           QStringLiteral("-o"), QStringLiteral("s.bin"),
                                           QStringLiteral("--decoded"), QStringLiteral("d.bmp")} +
                               c.settings);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        // Stderr is exactly the prefixed message and a newline.
        EXPECT_EQ(run.Err, QByteArray("wavelet-cli: ") + c.says + "\n");
        EXPECT_TRUE(run.Out.isEmpty()) << run;
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("s.bin")))) << c.says;
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("d.bmp")))) << c.says;
    }
}

TEST_F(SettingsCliTest, RdRefusesACombinationAPictureCannotTakeAndPrintsNothing) {
    for (const Refusal& c : kRefusals) {
        // The refused setting comes second in its list: the first series would be fine.
        QStringList settings = c.settings;
        // Each value at an odd index follows its option; "5," or "0," goes in front, so
        // {"--levels", "2", "--partition", "-3"} becomes {"--levels", "5,2", "--partition",
        // "0,-3"}: L5 P0, L5 P-3 and L2 P0 are fine, L2 P-3 is refused.
        for (qsizetype i = 1; i < settings.size(); i += 2)
            settings[i] = (settings[i - 1] == QStringLiteral("--levels") ? QStringLiteral("5,")
                                                                         : QStringLiteral("0,")) +
                          settings[i];
        const CliRun run = Run(QStringList{QStringLiteral("rd"), QLatin1String(c.picture),
                                           QStringLiteral("--points"), QStringLiteral("3"),
                                           QStringLiteral("--peers"), QStringLiteral("none")} +
                               settings);
        EXPECT_EQ(run.Status, 1) << run;
        // Only contains, not equals: rd's line may carry more words around the sentence.
        EXPECT_TRUE(IsOneErrorLine(run.Err) && run.Err.contains(c.says)) << run;
        EXPECT_TRUE(run.Out.isEmpty()) << run;
    }
}

// The stream written with other settings is the one the desktop program's steps write with
// them; the codec's own decoder gives the picture they give, and stats shows the settings.
TEST_F(SettingsCliTest, CompressWritesTheStreamOfTheSettingsGiven) {
    // Levels 3, chroma shift 1, partition 4, in the order the decoded parameters below are
    // checked.
    const CodecSettings settings{3, 1, 4};
    CompressTarget target;
    target.Bpp = 1.0;
    target.Settings = settings;
    const RgbPicture picture = RgbPictureOf(LoadPicture(kDefaultPicture));
    // The desktop program's step writes its own stream to "desktop.bin"; an empty StreamError is
    // required before comparing.
    const CompressOutcome expected =
        CompressPicture(picture, target, Path(QStringLiteral("desktop.bin")).toStdString());
    ASSERT_EQ(expected.StreamError, "");

    const QStringList arguments{QStringLiteral("compress"),       kDefaultPicture,
                                QStringLiteral("--bpp"),          QStringLiteral("1"),
                                QStringLiteral("--levels"),       QStringLiteral("3"),
                                QStringLiteral("--chroma-shift"), QStringLiteral("1"),
                                QStringLiteral("--partition"),    QStringLiteral("4")};
    // Without -o the tool writes "Slika.bin", the file read below.
    const CliRun run = Run(arguments);
    ASSERT_EQ(run.Status, 0) << run;
    const std::vector<std::string> lines = run.Lines();
    // Seven lines: the sixth is the shared step's caption, the seventh names the settings.
    ASSERT_EQ(lines.size(), 7u) << run;
    EXPECT_EQ(lines[5], expected.Caption);
    EXPECT_EQ(lines[6], "Settings: Levels 3, ChromaShift 1, Partition 4");
    // The two streams must match byte for byte.
    EXPECT_EQ(ReadAll(Path(QStringLiteral("Slika.bin"))),
              ReadAll(Path(QStringLiteral("desktop.bin"))));
    const DecodedStream decoded = DecodeStreamFile(Path(QStringLiteral("Slika.bin")).toStdString());
    // The codec's decoder gives the shared step's decoded picture and reports the three settings
    // from the stream.
    EXPECT_EQ(PictureFromImage(decoded.Picture), PictureFromImage(expected.Decoded));
    EXPECT_EQ(decoded.Params.Levels, 3);
    EXPECT_EQ(decoded.Params.ChromaShift, 1);
    EXPECT_EQ(decoded.Params.Partition, 4);

    // With --json the settings come back as fields of the one object.
    const CliRun json = Run(arguments + QStringList{QStringLiteral("--json")});
    ASSERT_EQ(json.Status, 0) << json;
    const QJsonObject figures = QJsonDocument::fromJson(json.Out).object();
    EXPECT_EQ(figures[QStringLiteral("levels")].toInt(), 3);
    EXPECT_EQ(figures[QStringLiteral("chroma_shift")].toInt(), 1);
    EXPECT_EQ(figures[QStringLiteral("partition")].toInt(), 4);

    const CliRun stats = Run({QStringLiteral("stats"), QStringLiteral("Slika.bin")});
    ASSERT_EQ(stats.Status, 0) << stats;
    // stats prints each setting on a line of its own.
    for (const char* line : {"Chroma shift: 1\n", "Levels: 3\n", "Partition: 4\n"})
        EXPECT_TRUE(stats.Out.contains(line)) << line << stats;
}

// One series per combination, levels first, then chroma shift, then partition; the Compress
// command's settings are plain "wavelet".
TEST_F(SettingsCliTest, RdSweepsASeriesForEachCombinationInOrder) {
    // Levels 3, 5, 3 with chroma shifts 0 and 1: the repeated 3 makes no series of its own, so
    // four wavelet series of four points, then jpeg's four.
    const CliRun run =
        Run({QStringLiteral("rd"), kDefaultPicture, QStringLiteral("--to"), QStringLiteral("0.5"),
             QStringLiteral("--points"), QStringLiteral("4"), QStringLiteral("--peers"),
             QStringLiteral("jpeg"), QStringLiteral("--levels"), QStringLiteral("3,5,3"),
             QStringLiteral("--chroma-shift"), QStringLiteral("0,1"), QStringLiteral("--json")});
    ASSERT_EQ(run.Status, 0) << run;
    std::vector<std::string> coders;
    std::vector<nlohmann::json> rows;
    for (const std::string& line : run.Lines()) {
        rows.push_back(nlohmann::json::parse(line));
        const std::string coder = rows.back()["coder"];
        // A coder joins the list only when it differs from the row before, so the list gives the
        // series' order while each series' rows come together.
        if (coders.empty() || coders.back() != coder) coders.push_back(coder);
    }
    // L5/S0/P0 is the Compress command's setting, so its series is named plain "wavelet".
    EXPECT_EQ(coders, (std::vector<std::string>{"wavelet/L3/S0/P0", "wavelet/L3/S1/P0", "wavelet",
                                                "wavelet/L5/S1/P0", "jpeg"}));
    // Four wavelet series and jpeg, four points each: 20 rows.
    ASSERT_EQ(rows.size(), 4u * 4 + 4);
    // Each series' last point is its whole stream at 0.5 bpp: what compress gives with them.
    for (const auto& [series, settings] :
         {std::pair{0, QStringList{"--levels", "3"}},
          std::pair{3, QStringList{"--levels", "5", "--chroma-shift", "1"}}}) {
        // Row 4 * series + 3 is a series' fourth point: row 3 for L3/S0, row 15 for L5/S1.
        const nlohmann::json& last = rows[size_t(4 * series + 3)];
        EXPECT_EQ(last["bytes"], 16384);
        const CliRun compress =
            Run(QStringList{QStringLiteral("compress"), kDefaultPicture, QStringLiteral("--bytes"),
                            QStringLiteral("16384"), QStringLiteral("--json")} +
                settings);
        ASSERT_EQ(compress.Status, 0) << compress;
        const auto figures = nlohmann::json::parse(compress.Out.toStdString());
        // The series' point and compress at the same byte count must agree exactly on mse_yuv.
        EXPECT_DOUBLE_EQ(last["mse_yuv"].get<double>(), figures["mse_yuv"].get<double>())
            << last["coder"];
    }
}

// A list is one word, before the pictures or after them, of numbers and ranges as the
// Rate-Distortion page takes them; the peers' list too.
TEST_F(SettingsCliTest, RdListsAreOneWordOfNumbersAndRanges) {
    const QString seven = QStringLiteral("seven.png");
    // Each case: the words after "rd" and the coders expected in order; "2-3" is a range, "-2-0"
    // runs from -2 to 0 and its P0 with 5 levels is plain "wavelet", "05" and "+0" read as 5 and
    // 0.
    const struct {
        QStringList arguments;
        std::vector<std::string> coders;
    } cases[] = {
        {{"--levels", "3", seven}, {"wavelet/L3/S0/P0"}},
        {{"--levels", "2-3", seven, "--chroma-shift", "0,1"},
         {"wavelet/L2/S0/P0", "wavelet/L2/S1/P0", "wavelet/L3/S0/P0", "wavelet/L3/S1/P0"}},
        {{"--partition", "-2-0", seven}, {"wavelet/L5/S0/P-2", "wavelet/L5/S0/P-1", "wavelet"}},
        {{"--levels", "05", seven, "--partition", "+0"}, {"wavelet"}},
        {{"--peers", "jpeg", seven, "--levels", "4"}, {"wavelet/L4/S0/P0", "jpeg"}},
    };
    for (const auto& c : cases) {
        // Labels any failure with the case's own words.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Options after the picture too: a list used to take the words up to the next option.
        QStringList arguments =
            QStringList{QStringLiteral("rd")} + c.arguments +
            QStringList{QStringLiteral("--points"), QStringLiteral("2"), QStringLiteral("--json")};
        // Peers are switched off unless the case lists them, so only the expected coders appear.
        if (!c.arguments.contains(QStringLiteral("--peers")))
            arguments += {QStringLiteral("--peers"), QStringLiteral("none")};
        const CliRun run = Run(arguments);
        ASSERT_EQ(run.Status, 0) << run;
        std::vector<std::string> coders;
        for (const std::string& line : run.Lines()) {
            const nlohmann::json row = nlohmann::json::parse(line);
            // Every row belongs to the one picture.
            EXPECT_EQ(row["picture"], "seven.png");
            const std::string coder = row["coder"];
            if (coders.empty() || coders.back() != coder) coders.push_back(coder);
        }
        EXPECT_EQ(coders, c.coders);
    }
}

// bd groups by the coder column: one setting measured against another.
TEST_F(SettingsCliTest, BdComparesOneSettingWithAnother) {
    // Levels 3 and 5 give two series: "wavelet/L3/S0/P0" and the default, plain "wavelet".
    const CliRun rd =
        Run({QStringLiteral("rd"), kDefaultPicture, QStringLiteral("--to"), QStringLiteral("1"),
             QStringLiteral("--points"), QStringLiteral("6"), QStringLiteral("--peers"),
             QStringLiteral("none"), QStringLiteral("--levels"), QStringLiteral("3,5"),
             QStringLiteral("--csv"), QStringLiteral("rd.csv")});
    ASSERT_EQ(rd.Status, 0) << rd;
    // --anchor wavelet measures every other coder against the default series.
    const CliRun run =
        Run({QStringLiteral("bd"), QStringLiteral("rd.csv"), QStringLiteral("--anchor"),
             QStringLiteral("wavelet"), QStringLiteral("--json")});
    ASSERT_EQ(run.Status, 0) << run;
    const std::vector<std::string> lines = run.Lines();
    // Two lines, both for the L3 series against the anchor.
    ASSERT_EQ(lines.size(), 2u) << run;
    for (const std::string& text : lines) {
        const nlohmann::json line = nlohmann::json::parse(text);
        EXPECT_EQ(line["anchor"], "wavelet");
        EXPECT_EQ(line["coder"], "wavelet/L3/S0/P0");
        // Three levels leave more of the picture in the low band: more bits for its quality.
        EXPECT_GT(line["bd_rate"].get<double>(), 0.0) << text;
    }
}

} // namespace
