// Output files are replaced only when complete: what a failed write leaves behind, links,
// devices, protected files and the permissions of the file replaced; files placed together;
// and what an interrupted write leaves: nothing, or what the next writer removes.
#include "image/AtomicFile.h"
#include "tests/FullDisk.h"
#include "tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // The folder's names, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(Folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Whether the folder's file system makes files without a name.
    bool UnnamedFiles() const {
        const int descriptor = open(Folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (descriptor < 0) return false;
        close(descriptor);
        return true;
    }
    // Write `bytes` bytes of 'y' to the path and commit.
    static bool Write(const fs::path& path, size_t bytes,
                      cAtomicFile::Holding holding = cAtomicFile::Holding::Unnamed) {
        cAtomicFile file(path.c_str(), holding);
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

// A name that is a link is written through, to the file it points to whether that exists or
// not, each link read from its own folder; the links stay.
TEST_F(AtomicFileTest, ALinkIsWrittenThroughEvenToAFileNotYetThere) {
    fs::create_directories(Folder / "sub");
    const struct {
        std::vector<std::pair<std::string, std::string>> links;
        std::string given;
        std::string file;
    } cases[] = {
        {{{"link", "real"}}, "link", "real"},
        {{{"sub/link", "../real"}}, "sub/link", "real"},
        {{{"link", (Folder / "sub" / "real").string()}}, "link", "sub/real"},
        {{{"link", "sub/real"}, {"chain", "link"}}, "chain", "sub/real"},
    };
    for (const auto& c : cases) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(c.given + " -> " + c.file + (earlier ? ", over a file" : ""));
            for (const auto& [link, target] : c.links) {
                fs::remove(Folder / link);
                fs::create_symlink(target, Folder / link);
            }
            fs::remove(Folder / c.file);
            if (earlier) WriteText(Folder / c.file, "earlier");
            ASSERT_TRUE(Write(Folder / c.given, 3));
            EXPECT_EQ(ReadText(Folder / c.file), "yyy");
            for (const auto& [link, target] : c.links)
                EXPECT_EQ(fs::read_symlink(Folder / link), target);
        }
    }
    fs::create_symlink("loop", Folder / "loop");
    errno = 0;
    cAtomicFile loop((Folder / "loop").c_str());
    EXPECT_EQ(loop.Stream(), nullptr);
    EXPECT_EQ(errno, ELOOP);
}

// A file its owner may not write stays as it is, whoever writes (root too), with the system's
// cause; so does a folder.
TEST_F(AtomicFileTest, AProtectedFileOrAFolderIsRefused) {
    fs::create_directories(Folder / "folder");
    const struct {
        mode_t mode;
        int error; // 0: replaced
    } cases[] = {{0444, EACCES}, {0400, EACCES}, {0555, EACCES}, {0644, 0}, {0600, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove(Path);
        WriteText(Path, "earlier");
        ASSERT_EQ(chmod(Path.c_str(), c.mode), 0);
        errno = 0;
        EXPECT_EQ(Write(Path, 3), c.error == 0);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(ReadText(Path), c.error == 0 ? "yyy" : "earlier");
        struct stat info {};
        ASSERT_EQ(stat(Path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
    for (const fs::path& folder : {Folder / "folder", fs::path((Folder / "new").string() + "/")}) {
        SCOPED_TRACE(folder);
        errno = 0;
        cAtomicFile file(folder.c_str());
        EXPECT_EQ(file.Stream(), nullptr);
        EXPECT_EQ(errno, EISDIR);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "out.bin"}));
}

// Until it is placed an unnamed file shows under no name; a named one under its name beside
// the target, which placing takes away.
TEST_F(AtomicFileTest, AFileShowsUnderItsNameOnlyOncePlaced) {
    for (const auto holding : {cAtomicFile::Holding::Unnamed, cAtomicFile::Holding::Named}) {
        const bool unnamed = holding == cAtomicFile::Holding::Unnamed;
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        if (unnamed && !UnnamedFiles()) continue;
        WriteText(Path, "earlier");
        cAtomicFile file(Path.c_str(), holding);
        ASSERT_NE(file.Stream(), nullptr);
        std::fputs("new", file.Stream());
        const std::vector<std::string> names = Names();
        if (unnamed) {
            EXPECT_EQ(names, std::vector<std::string>{"out.bin"});
        } else {
            ASSERT_EQ(names.size(), 2u);
            EXPECT_EQ(names[1].rfind("out.bin.wavelet-" + std::to_string(getpid()) + "-", 0), 0u)
                << names[1];
            EXPECT_EQ(names[1].size(), std::string("out.bin.wavelet--XXXXXX").size() +
                                           std::to_string(getpid()).size());
        }
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
        EXPECT_EQ(ReadText(Path), "new");
    }
}

// Files placed together: when one of them cannot be named beside its target (its folder is
// gone), none is placed and nothing is left.
TEST_F(AtomicFileTest, FilesPlacedTogetherArePlacedAllOrNone) {
    if (!UnnamedFiles()) GTEST_SKIP() << "the folder's file system makes no unnamed files";
    WriteText(Path, "earlier");
    fs::create_directories(Folder / "gone");
    cAtomicFile first(Path.c_str());
    cAtomicFile second((Folder / "gone" / "out.bin").c_str());
    ASSERT_NE(first.Stream(), nullptr);
    ASSERT_NE(second.Stream(), nullptr);
    std::fputs("first", first.Stream());
    std::fputs("second", second.Stream());
    ASSERT_TRUE(first.Finish());
    ASSERT_TRUE(second.Finish());
    fs::remove(Folder / "gone");
    errno = 0;
    EXPECT_EQ(cAtomicFile::PlaceAll({&first, &second}), &second);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ReadText(Path), "earlier");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
}

// A writer that ends by SIGINT, SIGTERM or SIGHUP removes the file it held under a name and
// ends as the signal ends a program; one killed outright leaves it to the next writer into
// the folder, which removes it as the writer is gone. An unnamed file leaves nothing at all.
TEST_F(AtomicFileTest, AnInterruptedWriteLeavesNothingBehind) {
    for (const auto holding : {cAtomicFile::Holding::Named, cAtomicFile::Holding::Unnamed}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            const bool named = holding == cAtomicFile::Holding::Named;
            SCOPED_TRACE(std::string(named ? "named, " : "unnamed, ") + strsignal(signal));
            WriteText(Path, "earlier");
            const pid_t writer = fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                cAtomicFile file(Path.c_str(), holding);
                const std::string data(1 << 20, 'y');
                if (file.Stream()) std::fwrite(data.data(), 1, data.size(), file.Stream());
                std::fflush(file.Stream());
                std::raise(signal);
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(writer, &status, 0), writer);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(ReadText(Path), "earlier");
            // Where the file system makes no unnamed files, they are named too.
            const bool leftAName = signal == SIGKILL && (named || !UnnamedFiles());
            EXPECT_EQ(Names().size(), leftAName ? 2u : 1u);
            // The next writer into the folder removes what a writer that is gone left.
            ASSERT_TRUE(Write(Folder / "next.bin", 1));
            EXPECT_EQ(Names(), (std::vector<std::string>{"next.bin", "out.bin"}));
            fs::remove(Folder / "next.bin");
        }
    }
}

// Only names of the form a writer gives, of a process that is gone and of this user, are
// removed; a running writer's are not.
TEST_F(AtomicFileTest, OnlyWhatAWriterThatIsGoneLeftIsRemoved) {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(getppid());
    const std::vector<std::string> kept = {
        "out.bin.wavelet-" + alive + "-Ab3dEf", "out.bin.wavelet-" + dead + "-Ab3dE",
        "out.bin.wavelet-" + dead + "-Ab3dE!",  "out.bin.wavelet-x-Ab3dEf",
        "out.bin.wavelet" + dead + "-Ab3dEf",   "out.bin." + dead + "-Ab3dEf"};
    const std::vector<std::string> removed = {"out.bin.wavelet-" + dead + "-Ab3dEf",
                                              "other.wavelet-" + dead + "-000000"};
    for (const std::string& name : kept)
        WriteText(Folder / name, name);
    for (const std::string& name : removed)
        WriteText(Folder / name, name);
    fs::create_directories(Folder / ("dir.wavelet-" + dead + "-Ab3dEf"));
    ASSERT_TRUE(Write(Path, 1));
    std::vector<std::string> expected = kept;
    expected.push_back("dir.wavelet-" + dead + "-Ab3dEf");
    expected.push_back("out.bin");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
}

} // namespace
