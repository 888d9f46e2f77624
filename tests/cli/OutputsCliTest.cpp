// A command's outputs: all of them written or none, every one checked before anything is
// written; a protected file refused as the shell's ">" refuses it, a link written through, two
// outputs of one name refused; and nothing left behind by a run that was ended midway.
#include "CliRun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// The commands' inputs are copies in the test's folder, which any user may read.
QStringList Compress() {
    return {QStringLiteral("compress"), QStringLiteral("picture.bmp"), QStringLiteral("--bytes"),
            QStringLiteral("2000")};
}

QStringList Transform() {
    return {QStringLiteral("transform"), QStringLiteral("small.bmp"), QStringLiteral("--filter"),
            QStringLiteral("d4"),        QStringLiteral("--steps"),   QStringLiteral("1")};
}

QStringList Rd() {
    return {QStringLiteral("rd"),   QStringLiteral("small.bmp"), QStringLiteral("--peers"),
            QStringLiteral("none"), QStringLiteral("--points"),  QStringLiteral("2")};
}

class OutputsCliTest : public CliTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(kDefaultPicture, Path(QStringLiteral("picture.bmp"))));
        ASSERT_TRUE(QFile::copy(kData + "rgb9x7_24bit.bmp", Path(QStringLiteral("small.bmp"))));
    }

    // Earlier files of these names, each holding its own name.
    void Earlier(const QStringList& names) const {
        for (const QString& name : names)
            WriteAll(Path(name), name.toUtf8());
    }
    // Whether each of these files still holds its name.
    void ExpectEarlier(const QStringList& names) const {
        for (const QString& name : names)
            EXPECT_EQ(ReadAll(Path(name)), name.toUtf8()) << name.toStdString();
    }
    std::string At(const QString& name) const {
        return QFile::encodeName(Path(name)).toStdString();
    }
};

// An output refused for its format, its folder or its kind leaves the outputs before it as
// they were: the refusal comes before anything is written.
TEST_F(OutputsCliTest, AnOutputRefusedLeavesEveryOtherAsItWas) {
    ASSERT_TRUE(QDir(Path(QString())).mkdir(QStringLiteral("folder.bmp")));
    const struct {
        QStringList arguments;
        QStringList earlier;
        const char* says;
    } cases[] = {
        {Compress() + QStringList{"-o", "a.bin", "--decoded", "b.xyz"},
         {"a.bin"},
         "Cannot write the picture \"b.xyz\": Qt writes no pictures of the format \"xyz\""},
        {Compress() + QStringList{"-o", "a.bin", "--decoded", "missing/b.bmp"},
         {"a.bin"},
         "Cannot write the picture \"missing/b.bmp\": No such file or directory."},
        {Compress() + QStringList{"-o", "a.bin", "--decoded", "folder.bmp"},
         {"a.bin"},
         "Cannot write the picture \"folder.bmp\": Is a directory."},
        {Transform() + QStringList{"--dump", "t.txt", "-o", "t.xyz"},
         {"t.txt"},
         "Cannot write the picture \"t.xyz\": Qt writes no pictures"},
        {Transform() + QStringList{"-o", "t.bmp", "--dump", "missing/t.txt"},
         {"t.bmp"},
         "The file \"missing/t.txt\" was not written: No such file or directory."},
        {Rd() + QStringList{"--csv", "r.csv", "--plot", "p.xyz"},
         {"r.csv"},
         "Cannot write the picture \"p.xyz\": Qt writes no pictures"},
        {Rd() + QStringList{"--plot", "p.svg", "--csv", "folder.bmp/"},
         {"p.svg"},
         "The file \"folder.bmp/\" was not written: Is a directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        Earlier(c.earlier);
        const QStringList before = Files();
        const CliRun run = Run(c.arguments);
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Err.contains(c.says)) << run;
        EXPECT_TRUE(run.Out.isEmpty()) << run;
        EXPECT_EQ(Files(), before);
        ExpectEarlier(c.earlier);
    }
}

// A write that fails (here a file that may not grow, as on a full disk) leaves unwritten the
// outputs that were complete.
TEST_F(OutputsCliTest, AnOutputThatCannotBeWrittenLeavesTheOthersUnwritten) {
    const struct {
        QStringList arguments;
        QStringList earlier;
        const char* says;
    } cases[] = {
        // The 2000-byte stream fits; the 512 x 512 picture does not.
        {Compress() + QStringList{"-o", "a.bin", "--decoded", "d.bmp"},
         {"a.bin", "d.bmp"},
         "Cannot write the picture \"d.bmp\": File too large."},
        // The table of two points fits; the chart does not. (Qt's PNG writer leaks a row when
        // its file cannot grow, which the sanitizers would report.)
        {Rd() + QStringList{"--csv", "r.csv", "--plot", "p.bmp"},
         {"r.csv", "p.bmp"},
         "Cannot write the picture \"p.bmp\": File too large."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        Earlier(c.earlier);
        const QStringList before = Files();
        const CliRun run = RunOnFullDisk(c.arguments, 4096);
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Err.contains(c.says)) << run;
        EXPECT_EQ(Files(), before);
        ExpectEarlier(c.earlier);
    }
}

// Every output of every command, each an earlier file its owner may not write: refused with
// the system's words, as ">" refuses it, by root as by its owner.
TEST_F(OutputsCliTest, AProtectedFileIsRefusedAsTheShellRefusesIt) {
    const struct {
        QStringList arguments;
        const char* protectedName;
        QStringList earlier;
        const char* says;
    } cases[] = {
        {Compress() + QStringList{"-o", "a.bin", "--decoded", "d.bmp"},
         "a.bin",
         {"d.bmp"},
         "The file \"a.bin\" was not written: "},
        {Compress() + QStringList{"-o", "a.bin", "--decoded", "d.bmp"},
         "d.bmp",
         {"a.bin"},
         "Cannot write the picture \"d.bmp\": "},
        {Transform() + QStringList{"--dump", "t.txt", "-o", "t.bmp"},
         "t.txt",
         {"t.bmp"},
         "The file \"t.txt\" was not written: "},
        {Transform() + QStringList{"--dump", "t.txt", "-o", "t.bmp"},
         "t.bmp",
         {"t.txt"},
         "Cannot write the picture \"t.bmp\": "},
        {Rd() + QStringList{"--csv", "r.csv", "--plot", "p.svg"},
         "r.csv",
         {"p.svg"},
         "The file \"r.csv\" was not written: "},
        {Rd() + QStringList{"--csv", "r.csv", "--plot", "p.svg"},
         "p.svg",
         {"r.csv"},
         "The file \"p.svg\" was not written: "},
        {{"decompress", "s.bin", "-o", "d.bmp"},
         "d.bmp",
         {},
         "Cannot write the picture \"d.bmp\": "},
    };
    const CliRun stream = Run(Compress() + QStringList{"-o", "s.bin"});
    ASSERT_EQ(stream.Status, 0) << stream;
    ASSERT_TRUE(QFile::setPermissions(Path(QStringLiteral("s.bin")),
                                      QFile::permissions(Path(QStringLiteral("s.bin"))) |
                                          QFile::ReadOther));
    const std::string denied = std::strerror(EACCES);
    for (const bool asOwner : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.arguments.join(' ').toStdString() + ", " + c.protectedName +
                         (asOwner ? " protected by its owner" : " protected"));
            const QString name = QString::fromLatin1(c.protectedName);
            Earlier(c.earlier + QStringList{name});
            ASSERT_EQ(chmod(At(name).c_str(), 0444), 0);
            // Every earlier file is the user's own, each output's but the protected one open
            // to its owner.
            if (asOwner && geteuid() == 0) {
                for (const QString& earlier : c.earlier + QStringList{name})
                    ASSERT_EQ(chown(At(earlier).c_str(), 65534, 65534), 0) << std::strerror(errno);
            }
            const QStringList before = Files();
            std::string skip;
            const CliRun run = asOwner ? RunAsOrdinaryUser(c.arguments, skip) : Run(c.arguments);
            if (!skip.empty()) {
                GTEST_SKIP() << skip;
            }
            EXPECT_FALSE(run.Crashed);
            EXPECT_EQ(run.Status, 1) << run;
            EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
            EXPECT_TRUE(run.Err.contains(QByteArray::fromStdString(c.says + denied + "."))) << run;
            EXPECT_EQ(Files(), before);
            ExpectEarlier(c.earlier + QStringList{name});
            struct stat info {};
            EXPECT_EQ(stat(At(name).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0444u);
            for (const QString& earlier : c.earlier + QStringList{name})
                QFile::remove(Path(earlier));
        }
    }
}

// An output named by a link goes where the link points, whether a file is there yet or not,
// each link read from its own folder; the links stay.
TEST_F(OutputsCliTest, AnOutputNamedByALinkIsWrittenWhereItPoints) {
    const CliRun plain = Run(Compress() + QStringList{"-o", "plain.bin", "--decoded", "plain.bmp"});
    ASSERT_EQ(plain.Status, 0) << plain;
    const QByteArray stream = ReadAll(Path(QStringLiteral("plain.bin")));
    const QByteArray picture = ReadAll(Path(QStringLiteral("plain.bmp")));
    ASSERT_TRUE(QDir(Path(QString())).mkdir(QStringLiteral("sub")));
    using Link = std::pair<const char*, const char*>;
    const struct {
        std::vector<Link> links;
        const char* given;
        const char* file;
        bool earlier;
    } cases[] = {
        {{{"link.bmp", "real.bmp"}}, "link.bmp", "real.bmp", true},
        {{{"link.bmp", "real.bmp"}}, "link.bmp", "real.bmp", false},
        {{{"sub/link.bmp", "../real.bmp"}}, "sub/link.bmp", "real.bmp", true},
        {{{"sub/link.bmp", "../real.bmp"}}, "sub/link.bmp", "real.bmp", false},
        {{{"link.bmp", "sub/real.bmp"}}, "link.bmp", "sub/real.bmp", false},
        {{{"link.bmp", "sub/real.bmp"}, {"chain.bmp", "link.bmp"}},
         "chain.bmp",
         "sub/real.bmp",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.given) + " -> " + c.file + (c.earlier ? ", over a file" : ""));
        for (const auto& [link, pointsTo] : c.links) {
            fs::remove(At(QString::fromLatin1(link)));
            fs::create_symlink(pointsTo, At(QString::fromLatin1(link)));
        }
        // The stream, then the decoded picture, by the link.
        for (const auto& [place, expected] : {std::pair{5, stream}, std::pair{7, picture}}) {
            QFile::remove(Path(QString::fromLatin1(c.file)));
            if (c.earlier) WriteAll(Path(QString::fromLatin1(c.file)), "earlier");
            QStringList arguments =
                Compress() + QStringList{"-o", "other.bin", "--decoded", "other.bmp"};
            arguments[place] = QString::fromLatin1(c.given);
            SCOPED_TRACE(arguments.join(' ').toStdString());
            const CliRun run = Run(arguments);
            EXPECT_EQ(run.Status, 0) << run;
            for (const auto& [link, pointsTo] : c.links)
                EXPECT_EQ(fs::read_symlink(At(QString::fromLatin1(link))), pointsTo);
            EXPECT_EQ(ReadAll(Path(QString::fromLatin1(c.file))), expected);
        }
    }
}

// Two outputs of one command that name one file, however: refused before anything is written.
TEST_F(OutputsCliTest, TwoOutputsOfOneFileAreRefused) {
    Earlier({QStringLiteral("X.bmp")});
    fs::create_hard_link(At(QStringLiteral("X.bmp")), At(QStringLiteral("hard.bmp")));
    fs::create_symlink("new.bmp", At(QStringLiteral("link.bmp")));
    fs::create_symlink("X.bmp", At(QStringLiteral("toX.bmp")));
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {Compress() + QStringList{"-o", "X.bmp", "--decoded", "X.bmp"}, "\"X.bmp\" and \"X.bmp\""},
        {Compress() + QStringList{"-o", "X.bmp", "--decoded", "./X.bmp"},
         "\"X.bmp\" and \"./X.bmp\""},
        {Compress() + QStringList{"-o", "X.bmp", "--decoded", "hard.bmp"},
         "\"X.bmp\" and \"hard.bmp\""},
        {Compress() + QStringList{"-o", "toX.bmp", "--decoded", "X.bmp"},
         "\"toX.bmp\" and \"X.bmp\""},
        {Compress() + QStringList{"-o", "new.bmp", "--decoded", "link.bmp"},
         "\"new.bmp\" and \"link.bmp\""},
        {Compress() + QStringList{"-o", "new.bmp", "--decoded", "sub/../new.bmp"},
         "\"new.bmp\" and \"sub/../new.bmp\""},
        {Transform() + QStringList{"--dump", "new.bmp", "-o", "new.bmp"},
         "\"new.bmp\" and \"new.bmp\""},
        {Rd() + QStringList{"--csv", "new.svg", "--plot", "./new.svg"},
         "\"new.svg\" and \"./new.svg\""},
    };
    ASSERT_TRUE(QDir(Path(QString())).mkdir(QStringLiteral("sub")));
    const QStringList before = Files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliRun run = Run(c.arguments);
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Status, 1) << run;
        EXPECT_TRUE(IsOneErrorLine(run.Err)) << run;
        EXPECT_TRUE(run.Err.contains(QByteArray("Refused to write both ") + c.says +
                                     ": they name one file."))
            << run;
        EXPECT_EQ(Files(), before);
        ExpectEarlier({QStringLiteral("X.bmp")});
    }
    // A device takes both.
    const CliRun device = Run(Transform() + QStringList{"--dump", "/dev/null", "-o", "/dev/null"});
    EXPECT_EQ(device.Status, 0) << device;
}

// A run of the tool in the folder that the test can signal: its process, by fork and exec.
pid_t Start(const QString& folder, const QStringList& arguments) {
    QByteArrayList words{QByteArrayLiteral(WAVELET_CLI)};
    for (const QString& argument : arguments)
        words += QFile::encodeName(argument);
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray where = QFile::encodeName(folder);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(where.constData()) == 0) execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// A run ended midway by a signal, while its stream is complete but not yet in place and its
// decoded picture goes into a pipe that the test stops reading after the first byte (the
// picture is far larger than a pipe holds): it ends as the signal ends a program, and leaves
// neither a file beside the earlier one nor a changed earlier one.
TEST_F(OutputsCliTest, ARunEndedMidwayLeavesNothingBehind) {
    const QString pipe = Path(QStringLiteral("pipe.bmp"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const int signal : {SIGKILL, SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Earlier({QStringLiteral("a.bin")});
        const QStringList before = Files();
        // Open for writing too, so that neither side waits for the other to open.
        const int reader = open(QFile::encodeName(pipe).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(reader, 0) << std::strerror(errno);
        const pid_t pid = Start(Path(QString()),
                                Compress() + QStringList{"-o", "a.bin", "--decoded", "pipe.bmp"});
        ASSERT_GT(pid, 0);
        // Waits for the first byte of the picture, or for the tool to end without one.
        bool writing = false;
        int status = 0;
        bool ended = false;
        // A guard against a hung run, not a measure of speed: ten minutes.
        for (int turn = 0; turn < 6000 && !writing && !ended; ++turn) {
            pollfd ready{reader, POLLIN, 0};
            if (poll(&ready, 1, 100) == 1) {
                char byte = 0;
                writing = read(reader, &byte, 1) == 1;
            }
            ended = waitpid(pid, &status, WNOHANG) == pid;
        }
        if (!writing) kill(pid, SIGKILL);
        ASSERT_FALSE(ended) << "the tool ended with status " << status;
        ASSERT_TRUE(writing) << "the tool wrote nothing";
        ASSERT_EQ(kill(pid, signal), 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(reader);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(Files(), before);
        ExpectEarlier({QStringLiteral("a.bin")});
    }
}

// What a run that was killed left under a name beside its output is removed by the next run
// that writes into that folder; what a running process writes is left alone.
TEST_F(OutputsCliTest, WhatAKilledRunLeftIsRemovedByTheNext) {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const QString stale = QStringLiteral("a.bin.wavelet-%1-Ab3dEf").arg(gone);
    const QString running = QStringLiteral("a.bin.wavelet-%1-Ab3dEf").arg(getpid());
    // Names not of that form stay whatever they hold.
    const QStringList others{QStringLiteral("a.bin.wavelet-%1-Ab3").arg(gone),
                             QStringLiteral("a.bin.wavelet-x-Ab3dEf"),
                             QStringLiteral("a.bin.XyZ123")};
    Earlier(QStringList{stale, running} + others);
    QStringList expected = Files();
    expected.removeOne(stale);
    const CliRun run = Run(Compress() + QStringList{"-o", "a.bin"});
    ASSERT_EQ(run.Status, 0) << run;
    expected.append(QStringLiteral("a.bin"));
    expected.sort();
    QStringList files = Files();
    files.sort();
    EXPECT_EQ(files, expected);
}

} // namespace
