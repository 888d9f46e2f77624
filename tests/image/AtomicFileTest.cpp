// Output files are replaced only when complete: what a failed write leaves behind, links,
// devices and the permissions of the file replaced.
#include "image/AtomicFile.h"
#include "tests/FullDisk.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test {
  protected:
    TempFolder Temp;
    fs::path Folder = Temp.Path;
    fs::path Path = Folder / "out.bin";

    static void WriteText(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Names in the folder: a temporary file left behind shows up here.
    int Entries() const {
        return int(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()));
    }
    // Write `bytes` bytes of 'y' to the path and commit.
    static bool Write(const fs::path& path, size_t bytes) {
        cAtomicFile file(path.c_str());
        if (!file.Stream()) return false;
        const std::string data(bytes, 'y');
        std::fwrite(data.data(), 1, data.size(), file.Stream());
        return file.Commit();
    }
};

TEST_F(AtomicFileTest, CommitReplacesTheFileAndLeavesNothingElse) {
    WriteText(Path, std::string(100, 'x'));
    ASSERT_TRUE(Write(Path, 10));
    EXPECT_EQ(ReadText(Path), std::string(10, 'y'));
    EXPECT_EQ(Entries(), 1);
}

TEST_F(AtomicFileTest, WithoutCommitTheEarlierFileStays) {
    WriteText(Path, "earlier");
    {
        cAtomicFile file(Path.c_str());
        ASSERT_NE(file.Stream(), nullptr);
        std::fputs("never seen", file.Stream());
    }
    EXPECT_EQ(ReadText(Path), "earlier");
    EXPECT_EQ(Entries(), 1);
}

// On a full disk the write fails with its cause, and neither a partial file nor a changed
// earlier one is left; with no earlier file there is no file at all.
TEST_F(AtomicFileTest, FullDiskLeavesNoPartialFile) {
    for (bool earlier : {true, false}) {
        if (earlier) WriteText(Path, "earlier");
        bool written;
        {
            FullDisk disk(64 * 1024);
            errno = 0;
            written = Write(Path, 1 << 20);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(errno, EFBIG);
        EXPECT_EQ(fs::exists(Path), earlier);
        EXPECT_EQ(ReadText(Path), earlier ? "earlier" : "");
        EXPECT_EQ(Entries(), earlier ? 1 : 0);
        fs::remove(Path);
    }
}

TEST_F(AtomicFileTest, ALinkKeepsPointingToTheReplacedFile) {
    const fs::path real = Folder / "real.bin";
    WriteText(real, "earlier");
    fs::create_symlink(real, Path);
    ASSERT_TRUE(Write(Path, 3));
    EXPECT_TRUE(fs::is_symlink(Path));
    EXPECT_EQ(ReadText(real), "yyy");
    EXPECT_EQ(Entries(), 2);
}

TEST_F(AtomicFileTest, ReplacedFileKeepsItsPermissions) {
    WriteText(Path, "earlier");
    fs::permissions(Path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(Write(Path, 3));
    EXPECT_EQ(fs::status(Path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(AtomicFileTest, ADeviceIsWrittenAsItIs) {
    if (!fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/null";
    EXPECT_TRUE(Write("/dev/null", 100));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(AtomicFileTest, MissingFolderReportsWhy) {
    errno = 0;
    cAtomicFile file((Folder / "no_such_folder" / "out.bin").c_str());
    EXPECT_EQ(file.Stream(), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(file.Commit());
}

} // namespace
