// Input files opened by their names' bytes, names as messages show them, and outputs that would
// be written over an input.
#include "shell/Files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(FirstFileArgumentTest, TakesTheFirstWordThatIsNoOptionAsItsBytes) {
    struct Case {
        std::vector<const char*> words;
        const char* file;
    };
    const Case cases[] = {
        {{"wavelet"}, "zelp.bmp"},
        {{"wavelet", "a\xFF\xFE.bmp"}, "a\xFF\xFE.bmp"},
        {{"wavelet", "--reverse", "b.bmp"}, "b.bmp"},
        {{"wavelet", "-x", "--", "-dash.bmp"}, "-dash.bmp"},
        {{"wavelet", "--", "--"}, "--"},
        {{"wavelet", ""}, ""},
        {{"wavelet", "-a", "-b"}, "zelp.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstFileArgument(int(c.words.size()), c.words.data(), "zelp.bmp"), c.file)
            << c.words.size();
}

TEST(ShownNameTest, EscapesWhatIsNotUtf8TextAndControlCharacters) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"plain.bmp", "plain.bmp"},
        {"", ""},
        // UTF-8 of two, three and four bytes stays as it is.
        {"\xC4\x8D\xE2\x82\xAC\xF0\x9F\x98\x80.bmp", "\xC4\x8D\xE2\x82\xAC\xF0\x9F\x98\x80.bmp"},
        {"a\xFF.bmp", "a\\xFF.bmp"},
        {"new\nline\ttab\rret", "new\\nline\\ttab\\rret"},
        {"nul\0bel\x07"
         "del\x7F"s,
         "nul\\x00bel\\x07del\\x7F"},
        {"back\\slash", "back\\\\slash"},
        // A C1 control character (U+0085, next line) by its two bytes.
        {"next\xC2\x85line", "next\\xC2\\x85line"},
        // A stray continuation byte, an overlong "/", a surrogate, a sequence cut short, a
        // code point beyond U+10FFFF and a lead byte that starts nothing.
        {"\x80", "\\x80"},
        {"\xC0\xAF", "\\xC0\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"cut\xE2\x82", "cut\\xE2\\x82"},
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"\xF5x", "\\xF5x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(ShownName(c.name), c.shown);
    }
}

class InputFileTest : public testing::Test {
  protected:
    // QDir cannot name what is not UTF-8: the folder is removed by its bytes.
    ~InputFileTest() override {
        std::error_code ignored;
        fs::remove_all(QFile::encodeName(folder_.path()).toStdString(), ignored);
    }

    std::string Path(const char* name) const {
        return (QFile::encodeName(folder_.path()) + '/' + name).toStdString();
    }

    void Write(const std::string& path) const {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("bytes", file);
        std::fclose(file);
    }

  private:
    QTemporaryDir folder_;
};

TEST_F(InputFileTest, OpensRegularFilesByTheirBytesAndSaysWhatIsWrongWithOthers) {
    Write(Path("a\xFF.bmp"));
    fs::create_symlink(Path("a\xFF.bmp"), Path("link"));
    fs::create_directory(Path("folder"));
    // Opening a pipe for reading would wait for a writer.
    ASSERT_EQ(mkfifo(Path("pipe\xFF").c_str(), 0600), 0);
    fs::create_symlink("loop", Path("loop"));
    const struct {
        std::string path;
        std::string why; // empty: opened
    } cases[] = {
        {Path("a\xFF.bmp"), ""},
        {Path("link"), ""},
        {Path("folder"), "it is a folder"},
        {Path("pipe\xFF"), "it is a named pipe"},
        {"/dev/null", "it is a device"},
        {Path("missing\xFF"), std::strerror(ENOENT)},
        {Path("loop"), std::strerror(ELOOP)},
        {Path("a\xFF.bmp/inside"), std::strerror(ENOTDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why = "unset";
        const int descriptor = OpenInputFile(c.path, why);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(descriptor >= 0, c.why.empty());
        if (descriptor < 0) continue;
        char bytes[8] = {};
        EXPECT_EQ(read(descriptor, bytes, sizeof bytes), 5);
        EXPECT_STREQ(bytes, "bytes");
        close(descriptor);
    }
}

// Root reads any file; as another user a file without read permission is not opened.
TEST_F(InputFileTest, AFileThatMayNotBeReadIsRefusedInTheSystemsWords) {
    Write(Path("locked"));
    ASSERT_EQ(chmod(Path("locked").c_str(), 0), 0);
    if (access(Path("locked").c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads files without read permission (the command-line "
                        "tests meet such a file as another user)";
    std::string why;
    EXPECT_EQ(OpenInputFile(Path("locked"), why), -1);
    EXPECT_EQ(why, std::strerror(EACCES));
}

TEST_F(InputFileTest, AnOutputIsRefusedWhenItIsAnInputHoweverItIsSpelt) {
    Write(Path("in\xFF"));
    Write(Path("other"));
    fs::create_symlink("in\xFF", Path("link"));
    fs::create_hard_link(Path("in\xFF"), Path("hard"));
    const std::vector<std::string> inputs{Path("other"), Path("in\xFF")};
    const std::string refused = "\" over the input file \"" + ShownName(Path("in\xFF")) + "\".";
    fs::create_directory(Path("sub"));
    for (const std::string& output :
         {Path("in\xFF"), Path("link"), Path("hard"), Path("sub/../in\xFF")})
        EXPECT_EQ(WritesOverInput(output, inputs),
                  "Refused to write \"" + ShownName(output) + refused)
            << output;
    EXPECT_EQ(WritesOverInput(Path("other"), {Path("in\xFF")}), "");
    EXPECT_EQ(WritesOverInput(Path("new"), inputs), "");
    EXPECT_EQ(WritesOverInput("", inputs), "");
    // A device is no file to replace: /dev/null in and out is no overwrite.
    EXPECT_EQ(WritesOverInput("/dev/null", {"/dev/null"}), "");
}

// Outputs are compared by the files they reach (links already followed): a file of two names,
// or one new name spelt two ways.
TEST_F(InputFileTest, TwoOutputsNameOneFileHoweverItIsSpelt) {
    Write(Path("a\xFF"));
    Write(Path("b"));
    fs::create_hard_link(Path("a\xFF"), Path("hard"));
    fs::create_directory(Path("sub"));
    const struct {
        std::string first;
        std::string second;
        bool one;
    } cases[] = {
        {Path("a\xFF"), Path("a\xFF"), true},
        {Path("a\xFF"), Path("sub/../a\xFF"), true},
        {Path("a\xFF"), Path("hard"), true},
        {Path("new"), Path("new"), true},
        {Path("new"), Path("sub/../new"), true},
        {Path("sub/new"), Path("sub//new"), true},
        {Path("a\xFF"), Path("b"), false},
        {Path("new"), Path("sub/new"), false},
        {Path("new"), Path("New"), false},
        {Path("a\xFF"), Path("a\xFF.new"), false},
        // Writes to a device do not replace one another.
        {"/dev/null", "/dev/null", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " and " + c.second);
        EXPECT_EQ(NameOneFile(c.first, c.second), c.one);
        EXPECT_EQ(NameOneFile(c.second, c.first), c.one);
    }
}

} // namespace
