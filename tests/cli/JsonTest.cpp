// compress --json: one JSON object, read back here with the JSON library.
#include "CliRun.h"
#include "shell/Commands.h"
#include "shell/Text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

namespace {

using Json = nlohmann::ordered_json;

const QStringList kCompress{QStringLiteral("compress"), kDefaultPicture, QStringLiteral("--bytes"),
                            QStringLiteral("2000"), QStringLiteral("--json")};

// A file name as a shell word: printf's %b octal escape (\0ddd) for every byte, since a name that
// is not UTF-8 cannot travel as a QString.
QString ShellWord(const std::string& bytes) {
    QString escaped;
    for (const char c : bytes)
        escaped += QString::asprintf("\\0%03o", unsigned(static_cast<unsigned char>(c)));
    return QStringLiteral("\"$(printf '%b' '") + escaped + QStringLiteral("')\"");
}

} // namespace

class JsonTest : public CliTest {
  protected:
    // compress --json with the stream written to a file of that name, started by the shell.
    CliRun CompressTo(const std::string& name) const {
        QString command = QStringLiteral("exec \"$0\"");
        for (const QString& argument : kCompress)
            command += QStringLiteral(" '") + argument + QStringLiteral("'");
        command += QStringLiteral(" -o ") + ShellWord(name);
        QProcess process;
        process.setWorkingDirectory(Path(QStringLiteral(".")));
        process.start(QStringLiteral("sh"),
                      {QStringLiteral("-c"), command, QStringLiteral(WAVELET_CLI)});
        CliRun run;
        run.Crashed =
            !process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit;
        run.Status = process.exitCode();
        run.Out = process.readAllStandardOutput();
        run.Err = process.readAllStandardError();
        return run;
    }
};

TEST_F(JsonTest, KeysKeepTheirOrderAndNumbersReadBackExactly) {
    CompressTarget target;
    target.ByBytes = true;
    target.Bytes = 2000;
    const RgbPicture a = RgbPictureOf(LoadPicture(kDefaultPicture));
    const Ratios ratios = ComputeRatios(target, int64_t(a.Width) * a.Height);
    const CompressOutcome outcome = CompressPicture(a, target, Path("desktop.bin").toStdString());

    const CliRun run = Run(kCompress);
    ASSERT_EQ(run.Status, 0) << run;
    const Json json = Json::parse(run.Out.toStdString());
    std::vector<std::string> keys;
    for (const auto& member : json.items())
        keys.push_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "label",        "ratio_rgb", "ratio_yuv", "compress_ms", "decompress_ms",
                        "rmse",         "psnr",      "caption",   "mse_yuv",     "psnr_yuv",
                        "mse_rgb",      "psnr_rgb",  "mse_y",     "psnr_y",      "ssim_rgb",
                        "ssim_y",       "ms_ssim_y", "stream",    "decoded",     "levels",
                        "chroma_shift", "partition"}));
    EXPECT_EQ(json["label"], ratios.Label);
    // The ratios as the text lines print them, to the last bit of the double that text reads as.
    EXPECT_EQ(json["ratio_rgb"].get<double>(), ParseDecimal(FormatGeneral(ratios.Rgb, '.'), '.'));
    EXPECT_EQ(json["ratio_yuv"].get<double>(), ParseDecimal(FormatGeneral(ratios.Yuv, '.'), '.'));
    const Measure& m = outcome.Measured;
    EXPECT_EQ(json["rmse"].get<double>(), std::sqrt(m.MseYuv));
    EXPECT_EQ(json["psnr"].get<double>(), PsnrFromMse(m.MseYuv));
    EXPECT_EQ(json["psnr_rgb"].get<double>(), m.PsnrRgb);
    EXPECT_EQ(json["ssim_y"].get<double>(), m.SsimY.value());
    EXPECT_EQ(json["ms_ssim_y"].get<double>(), m.MsSsimY.value());
    EXPECT_TRUE(json["compress_ms"].is_number());
    EXPECT_EQ(json["caption"], outcome.Caption);
    EXPECT_EQ(json["stream"], "Slika.bin");
    EXPECT_TRUE(json["decoded"].is_null());
    EXPECT_EQ(json["levels"], 5);
    EXPECT_EQ(json["chroma_shift"], 0);
    EXPECT_EQ(json["partition"], 0);
}

TEST_F(JsonTest, FileNamesAreEscapedAndKeptValid) {
    const struct {
        std::string name;
        // What the "stream" member reads back as.
        std::string readBack;
    } cases[] = {
        {"a\"b\\c.bin", "a\"b\\c.bin"},
        {"tab\tline\nend.bin", "tab\tline\nend.bin"},
        {"bell\a\x01\x1f\x7f.bin", "bell\a\x01\x1f\x7f.bin"},
        {"\xc5\xa1\xe2\x82\xac\xf0\x9f\x98\x80.bin", "\xc5\xa1\xe2\x82\xac\xf0\x9f\x98\x80.bin"},
        // Bytes that are not UTF-8 become U+FFFD: a lone continuation byte, an overlong form,
        // a surrogate.
        {"a\x80z.bin", "a\xef\xbf\xbdz.bin"},
        {"\xc0\xaf.bin", "\xef\xbf\xbd\xef\xbf\xbd.bin"},
        {"\xed\xa0\x80.bin", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.bin"},
    };
    for (const auto& c : cases) {
        const CliRun run = CompressTo(c.name);
        ASSERT_EQ(run.Status, 0) << run;
        const std::string out = run.Out.toStdString();
        ASSERT_TRUE(Json::accept(out)) << out;
        EXPECT_EQ(Json::parse(out)["stream"], c.readBack);
        // By its bytes: Qt cannot name a file whose name is not UTF-8, nor remove it.
        EXPECT_TRUE(
            std::filesystem::remove(std::filesystem::path(Path(".").toStdString()) / c.name));
    }
}
