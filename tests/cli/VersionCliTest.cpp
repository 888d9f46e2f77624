// --version: the program's version first, then the libraries it runs with.
#include "CliRun.h"
#include "shell/Version.h"

#include <QtGlobal>

TEST_F(CliTest, VersionNamesTheProgramAndItsLibraries) {
    const CliRun run = Run({QStringLiteral("--version")});
    ASSERT_EQ(run.Status, 0) << run;
    EXPECT_TRUE(run.Err.isEmpty()) << run;
    const std::vector<std::string> lines = run.Lines();
    ASSERT_EQ(lines.size(), 2u) << run;
    EXPECT_EQ(lines[0], std::string("wavelet-cli ") + kWaveletVersion);
    EXPECT_EQ(lines[1].rfind(std::string("Qt ") + qVersion() + ", CLI11 ", 0), 0u) << lines[1];
}
