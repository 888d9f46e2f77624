// The command lines that reproduce the desktop program's pages: their words and their quoting,
// read back by a real POSIX shell.
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <string>

namespace {

// Each case pairs a word with its expected quoting. Words of safe characters stay bare. The empty
// word becomes '' so that it still counts as a word. A single quote inside is written as '\''
// (close the quotes, an escaped quote, then reopen), because nothing can be escaped inside single
// quotes.
TEST(CommandLineTest, QuotesOnlyWordsTheShellWouldChange) {
    const struct {
        const char* word;
        const char* quoted;
    } cases[] = {
        {"Slika.bin", "Slika.bin"},
        {"/home/a/zelp-2_x.bmp", "/home/a/zelp-2_x.bmp"},
        {"", "''"},
        {"my picture.bmp", "'my picture.bmp'"},
        {"it's.bmp", "'it'\\''s.bmp'"},
        {"$HOME/*.bmp", "'$HOME/*.bmp'"},
        {"~", "'~'"},
    };
    // The word is streamed after a failure so that the failing case is named.
    for (const auto& c : cases)
        EXPECT_EQ(ShellQuote(c.word), c.quoted) << c.word;
}

// Each word is quoted and passed to /bin/sh -c as the argument of printf %s, and the shell must
// print it back byte for byte. The words include quotes, backslashes, substitutions, a newline,
// glob characters, a leading dash, operators and non-ASCII bytes.
TEST(CommandLineTest, ShellReadsEveryQuotedWordBackAsItWas) {
    const std::string words[] = {"plain",   "two words",    "it's",        "''",
                                 "a\"b\\c", "$(echo x)`y`", "line\nbreak", "tab\there",
                                 "*?[a]",   "-dash",        "!x;&|<>#",    "\xc5\xa1ipka.bmp"};
    for (const std::string& word : words) {
        // A fresh shell for each word keeps one word's output from mixing into the next.
        QProcess shell;
        shell.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QString::fromStdString("printf %s " + ShellQuote(word))});
        ASSERT_TRUE(shell.waitForFinished());
        EXPECT_EQ(shell.readAllStandardOutput().toStdString(), word);
    }
}

// Bytes is set to 999 but ByBytes is false, so only --bpp appears. The colour and the settings are
// left at their defaults, so they add no options.
TEST(CommandLineTest, CompressNamesTheTargetAndOnlySettingsThatAreNotTheDefaults) {
    CompressTarget bpp;
    bpp.Bpp = 0.1;
    bpp.Bytes = 999;
    EXPECT_EQ(CompressCommandLine("/p/zelp.bmp", bpp, "Slika.bin", "Slika.bmp"),
              "wavelet-cli compress /p/zelp.bmp --bpp 0.1 -o Slika.bin --decoded Slika.bmp");

    CompressTarget bytes;
    bytes.ByBytes = true;
    bytes.Bytes = 3276;
    bytes.Color = false;
    bytes.Settings = {3, 1, -2};
    EXPECT_EQ(CompressCommandLine("/p/my zelp.bmp", bytes, "s.bin", "d.png"),
              "wavelet-cli compress '/p/my zelp.bmp' --bytes 3276 --gray --levels 3 "
              "--chroma-shift 1 --partition -2 -o s.bin --decoded d.png");

    // A target typed with more digits than a float keeps is written so that it reads back
    // as the same number.
    bpp.Bpp = 1.0 / 3.0;
    // Only the chroma shift leaves its default, so the levels and the partition are still omitted.
    bpp.Settings.ChromaShift = 2;
    EXPECT_EQ(CompressCommandLine("a.bmp", bpp, "s", "d"),
              "wavelet-cli compress a.bmp --bpp 0.3333333333333333 --chroma-shift 2 -o s "
              "--decoded d");
}

TEST(CommandLineTest, TransformRoundTripDecompressAndSweep) {
    EXPECT_EQ(TransformCommandLine("a.bmp", 3, 2, "PelkWT.txt", "PelkWT.bmp"),
              "wavelet-cli transform a.bmp --filter 9/7 --steps 2 --dump PelkWT.txt -o "
              "PelkWT.bmp");
    EXPECT_EQ(TransformCommandLine("a.bmp", 1, 16, "d", "o"),
              "wavelet-cli transform a.bmp --filter 4/4 --steps 16 --dump d -o o");
    // Filter 4 has no name on the command line and is refused by throwing.
    EXPECT_THROW(TransformCommandLine("a.bmp", 4, 1, "d", "o"), std::runtime_error);
    EXPECT_EQ(RoundTripCommandLine("it's.bmp"), "wavelet-cli roundtrip 'it'\\''s.bmp'");
    EXPECT_EQ(DecompressCommandLine("/s/Slika.bin", "Slika.bmp"),
              "wavelet-cli decompress /s/Slika.bin -o Slika.bmp");
    // In colour with default settings, rd takes no options at all. The next line shows that levels
    // 5 and chroma shift 0 are defaults, since only --gray and --partition 4 appear.
    EXPECT_EQ(RateDistortionCommandLine("a.bmp", true, CodecSettings()), "wavelet-cli rd a.bmp");
    EXPECT_EQ(RateDistortionCommandLine("a.bmp", false, {5, 0, 4}),
              "wavelet-cli rd a.bmp --gray --partition 4");
}

} // namespace
