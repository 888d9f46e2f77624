// File names as the file system has them: bytes that are not UTF-8 name input files as they
// are and are shown escaped, on one line; what is wrong with a file is said in the system's
// words; and no output is written over an input file, however its name is spelt.
#include "CliRun.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A 9 x 7 24-bit bitmap from the test data; the tests copy it under other names rather than write
// beside it, so the data file itself is only read.
const QString kPicture = kData + "rgb9x7_24bit.bmp";

using NamesCliTest = CliTest;

// A name holding the byte 0xFF, which is not UTF-8, must open the same file it names: the
// roundtrip of the copy must print exactly what the roundtrip of kPicture prints, with nothing on
// stderr.
TEST_F(NamesCliTest, NamesThatAreNotUtf8ReachTheirFiles) {
    fs::copy_file(kPicture.toStdString(), At("a\xFF.bmp"));
    const CliRun plain = Run({QStringLiteral("roundtrip"), kPicture});
    ASSERT_EQ(plain.Status, 0) << plain;
    // RunBytes passes the arguments as raw bytes, since a name that is not UTF-8 cannot travel as
    // a QString through Run.
    const CliRun named = RunBytes({"roundtrip", "a\xFF.bmp"});
    EXPECT_EQ(named.Status, 0) << named;
    EXPECT_EQ(named.Out, plain.Out);
    EXPECT_TRUE(named.Err.isEmpty()) << named;

    // A 64-byte budget keeps the stream small; stats then reads it back under its odd name and
    // reports the 9 x 7 colour picture it came from.
    const CliRun compress = RunBytes({"compress", "a\xFF.bmp", "--bytes", "64", "-o", "s\xFF.bin"});
    ASSERT_EQ(compress.Status, 0) << compress;
    const CliRun stats = RunBytes({"stats", "s\xFF.bin"});
    EXPECT_EQ(stats.Status, 0) << stats;
    EXPECT_TRUE(stats.Out.startsWith("Picture: 9 x 7, colour")) << stats;
    // Outputs land under the names given, byte for byte.
    const CliRun decompress = RunBytes({"decompress", "s\xFF.bin", "-o", "p\xFF.bmp"});
    EXPECT_EQ(decompress.Status, 0) << decompress;
    // Two points and no peers keep rd short while it still writes both a plot and a CSV under
    // names holding 0xFF.
    const CliRun plot = RunBytes({"rd", "a\xFF.bmp", "--peers", "none", "--points", "2", "--plot",
                                  "r\xFF.svg", "--csv", "r\xFF.csv"});
    EXPECT_EQ(plot.Status, 0) << plot;
    for (const char* name : {"p\xFF.bmp", "r\xFF.svg", "r\xFF.csv"})
        EXPECT_TRUE(fs::is_regular_file(At(name))) << name;
    // The decoded picture written under the odd name must load again as a picture.
    EXPECT_EQ(RunBytes({"roundtrip", "p\xFF.bmp"}).Status, 0);
    // No name in the directory may hold EF BF BD, the UTF-8 of U+FFFD, which would show that some
    // name was decoded and re-encoded rather than used as its bytes.
    for (const fs::directory_entry& entry : fs::directory_iterator(At("")))
        EXPECT_EQ(entry.path().filename().string().find("\xEF\xBF\xBD"), std::string::npos)
            << entry.path();
}

// Each name is shown the one way: bytes that are not UTF-8 and control characters escaped.
TEST_F(NamesCliTest, RefusedFilesAreNamedOnOneLineWithTheirOddBytesEscaped) {
    // A reader of a pipe would wait for a writer, here for ever.
    ASSERT_EQ(mkfifo(At("p\xFF.bin").c_str(), 0600), 0);
    // The link's target is its own relative name, so opening it fails with ELOOP; the newline in
    // the name tests that it is escaped.
    fs::create_symlink("loop\n.bmp", At("loop\n.bmp"));
    // The expected reasons come from strerror, so the test matches the C library's wording for
    // ENOENT and ELOOP.
    const std::string missing = std::strerror(ENOENT);
    const std::string loop = std::strerror(ELOOP);
    const struct {
        QByteArrayList arguments;
        std::string says;
    } cases[] = {
        {{"roundtrip", "m\xFF.bmp"}, "Cannot load the picture \"m\\xFF.bmp\": " + missing + "."},
        {{"roundtrip", "p\xFF.bin"}, "Cannot load the picture \"p\\xFF.bin\": it is a named pipe."},
        {{"stats", "p\xFF.bin"}, "Cannot read the stream file \"p\\xFF.bin\": it is a named pipe."},
        {{"decompress", "p\xFF.bin", "-o", "x.bmp"},
         "Cannot read the stream file \"p\\xFF.bin\": it is a named pipe."},
        {{"stats", "m\xFF.bin"}, "Cannot read the stream file \"m\\xFF.bin\": " + missing + "."},
        {{"roundtrip", "new\nline\t\x01\\.bmp"},
         "Cannot load the picture \"new\\nline\\t\\x01\\\\.bmp\": " + missing + "."},
        {{"roundtrip", "loop\n.bmp"}, "Cannot load the picture \"loop\\n.bmp\": " + loop + "."},
        {{"stats", "loop\n.bmp"}, "Cannot read the stream file \"loop\\n.bmp\": " + loop + "."},
    };
    // Every refusal exits with 1, writes exactly one prefixed error line with the name escaped,
    // and prints nothing on stdout.
    for (const auto& c : cases) {
        const CliRun run = RunBytes(c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_EQ(run.Err.toStdString(), "wavelet-cli: " + c.says + "\n");
        EXPECT_TRUE(run.Out.isEmpty()) << run;
    }
    // The refused decompress of the pipe must not have left an output picture behind.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("x.bmp"))));
    // An unknown subcommand is a usage error with status 2, unlike the 1 of a refused file, and
    // its name is escaped in the same way.
    const CliRun usage = RunBytes({"squeeze\n\xFF"});
    EXPECT_EQ(usage.Status, 2) << usage;
    EXPECT_TRUE(usage.Err.startsWith("wavelet-cli: Unknown subcommand \"squeeze\\n\\xFF\": "))
        << usage;
}

// Root reads any file: the tool runs as an ordinary user to meet one it may not read.
TEST_F(NamesCliTest, AFileThatMayNotBeReadSaysSo) {
    const QString locked = Path(QStringLiteral("locked.bmp"));
    ASSERT_TRUE(QFile::copy(kPicture, locked));
    // An empty set of permissions denies reading to every user but root.
    ASSERT_TRUE(QFile::setPermissions(locked, {}));
    std::string skip;
    const CliRun run =
        RunAsOrdinaryUser({QStringLiteral("roundtrip"), QStringLiteral("locked.bmp")}, skip);
    // When skip comes back non-empty the test is skipped with it as the reason, and the run is not
    // checked.
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(run.Status, 1) << run;
    EXPECT_EQ(run.Err.toStdString(), std::string("wavelet-cli: Cannot load the picture "
                                                 "\"locked.bmp\": ") +
                                         std::strerror(EACCES) + ".\n");
}

// Two dashes end the options, so a name that starts with a dash is read as a file and not as an
// option.
TEST_F(NamesCliTest, ANameStartingWithADashGoesAfterTwoDashes) {
    ASSERT_TRUE(QFile::copy(kPicture, Path(QStringLiteral("-dash.bmp"))));
    const CliRun run =
        Run({QStringLiteral("roundtrip"), QStringLiteral("--"), QStringLiteral("-dash.bmp")});
    EXPECT_EQ(run.Status, 0) << run;
    // The copy holds the same bytes as kPicture, so its roundtrip must print the same.
    EXPECT_EQ(run.Out, Run({QStringLiteral("roundtrip"), kPicture}).Out);
}

TEST_F(NamesCliTest, NoOutputIsWrittenOverAnInput) {
    ASSERT_TRUE(QFile::copy(kPicture, Path(QStringLiteral("p.bmp"))));
    const CliRun stream =
        Run({QStringLiteral("compress"), QStringLiteral("p.bmp"), QStringLiteral("--bytes"),
             QStringLiteral("64"), QStringLiteral("-o"), QStringLiteral("s.bin")});
    ASSERT_EQ(stream.Status, 0) << stream;
    // The symbolic and hard links are two more spellings of p.bmp's file: a comparison of names
    // alone would let a write through either of them reach the input.
    fs::create_symlink("p.bmp", At("link.bmp"));
    fs::create_hard_link(At("p.bmp"), At("hard.bmp"));
    const QByteArray picture = ReadAll(Path(QStringLiteral("p.bmp")));
    const QByteArray streamBytes = ReadAll(Path(QStringLiteral("s.bin")));
    // A snapshot of the directory; each refused run must leave the list of files and the bytes of
    // p.bmp and s.bin as they are here.
    const QStringList before = Files();
    // The absolute path of s.bin, which a case pairs with "./s.bin" so that the input and the
    // output name one file through different spellings.
    const QString absolute = Path(QStringLiteral("s.bin"));
    const QStringList compress{QStringLiteral("compress"), QStringLiteral("p.bmp"),
                               QStringLiteral("--bytes"), QStringLiteral("64")};
    const QStringList transform{QStringLiteral("transform"), QStringLiteral("p.bmp"),
                                QStringLiteral("--filter"),  QStringLiteral("d4"),
                                QStringLiteral("--steps"),   QStringLiteral("1")};
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {compress + QStringList{"-o", "p.bmp"}, "\"p.bmp\" over the input file \"p.bmp\""},
        {compress + QStringList{"-o", "./p.bmp"}, "\"./p.bmp\" over the input file \"p.bmp\""},
        {compress + QStringList{"--decoded", "link.bmp"}, "\"link.bmp\" over"},
        {{"compress", "link.bmp", "--bpp", "1", "-o", "hard.bmp"}, "\"hard.bmp\" over"},
        {transform + QStringList{"--dump", "hard.bmp"}, "\"hard.bmp\" over"},
        {transform + QStringList{"-o", "p.bmp"}, "\"p.bmp\" over"},
        {{"decompress", "s.bin", "-o", "s.bin"}, "\"s.bin\" over the input file \"s.bin\""},
        {{"decompress", "./s.bin", "-o", absolute}, "over the input file \"./s.bin\""},
        {{"rd", kPicture, "p.bmp", "--csv", "hard.bmp"}, "\"hard.bmp\" over"},
        {{"rd", "p.bmp", "--plot", "link.bmp"}, "\"link.bmp\" over"},
    };
    // Each case is run on its own; a write by an earlier case would show up in the checks of the
    // cases after it.
    for (const auto& c : cases) {
        const CliRun run = Run(c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Err.contains("Refused to write ")) << run;
        EXPECT_TRUE(run.Err.contains(c.says)) << run;
        EXPECT_TRUE(run.Out.isEmpty()) << run;
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(ReadAll(Path(QStringLiteral("p.bmp"))), picture);
        EXPECT_EQ(ReadAll(Path(QStringLiteral("s.bin"))), streamBytes);
    }
}

} // namespace
