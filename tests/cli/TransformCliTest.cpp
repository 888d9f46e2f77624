// transform: the desktop program's Transform command without the window.
#include "CliRun.h"
#include "shell/Commands.h"

#include <QRegularExpression>

namespace {

struct TransformCase {
    const char* picture;
    const char* filter; // the tool's name for it
    const char* steps;
};

std::ostream& operator<<(std::ostream& os, const TransformCase& c) {
    return os << c.picture << " --filter " << c.filter << " --steps " << c.steps;
}

class TransformCliTest : public CliTest, public testing::WithParamInterface<TransformCase> {};

// Runs the desktop program's TransformPicture in-process as the reference, then runs the
// command-line program twice and requires the same caption, a timing line, a byte-identical
// coefficient dump and the same coefficient picture.
TEST_P(TransformCliTest, PrintsAndWritesWhatTheDesktopProgramDoes) {
    const TransformCase& c = GetParam();
    const FilterChoice* filter = nullptr;
    // Linear search of kFilters by Name, where the last match wins. An unknown name leaves the
    // pointer null, and the ASSERT below then stops the test before it is dereferenced.
    for (const FilterChoice& f : kFilters)
        if (std::string(f.Name) == c.filter) filter = &f;
    ASSERT_NE(filter, nullptr);
    // std::stoi turns "-2" into -2 and "0" into 0. These values go to TransformPicture as they
    // are, which matches what the command line receives as text.
    const int32_t steps = std::stoi(c.steps);
    cImage yuv;
    ReadPictureYUV(yuv, LoadPicture(QString::fromLatin1(c.picture)));
    // The reference dump is written to desktop.txt in the test folder. Each run's dump must equal
    // its bytes exactly.
    TransformOutcome expected = TransformPicture(yuv, filter->Tag, steps, filter->Caption,
                                                 Path(QStringLiteral("desktop.txt")).toStdString());
    // Converted once, because only the second run writes coefficients.png, which is compared after
    // the loop.
    const QImage coefficients = PictureFromImage(expected.Coefficients);

    // Once with the default dump name, once with a dump and a picture named.
    const QStringList common{QStringLiteral("transform"), QString::fromLatin1(c.picture),
                             QStringLiteral("--filter"),  QString::fromLatin1(c.filter),
                             QStringLiteral("--steps"),   QString::fromLatin1(c.steps)};
    // The first run names nothing, so the dump goes to the default PelkWT.txt. The second run
    // names both the dump and the picture.
    const struct {
        QStringList extra;
        QString dump;
    } runs[] = {
        {{}, QStringLiteral("PelkWT.txt")},
        {{"--dump", "dump.txt", "-o", "coefficients.png"}, QStringLiteral("dump.txt")},
    };
    for (const auto& r : runs) {
        // The extra options come after the subcommand, picture, filter and steps.
        const CliRun run = Run(common + r.extra);
        ASSERT_EQ(run.Status, 0) << run;
        EXPECT_TRUE(run.Err.isEmpty()) << run;
        const std::vector<std::string> lines = run.Lines();
        // Output must be exactly two lines: the caption, then the timing. Since the timing varies,
        // it is matched by pattern, not compared.
        ASSERT_EQ(lines.size(), 2u) << run;
        EXPECT_EQ(lines[0], expected.Caption);
        // \d+ needs at least one digit and allows no sign or fraction, so only a whole count of
        // milliseconds passes.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Transform time \\[ms\\]: \\d+$"))
                        .match(QString::fromStdString(lines[1]))
                        .hasMatch())
            << lines[1];
        // Read from the name this run was given, so the first run checks the default dump name.
        const QByteArray dump = ReadAll(Path(r.dump));
        EXPECT_FALSE(dump.isEmpty());
        EXPECT_EQ(dump, ReadAll(Path(QStringLiteral("desktop.txt"))));
    }
    // Outside the loop because only the second run passes -o.
    EXPECT_EQ(PixelsOf(Path(QStringLiteral("coefficients.png"))), coefficients);
}

// Steps 16 is the largest count the command accepts; UsageCliTest refuses 17. The last two cases
// use one-sample-wide and one-sample-high pictures with steps 0 and -2.
INSTANTIATE_TEST_SUITE_P(
    Filters, TransformCliTest,
    testing::Values(TransformCase{WAVELET_ASSETS "/zelp.bmp", "9/7", "1"},
                    TransformCase{WAVELET_TEST_DATA "/rgb9x7_24bit.bmp", "4/4", "1"},
                    TransformCase{WAVELET_TEST_DATA "/rgb9x7_24bit.bmp", "4/4", "3"},
                    TransformCase{WAVELET_TEST_DATA "/rgb9x7_24bit.bmp", "d4", "2"},
                    TransformCase{WAVELET_TEST_DATA "/rgb9x7_24bit.bmp", "9/7", "16"},
                    // Steps the desktop program passes on unchanged.
                    TransformCase{WAVELET_TEST_DATA "/col1x5_24bit.bmp", "d4", "0"},
                    TransformCase{WAVELET_TEST_DATA "/row5x1_24bit.bmp", "9/7", "-2"}));

// For each filter, standard output must begin with its caption, newline included, so the first
// line is the caption and nothing precedes it.
TEST_F(CliTest, TransformCaptionCarriesTheButtonsCaption) {
    const struct {
        const char* filter;
        const char* caption;
    } cases[] = {{"4/4", "[WT, Wavelet 4/4]: Steps = 1\n"},
                 {"d4", "[WT, Daubechies 4]: Steps = 1\n"},
                 {"9/7", "[WT, Daubechies 9/7]: Steps = 1\n"}};
    for (const auto& c : cases) {
        const CliRun run = Run({QStringLiteral("transform"), kData + "rgb9x7_24bit.bmp",
                                QStringLiteral("--filter"), QLatin1String(c.filter),
                                QStringLiteral("--steps"), QStringLiteral("1")});
        EXPECT_EQ(run.Status, 0) << run;
        EXPECT_TRUE(run.Out.startsWith(c.caption)) << run;
    }
}

} // namespace
