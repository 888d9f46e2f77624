// Runs of the real wavelet-cli in a temporary working folder, and what the tests compare its
// files with: the shared command steps called in this process.
#pragma once

#include "shell/Picture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

const QString kData = QStringLiteral(WAVELET_TEST_DATA "/");
const QString kDefaultPicture = QStringLiteral(WAVELET_ASSETS "/zelp.bmp");

// What one run of the tool left behind.
struct CliRun {
    bool Crashed = false;
    int Status = -1;
    QByteArray Out;
    QByteArray Err;

    // Standard output split into lines (a final newline ends the last one).
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const QByteArray& line : Out.split('\n'))
            lines.push_back(line.toStdString());
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
};

inline std::ostream& operator<<(std::ostream& os, const CliRun& run) {
    return os << "status " << run.Status << (run.Crashed ? " (crashed)" : "") << "\nstdout:\n"
              << run.Out.toStdString() << "stderr:\n"
              << run.Err.toStdString();
}

// An error as the tool reports it: one line on standard error, starting with its name.
inline bool IsOneErrorLine(const QByteArray& err) {
    return err.startsWith("wavelet-cli: ") && err.endsWith('\n') && err.count('\n') == 1;
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A picture file's pixels, 24 bits per pixel; a null picture when it cannot be read.
inline QImage PixelsOf(const QString& path) {
    QImage picture(path);
    return picture.isNull() ? picture : picture.convertToFormat(QImage::Format_RGB888);
}

// A test with its own working folder for the tool.
class CliTest : public testing::Test {
  protected:
    // QDir cannot name what is not UTF-8: the folder is removed by its bytes.
    ~CliTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(folder_.path()).toStdString(), ignored);
    }

    QString Path(const QString& name) const { return folder_.filePath(name); }

    // The folder's names: a file left behind shows up here.
    QStringList Files() const {
        return QDir(Path(QString()))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // A run of the tool in the folder; `setUp` may prepare the process first.
    CliRun Run(const QStringList& arguments,
               const std::function<void(QProcess&)>& setUp = nullptr) const {
        return RunProgram(QStringLiteral(WAVELET_CLI), arguments, setUp);
    }

    // A run of that copy of the tool in the folder.
    CliRun RunProgram(const QString& program, const QStringList& arguments,
                      const std::function<void(QProcess&)>& setUp = nullptr) const {
        QProcess process;
        process.setWorkingDirectory(folder_.path());
        if (setUp) setUp(process);
        process.start(program, arguments);
        CliRun run;
        // A guard against a hung run, not a measure of speed.
        if (!process.waitForFinished(600000)) {
            process.kill();
            process.waitForFinished();
            run.Crashed = true;
        }
        run.Crashed = run.Crashed || process.exitStatus() != QProcess::NormalExit;
        run.Status = process.exitCode();
        run.Out = process.readAllStandardOutput();
        run.Err = process.readAllStandardError();
        return run;
    }

    // A run whose arguments are bytes, as a shell passes them: a name need not be UTF-8, which
    // the text arguments of QProcess always are. The child execs the tool with these instead.
    CliRun RunBytes(const QByteArrayList& arguments) const {
        QByteArrayList words{QByteArrayLiteral(WAVELET_CLI)};
        words += arguments;
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        return Run({}, [&argv](QProcess& process) {
            process.setChildProcessModifier([&argv] {
                execv(argv[0], argv.data());
                _exit(127);
            });
        });
    }

    // A run in which no file may grow beyond `bytes`, as on a full disk: a write beyond fails
    // with EFBIG instead of ending the tool by a signal.
    CliRun RunOnFullDisk(const QStringList& arguments, rlim_t bytes) const {
        return Run(arguments, [bytes](QProcess& process) {
            process.setChildProcessModifier([bytes] {
                const rlimit limit{bytes, bytes};
                setrlimit(RLIMIT_FSIZE, &limit);
                std::signal(SIGXFSZ, SIG_IGN);
            });
        });
    }

    // A run as an ordinary user, to meet what root would not (a file it may not read or
    // write): as the user itself when that is not root, else as nobody, with the folder open
    // to every user. The build folder may lie where nobody may enter (a clone in a private
    // folder), so nobody runs a copy of the tool in a folder of its own. `skip` says why
    // there was no run: root's privileges cannot be dropped, or nobody reaches no folder.
    CliRun RunAsOrdinaryUser(const QStringList& arguments, std::string& skip) const {
        skip.clear();
        if (geteuid() != 0) return Run(arguments);
        const QString folder = Path(QString());
        if (!QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther |
                                               QFile::WriteOther | QFile::ExeOther)) {
            skip = "the test's folder cannot be opened to other users";
            return {};
        }
        QTemporaryDir copies;
        const QString tool = copies.filePath(QStringLiteral("wavelet-cli"));
        const QFileDevice::Permissions everyone =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        if (!copies.isValid() || !QFile::copy(QStringLiteral(WAVELET_CLI), tool) ||
            !QFile::setPermissions(copies.path(), everyone) ||
            !QFile::setPermissions(tool, everyone)) {
            skip = "no copy of the tool could be made in " + QDir::tempPath().toStdString();
            return {};
        }
        constexpr int kCannotDrop = 126;
        constexpr int kUnreachable = 125;
        const QByteArray program = QFile::encodeName(tool);
        CliRun run = RunProgram(tool, arguments, [&program](QProcess& process) {
            process.setChildProcessModifier([&program] {
                if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(kCannotDrop);
                if (access(program.constData(), X_OK) != 0 || access(".", W_OK | X_OK) != 0)
                    _exit(kUnreachable);
            });
        });
        if (run.Status == kCannotDrop && !run.Crashed)
            skip = "root's privileges cannot be dropped here";
        if (run.Status == kUnreachable && !run.Crashed)
            skip = "nobody cannot reach " + QDir::tempPath().toStdString() +
                   ", where the "
                   "tool's copy and the test's folder are";
        return run;
    }

    // The folder's file of that name, as bytes.
    std::string At(const QByteArray& name) const {
        return (QFile::encodeName(folder_.path()) + '/' + name).toStdString();
    }

  private:
    QTemporaryDir folder_;
};
