// Usage errors, bad input and outputs that cannot be written: one line on standard error and
// the exit status that tells them apart.
#include "CliRun.h"

#include <QDir>

namespace {

// A valid 9 x 7 picture, so each refusal comes from the option under test and not from the input.
const QString kPicture = kData + "rgb9x7_24bit.bmp";
// A stream of 25 words.
const QString kStream = kData + "rgb9x7_24bit.bin";
// The error text expected whenever a positional name begins with "-" and is parsed as an unknown
// option.
const char* const kDashHint = "(see --help; a file whose name starts with \"-\" goes after --)";

// Each refusal has its arguments, the exit status it must end with, and a substring its single
// error line must contain.
struct Refusal {
    QStringList arguments;
    int status;
    const char* says;
};

// Status 2 marks usage errors and text that does not parse as the option's kind of value. Status 1
// marks values that parse but are out of range, and inputs that cannot be read. For example, "016"
// parses as decimal 16 and is then refused by the level range with status 1, and --bytes 12 and -5
// both report the 13 bytes the picture needs.
TEST_F(CliTest, RefusesBadUsageAndBadInputBeforeWritingAnything) {
    const QString bpp = QStringLiteral("--bpp");
    const QString compress = QStringLiteral("compress");
    const QString transform = QStringLiteral("transform");
    // An empty file, so decompress reports "0 whole words". It is also the only file the folder
    // may hold after any refusal.
    WriteAll(Path(QStringLiteral("empty.bin")), {});
    // Cases run in table order against the same folder, so a file left by one case fails the check
    // in every later case.
    const Refusal cases[] = {
        // Usage errors.
        {{}, 2, "subcommand"},
        {{"squeeze", kPicture},
         2,
         "\"squeeze\": it is one of roundtrip, compress, decompress, rd, bd, stats, trace, compare "
         "and transform"},
        {{"--bogus"}, 2, "--bogus"},
        {{"roundtrip"}, 2, "PICTURE"},
        {{"roundtrip", kPicture, "extra"}, 2, "extra"},
        {{compress, kPicture}, 2, "--bpp"},
        {{compress, kPicture, bpp, "1", "--bytes", "100"}, 2, "--bytes"},
        {{compress, kPicture, bpp}, 2, "--bpp"},
        {{compress, kPicture, bpp, "1", "--colour"}, 2, "--colour"},
        {{"decompress", "Slika.bin"}, 2, "--output"},
        {{"trace"}, 2, "STREAM"},
        {{transform, kPicture, "--steps", "2"}, 2, "--filter"},
        {{transform, kPicture, "--filter", "5/3", "--steps", "2"}, 2, "5/3"},
        {{transform, kPicture, "--filter", "d4"}, 2, "--steps"},
        // Whole numbers in decimal digits only, never empty, for every subcommand: "0x10" and
        // "0b1" were read as hexadecimal and binary, an empty value as nothing typed.
        {{compress, kPicture, bpp, "1", "--levels", "0x5"},
         2,
         "--levels: \"0x5\" is not a whole number in decimal digits"},
        {{compress, kPicture, bpp, "1", "--partition", "0x10"}, 2, "--partition: \"0x10\""},
        {{compress, kPicture, bpp, "1", "--chroma-shift", "0b1"}, 2, "--chroma-shift: \"0b1\""},
        {{compress, kPicture, bpp, "1", "--levels", ""}, 2, "--levels: \"\" is not a whole"},
        {{compress, kPicture, bpp, "1", "--levels", " 5"}, 2, "--levels: \" 5\""},
        {{compress, kPicture, bpp, "1", "--max-pixels", "0x100"}, 2, "--max-pixels: \"0x100\""},
        {{"roundtrip", kPicture, "--max-pixels", "1e3"}, 2, "--max-pixels: \"1e3\""},
        {{"compare", kPicture, kPicture, "--max-pixels", ""}, 2, "--max-pixels: \"\""},
        {{transform, kPicture, "--filter", "d4", "--steps", "2", "--max-pixels", "0x40"},
         2,
         "--max-pixels: \"0x40\""},
        {{"stats", kStream, "--max-pixels", "+0x40"}, 2, "--max-pixels: \"+0x40\""},
        {{"trace", kStream, "--max-pixels", "-"}, 2, "--max-pixels: \"-\""},
        {{"decompress", kStream, "-o", "x.bmp", "--words", "0x5"}, 2, "--words: \"0x5\""},
        {{"decompress", kStream, "-o", "x.bmp", "--bytes", "0x10"}, 2, "--bytes: \"0x10\""},
        {{"rd", kPicture, "--points", "0x5"}, 2, "--points: \"0x5\""},
        // Leading zeros are decimal too: "016" was octal 14, a level that exists.
        {{compress, kPicture, bpp, "1", "--levels", "016"}, 1, "Levels must be 0 to 15, not 16."},
        {{"compare", kPicture, kPicture, "--max-pixels", "010"}, 1, "more than the 10 pixels"},
        // A list is one word of numbers and ranges; the words after it are pictures.
        {{"rd", kPicture, "--levels", "0x5"},
         2,
         "--levels: The levels \"0x5\" are not whole numbers and ranges such as 1-8,10."},
        {{"rd", kPicture, "--levels", ""}, 2, "--levels: The levels \"\" are not"},
        {{"rd", kPicture, "--levels", ",,,", "--csv", "x.csv"},
         2,
         "--levels: The levels \",,,\" are not"},
        {{"rd", kPicture, "--chroma-shift", "1,"}, 2, "--chroma-shift: The chroma shifts \"1,\""},
        {{"rd", kPicture, "--partition", "0x10"}, 2, "--partition: The partitions \"0x10\""},
        {{"rd", kPicture, "--levels", "5-3"}, 2, "--levels: The levels \"5-3\""},
        {{"rd", kPicture, "--levels", "[3,4]"}, 2, "--levels: The levels \"[3,4]\""},
        {{"rd", kPicture, "--peers", "jpeg,"}, 2, "--peers: \"\" in \"jpeg,\" is none of"},
        {{"rd", kPicture, "--peers", ""}, 2, "--peers: \"\" in \"\" is none of"},
        {{"rd", kPicture, "--levels", "3", "4"}, 1, "\"4\": No such file or directory."},
        {{"rd", "--levels", "3", "missing.png"}, 1, "\"missing.png\": No such file or directory."},
        // A name starting with "-" is taken for an option.
        {{"roundtrip", "-dash.png"}, 2, kDashHint},
        {{"roundtrip", kPicture, "-dash.png"}, 2, kDashHint},
        {{compress, "-dash.png", bpp, "1"}, 2, kDashHint},
        // Bad input.
        {{"roundtrip", kData + "missing.bmp"}, 1, "missing.bmp\": No such file or directory."},
        {{"roundtrip", kData + "not_a_picture.bmp"}, 1, "not_a_picture.bmp"},
        {{compress, kData + "rgb9x7_24bit_truncated.bmp", bpp, "1"}, 1, "truncated"},
        {{compress, kPicture, bpp, "abc"}, 1, "\"abc\" is not a number"},
        {{compress, kPicture, bpp, "1.2.3"}, 1, "not a number"},
        {{compress, kPicture, bpp, "nan"}, 1, "not a number"},
        {{compress, kPicture, bpp, "0"}, 1, "must be positive, not 0."},
        {{compress, kPicture, bpp, "1e-60"}, 1, "no bytes"},
        {{compress, kPicture, bpp, "-1"}, 1, "must be positive, not -1."},
        {{compress, kPicture, bpp, "0.5"}, 1, "9 x 7 picture is 2.03"},
        {{compress, kPicture, bpp, "1e30"}, 1, "too large"},
        {{compress, kPicture, "--bytes", "1.5"}, 1, "\"1.5\" is not a whole number"},
        {{compress, kPicture, "--bytes", "12"}, 1, "13 bytes"},
        {{compress, kPicture, "--bytes", "-5"}, 1, "13 bytes"},
        {{transform, kPicture, "--filter", "d4", "--steps", "two"}, 1, "\"two\""},
        {{transform, kPicture, "--filter", "d4", "--steps", "17"}, 1, "at most 16"},
        {{"decompress", "missing.bin", "-o", "x.bmp"}, 1, "No such file"},
        {{"decompress", ".", "-o", "x.bmp"}, 1, "folder"},
        {{"decompress", "empty.bin", "-o", "x.bmp"}, 1, "0 whole words"},
        // Prefixes the stream does not have, with the range it has.
        {{"decompress", kStream, "-o", "x.bmp", "--words", "0"}, 1, "from 4 to the 25 words"},
        {{"decompress", kStream, "-o", "x.bmp", "--words", "26"}, 1, "from 4 to the 25 words"},
        {{"decompress", kStream, "-o", "x.bmp", "--bytes", "0"}, 1, "from 4 to the 25 words"},
        {{"decompress", kStream, "-o", "x.bmp", "--bytes", "-4"}, 1, "from 4 to the 25 words"},
        // Both ends of a sweep alike.
        {{"rd", kPicture, "--from", "-1"}, 1, "The target --from \"-1\" is not a positive number"},
        {{"rd", kPicture, "--from", "0"}, 1, "The target --from \"0\" is not a positive number"},
        {{"rd", kPicture, "--to", "0"}, 1, "The target --to \"0\" is not a positive number"},
        {{"rd", kPicture, "--to", "-2"}, 1, "The target --to \"-2\" is not a positive number"},
    };
    // Each case checks five things: no crash, the exact status, one line on standard error
    // containing the expected text, nothing on standard output, and no new file.
    for (const Refusal& c : cases) {
        const CliRun run = Run(c.arguments);
        // Labels any failure with the command line that caused it.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // A crash must not pass for a refusal just because its status or text happens to match.
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Status, c.status) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Err.contains(c.says)) << run;
        // An empty standard output shows the refusal came before any result was printed.
        EXPECT_TRUE(run.Out.isEmpty()) << run;
        // Path of an empty name is the test folder. Listing only files, without dot entries, must
        // give exactly empty.bin, so no refused command leaves a partial output such as x.bmp or
        // x.csv.
        EXPECT_EQ(QDir(Path(QString())).entryList(QDir::Files | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("empty.bin")});
    }
}

// An output that cannot be opened (no folder, a folder of that name, a format Qt does not
// write) is refused before the command does its work, so nothing is printed; one whose writing
// fails (a file that may not grow beyond 100 bytes, as on a full disk) is reported after the
// results the command printed.
TEST_F(CliTest, AnOutputIsRefusedBeforeTheResultsAndAFailedWriteReportedAfterThem) {
    // A folder named like a stream, so "-o folder.bin" cannot be opened as a file.
    ASSERT_TRUE(QDir(Path(QString())).mkdir(QStringLiteral("folder.bin")));
    // A valid 64-byte stream made first. The decompress cases read it, and with folder.bin it is
    // the only entry every case must leave.
    const CliRun stream =
        Run({QStringLiteral("compress"), kPicture, QStringLiteral("--bytes"), QStringLiteral("64"),
             QStringLiteral("-o"), QStringLiteral("s.bin")});
    ASSERT_EQ(stream.Status, 0) << stream;
    const QStringList compress{QStringLiteral("compress"), kPicture, QStringLiteral("--bytes"),
                               QStringLiteral("64")};
    const QStringList transform{QStringLiteral("transform"), kPicture,
                                QStringLiteral("--filter"),  QStringLiteral("d4"),
                                QStringLiteral("--steps"),   QStringLiteral("2")};
    // With fullDisk set, a run happens under RunOnFullDisk, where files stop at 100 bytes. The
    // lines field counts standard output lines printed before the failure: 6 for compress as text,
    // 1 for compress with --json, 2 for transform, and 0 for decompress and for every refusal at
    // open.
    const struct {
        QStringList arguments;
        bool fullDisk;
        size_t lines; // printed before the failure
        const char* says;
    } cases[] = {
        {compress + QStringList{"-o", "missing/s.bin"}, false, 0, "missing/s.bin"},
        {compress + QStringList{"-o", "folder.bin"}, false, 0, "folder.bin"},
        {compress + QStringList{"--decoded", "missing/d.bmp"}, false, 0, "missing/d.bmp"},
        {compress + QStringList{"--decoded", "d.webp2"}, false, 0, "\"webp2\""},
        {compress + QStringList{"--json", "--decoded", "missing/d.bmp"}, false, 0, "missing/d.bmp"},
        {transform + QStringList{"--dump", "missing/d.txt"}, false, 0, "missing/d.txt"},
        {transform + QStringList{"-o", "missing/t.bmp"}, false, 0, "missing/t.bmp"},
        {{"decompress", "s.bin", "-o", "missing/p.bmp"}, false, 0, "missing/p.bmp"},
        {{"decompress", "s.bin", "-o", "p.webp2"}, false, 0, "\"webp2\""},
        // The 64-byte stream fits; the picture does not.
        {compress + QStringList{"-o", "s2.bin", "--decoded", "d.bmp"}, true, 6, "\"d.bmp\""},
        {compress + QStringList{"--json", "-o", "s2.bin", "--decoded", "d.bmp"}, true, 1,
         "\"d.bmp\""},
        {transform + QStringList{"--dump", "d.txt"}, true, 2, "\"d.txt\""},
        {transform + QStringList{"--dump", "/dev/null", "-o", "t.bmp"}, true, 2, "\"t.bmp\""},
        {{"decompress", "s.bin", "-o", "p.bmp"}, true, 0, "\"p.bmp\""},
    };
    for (const auto& c : cases) {
        // The 100-byte limit lets the 64-byte stream be written but not the decoded or coefficient
        // picture, nor a dump longer than that.
        const CliRun run = c.fullDisk ? RunOnFullDisk(c.arguments, 100) : Run(c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Status, 1) << run;
        // Opening failures print nothing, while write failures keep the results already printed,
        // so the count separates the two.
        EXPECT_EQ(run.Lines().size(), c.lines) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Err.contains(c.says)) << run;
        // Files() must list only folder.bin and s.bin after each case. A write failure must leave
        // none of that run's outputs, not even s2.bin, whose 64 bytes fit.
        EXPECT_EQ(Files(), (QStringList{"folder.bin", "s.bin"}));
    }
}

// Their text is what they give: a standard output that takes none of it is a failure.
TEST_F(CliTest, HelpAndVersionThatCannotBeWrittenFail) {
    // Covers both top-level options and a subcommand's help, which must fail the same way.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("--version")},
          QStringList{QStringLiteral("rd"), QStringLiteral("--help")}}) {
        // Run's second argument adjusts the QProcess before it starts. Writing to /dev/full always
        // fails with "no space left on device", so nothing the program prints can be delivered.
        const CliRun run = Run(arguments, [](QProcess& process) {
            process.setStandardOutputFile(QStringLiteral("/dev/full"));
        });
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_FALSE(run.Crashed);
        // Status 1, not 0, even though the text was produced; the failed delivery is what counts.
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Err.contains("standard output")) << run;
    }
}

// Each help text must give its usage line and describe what the command prints or takes. The
// compress cases also show that -h works like --help.
TEST_F(CliTest, HelpOfEverySubcommandDescribesItsOutput) {
    const struct {
        QStringList arguments;
        const char* usage;
        const char* describes;
    } cases[] = {
        {{"--help"}, "Usage: wavelet-cli [OPTIONS] SUBCOMMAND", "Exit status"},
        {{"roundtrip", "--help"}, "Usage: wavelet-cli roundtrip", "[YUV]: RMSE"},
        {{"compress", "-h"}, "Usage: wavelet-cli compress", "Decompress time [ms]:"},
        {{"compress", "--help"}, "Usage: wavelet-cli compress", "\"decompress_ms\""},
        {{"decompress", "--help"}, "Usage: wavelet-cli decompress", "--max-pixels"},
        {{"transform", "--help"}, "Usage: wavelet-cli transform", "Transform time [ms]:"},
    };
    for (const auto& c : cases) {
        const CliRun run = Run(c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Help is a success: status 0, on standard output, with standard error empty.
        EXPECT_EQ(run.Status, 0) << run;
        EXPECT_TRUE(run.Out.contains(c.usage)) << run;
        EXPECT_TRUE(run.Out.contains(c.describes)) << run;
        EXPECT_TRUE(run.Err.isEmpty()) << run;
    }
}

} // namespace
