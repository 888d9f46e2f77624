// trace: every visit of a stream file as the codec's own trace gives it, as JSON lines or an
// aligned table, and the refusals of decompress for files it cannot take.
#include "CliRun.h"
#include "codec/PrefixDecoder.h"
#include "tests/StreamWords.h"

#include <QtEndian>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Keys of each JSON line in their order, and the column heads of the table.
const char* const kKeys[] = {"pass",
                             "band",
                             "band_name",
                             "plane",
                             "threshold",
                             "start_bit",
                             "bits",
                             "refinement_bits",
                             "flag_bits",
                             "k",
                             "run_bits",
                             "significant_before",
                             "insignificant_before",
                             "newly_significant"};

class TraceCliTest : public CliTest {
  protected:
    // The codec's trace of the whole file.
    static std::vector<VisitTrace> TraceOf(const QByteArray& file) {
        // Little-endian 32-bit words, file size / 4 of them: a trailing partial word is dropped.
        std::vector<uint32_t> words(size_t(file.size() / 4));
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = qFromLittleEndian<uint32_t>(file.constData() + 4 * i);
        cPrefixDecoder decoder;
        // A failed Open is reported with the decoder's Error, and the trace is still asked for.
        EXPECT_TRUE(decoder.Open(words.data(), static_cast<int32_t>(words.size())))
            << decoder.Error;
        // Traced to decoder.Length(), so the list covers every visit in the words given.
        return decoder.Trace(decoder.Length());
    }
};

// Streams of several settings, whole, filled and cut: the tool's lines are the codec's trace,
// key by key, and the table shows the settings above an aligned header line.
TEST_F(TraceCliTest, PrintsTheCodecsTraceAsJsonLinesAndAsATable) {
    const QString picture = kData + "rgb9x7_24bit.bmp";
    // Each case: a name, compress options, a cut in words and the heading line expected.
    const struct {
        const char* name;
        QStringList compress; // empty: the stream in the test data
        int cutWords;         // 0: the file as written
        const char* heading;
    } cases[] = {
        {"filled", {}, 0, "Picture: 9 x 7, colour (Y, U, V); Levels 5, ChromaShift 0, Partition 0"},
        {"cut", {}, 10, "Picture: 9 x 7, colour (Y, U, V); Levels 5, ChromaShift 0, Partition 0"},
        {"grey",
         {"--gray", "--bytes", "4000"},
         0,
         "Picture: 9 x 7, luma only (Y); Levels 5, ChromaShift 0, Partition 0"},
        {"layout",
         {"--bpp", "12", "--levels", "3", "--chroma-shift", "1", "--partition", "-1"},
         0,
         "Picture: 9 x 7, colour (Y, U, V); Levels 3, ChromaShift 1, Partition -1"},
        {"blockGrid",
         {"--bpp", "16", "--levels", "2", "--partition", "3"},
         0,
         "Picture: 9 x 7, colour (Y, U, V); Levels 2, ChromaShift 0, Partition 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString stream = Path(QStringLiteral("trace.bin"));
        if (c.compress.isEmpty()) {
            // The test data's stream of the same 9 x 7 picture.
            WriteAll(stream, ReadAll(kData + "rgb9x7_24bit.bin"));
        } else {
            const CliRun compressed =
                Run(QStringList{QStringLiteral("compress"), picture, QStringLiteral("-o"), stream} +
                    c.compress);
            ASSERT_EQ(compressed.Status, 0) << compressed;
        }
        QByteArray file = ReadAll(stream);
        // The cut keeps the first words and writes them back, so the tool and TraceOf read the
        // same bytes.
        if (c.cutWords > 0) {
            file = file.left(4 * c.cutWords);
            WriteAll(stream, file);
        }
        const std::vector<VisitTrace> expected = TraceOf(file);
        ASSERT_FALSE(expected.empty());

        // A cut file says so, after its visits; a whole one says nothing.
        const QByteArray note =
            c.cutWords > 0 ? QStringLiteral("wavelet-cli: The stream file \"%1\" is truncated: it "
                                            "holds %2 of its 25 words; its visits are read from "
                                            "those.\n")
                                 .arg(stream)
                                 .arg(c.cutWords)
                                 .toUtf8()
                           : QByteArray();
        const CliRun json = Run({QStringLiteral("trace"), stream, QStringLiteral("--json")});
        ASSERT_EQ(json.Status, 0) << json;
        EXPECT_EQ(json.Err, note) << json;
        const std::vector<std::string> lines = json.Lines();
        // One JSON line for each visit of the codec's trace.
        ASSERT_EQ(lines.size(), expected.size());
        int64_t bits = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto line = nlohmann::ordered_json::parse(lines[i]);
            std::vector<std::string> keys;
            for (const auto& item : line.items())
                keys.push_back(item.key());
            // Exactly kKeys, in kKeys's order.
            EXPECT_EQ(keys, std::vector<std::string>(std::begin(kKeys), std::end(kKeys)));
            const VisitTrace& visit = expected[i];
            // A negative K means none: null in JSON, "-" in the table.
            const nlohmann::ordered_json k =
                visit.K < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(visit.K);
            // Plane 0, 1 or 2 prints as "Y", "U" or "V".
            const nlohmann::ordered_json values = {
                {"pass", visit.Pass},
                {"band", visit.Band},
                {"band_name", visit.BandName},
                {"plane", std::string(1, "YUV"[visit.Plane])},
                {"threshold", visit.Threshold},
                {"start_bit", visit.StartBit},
                {"bits", visit.Bits},
                {"refinement_bits", visit.RefinementBits},
                {"flag_bits", visit.FlagBits},
                {"k", k},
                {"run_bits", visit.RunBits},
                {"significant_before", visit.SignificantBefore},
                {"insignificant_before", visit.InsignificantBefore},
                {"newly_significant", visit.NewlySignificant}};
            EXPECT_EQ(line, values) << lines[i];
            bits += visit.Bits;
        }
        // The data's stream filled its 25 words, and a cut fills its own: every bit after the
        // header is in a visit.
        if (c.compress.isEmpty()) {
            // All bits but 100 are in visits: 25 words give 800 - 100 = 700, the 10-word cut 320 -
            // 100 = 220.
            EXPECT_EQ(bits, 8 * file.size() - 100);
        }

        const CliRun table = Run({QStringLiteral("trace"), stream});
        ASSERT_EQ(table.Status, 0) << table;
        EXPECT_EQ(table.Err, note) << table;
        const std::vector<std::string> rows = table.Lines();
        // The heading and the column heads above one row per visit.
        ASSERT_EQ(rows.size(), expected.size() + 2);
        EXPECT_EQ(rows[0], c.heading);
        // rfind(..., 0) == 0 checks that the line starts with these heads.
        EXPECT_EQ(rows[1].rfind("pass  band  band_name  plane  threshold  start_bit  bits", 0), 0u)
            << rows[1];
        // Every column right-aligned, as wide as its widest cell and two spaces from the one
        // before: the table laid out from the codec's trace.
        std::vector<std::vector<std::string>> cells = {{std::begin(kKeys), std::end(kKeys)}};
        for (const VisitTrace& visit : expected)
            cells.push_back({std::to_string(visit.Pass), std::to_string(visit.Band), visit.BandName,
                             std::string(1, "YUV"[visit.Plane]), std::to_string(visit.Threshold),
                             std::to_string(visit.StartBit), std::to_string(visit.Bits),
                             std::to_string(visit.RefinementBits), std::to_string(visit.FlagBits),
                             visit.K < 0 ? "-" : std::to_string(visit.K),
                             std::to_string(visit.RunBits), std::to_string(visit.SignificantBefore),
                             std::to_string(visit.InsignificantBefore),
                             std::to_string(visit.NewlySignificant)});
        std::vector<size_t> widths(cells[0].size(), 0);
        for (const std::vector<std::string>& row : cells)
            for (size_t k = 0; k < row.size(); ++k)
                widths[k] = std::max(widths[k], row[k].size());
        for (size_t i = 0; i < cells.size(); ++i) {
            std::string laid;
            for (size_t k = 0; k < widths.size(); ++k)
                laid += std::string(widths[k] - cells[i][k].size() + (k == 0 ? 0 : 2), ' ') +
                        cells[i][k];
            EXPECT_EQ(rows[i + 1], laid);
        }
    }
}

// A file that decompress refuses, trace refuses with the same line; a header alone that claims
// the largest picture is traced from its counts.
TEST_F(TraceCliTest, RefusesWhatDecompressRefusesInTheSameWords) {
    // A folder named like a stream file.
    QDir(Path(QString())).mkdir(QStringLiteral("folder.bin"));
    // Each case: a file name, bytes to write (null for none) and options; short.bin holds two
    // words, and capped.bin's header claims 8 x 8 = 64 pixels, one over --max-pixels 63.
    const struct {
        const char* name;
        QByteArray file; // none: the name is a folder or missing
        QStringList options;
    } cases[] = {
        {"missing.bin", {}, {}},
        {"folder.bin", {}, {}},
        {"short.bin", Words({4, 9}), {}},
        {"partition.bin", Header(9, 7, 1, 5, 100), {}},
        {"huge.bin", Header(65535, 65535, 1, 5, 0), {}},
        {"capped.bin", Header(8, 8, 1, 2, 0), {"--max-pixels", "63"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // Null bytes write nothing, so missing.bin stays absent and folder.bin stays a folder.
        if (!c.file.isNull()) WriteAll(Path(name), c.file);
        const CliRun trace = Run(QStringList{QStringLiteral("trace"), name} + c.options);
        const CliRun decompress = Run(QStringList{QStringLiteral("decompress"), name,
                                                  QStringLiteral("-o"), QStringLiteral("x.bmp")} +
                                      c.options);
        EXPECT_EQ(trace.Status, 1) << trace;
        EXPECT_TRUE(trace.Out.isEmpty()) << trace;
        EXPECT_TRUE(IsOneErrorLine(trace.Err)) << trace;
        // Both commands print the very same error line.
        EXPECT_EQ(trace.Err, decompress.Err);
    }

    // 16384 x 16384 = 268435456 pixels, exactly the cap given: a picture at the cap is traced,
    // while 64 pixels against 63 is refused.
    WriteAll(Path(QStringLiteral("largest.bin")), Header(16384, 16384, 1, 5, 0));
    const CliRun largest =
        Run({QStringLiteral("trace"), QStringLiteral("largest.bin"), QStringLiteral("--json"),
             QStringLiteral("--max-pixels"), QStringLiteral("268435456")});
    ASSERT_EQ(largest.Status, 0) << largest;
    int64_t bits = 0;
    for (const std::string& line : largest.Lines())
        bits += nlohmann::json::parse(line)["bits"].get<int64_t>();
    // The header file holds four words, 128 bits; its visits sum to 128 - 100 = 28.
    EXPECT_EQ(bits, 4 * 32 - 100);
}

} // namespace
