// bd: the deltas between the coders of an rd table, read by its header's column names so that
// columns added later change nothing.
#include "cli/BdCommand.h"

#include "shell/Files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::string ReadTable(const std::string& path) {
    std::string why;
    const int descriptor = OpenInputFile(path, why);
    std::string text;
    if (descriptor >= 0) {
        char buffer[65536];
        ssize_t got = 0;
        while ((got = read(descriptor, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(got));
        if (got < 0) why = std::strerror(errno);
        close(descriptor);
    }
    if (!why.empty())
        throw std::runtime_error("Cannot read the table \"" + ShownName(path) + "\": " + why + ".");
    return text;
}

// A line of the table, or more when a quoted field holds line breaks.
struct CsvRecord {
    // The line it starts on, from 1.
    int64_t Line = 0;
    std::vector<std::string> Fields;
};

// The records of CSV text: fields split at commas and records at line breaks ("\n" or "\r\n");
// a field in double quotes holds commas, line breaks and quotes (doubled) as they are. Empty
// lines hold no record.
std::vector<CsvRecord> ParseCsv(const std::string& text, const std::string& name) {
    std::vector<CsvRecord> records;
    const size_t size = text.size();
    const auto lineBreak = [&](size_t i) {
        return text[i] == '\n' || (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n');
    };
    const auto pastBreak = [&](size_t i) { return i + (text[i] == '\r' ? 2 : 1); };
    int64_t line = 1;
    size_t i = 0;
    while (i < size) {
        if (lineBreak(i)) {
            i = pastBreak(i);
            ++line;
            continue;
        }
        CsvRecord record{line, {}};
        for (;;) {
            std::string field;
            if (text[i] == '"') {
                const int64_t opened = line;
                for (++i;; ++i) {
                    if (i == size)
                        throw std::runtime_error("The quoted field that starts on line " +
                                                 std::to_string(opened) + " of \"" + name +
                                                 "\" never ends.");
                    if (text[i] == '"' && (i + 1 == size || text[i + 1] != '"')) break;
                    if (text[i] == '"') ++i;
                    if (text[i] == '\n') ++line;
                    field += text[i];
                }
                ++i;
            } else {
                for (; i < size && text[i] != ',' && !lineBreak(i); ++i)
                    field += text[i];
            }
            record.Fields.push_back(std::move(field));
            if (i < size && text[i] == ',') {
                ++i;
                continue;
            }
            if (i == size) break;
            if (!lineBreak(i))
                throw std::runtime_error("A quoted field on line " + std::to_string(line) +
                                         " of \"" + name + "\" is followed by more than a comma.");
            i = pastBreak(i);
            ++line;
            break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

// Names in the order they first appear, each with its place.
class NameList {
  public:
    size_t Add(const std::string& name) {
        const auto [at, added] = Places.emplace(name, List.size());
        if (added) List.push_back(name);
        return at->second;
    }
    std::optional<size_t> Find(const std::string& name) const {
        const auto at = Places.find(name);
        return at == Places.end() ? std::nullopt : std::optional<size_t>(at->second);
    }
    const std::vector<std::string>& Names() const { return List; }

  private:
    std::vector<std::string> List;
    std::unordered_map<std::string, size_t> Places;
};

struct Curves {
    NameList Pictures;
    NameList Coders;
    // By picture and coder.
    std::map<std::pair<size_t, size_t>, std::vector<BdPoint>> Points;
};

Curves ReadCurves(const std::string& text, const std::string& name, const std::string& measure) {
    const std::vector<CsvRecord> records = ParseCsv(text, name);
    if (records.empty()) throw std::runtime_error("The table \"" + name + "\" is empty.");
    const std::vector<std::string>& header = records[0].Fields;
    const auto column = [&](const std::string& wanted) {
        for (size_t c = 0; c < header.size(); ++c)
            if (header[c] == wanted) return c;
        throw std::runtime_error("The table \"" + name + "\" has no column \"" + wanted +
                                 "\" in its header line.");
    };
    const size_t picture = column("picture");
    const size_t coder = column("coder");
    const size_t bpp = column("bpp");
    const size_t quality = column(measure);

    Curves curves;
    for (size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        const std::string where =
            " on line " + std::to_string(record.Line) + " of \"" + name + "\"";
        if (record.Fields.size() != header.size())
            throw std::runtime_error("Line " + std::to_string(record.Line) + " of \"" + name +
                                     "\" has " + std::to_string(record.Fields.size()) +
                                     " fields, where its header line has " +
                                     std::to_string(header.size()) + ".");
        const auto number = [&](size_t c) {
            const std::string& field = record.Fields[c];
            double value = 0.0;
            const auto [end, error] =
                std::from_chars(field.data(), field.data() + field.size(), value);
            if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
                throw std::runtime_error("The " + header[c] + " \"" + ShownName(field) + "\"" +
                                         where + " is not a finite number.");
            return value;
        };
        const BdPoint point{number(bpp), number(quality)};
        if (!(point.Bpp > 0.0))
            throw std::runtime_error("The bpp \"" + ShownName(record.Fields[bpp]) + "\"" + where +
                                     " is not a positive number.");
        const size_t p = curves.Pictures.Add(record.Fields[picture]);
        const size_t c = curves.Coders.Add(record.Fields[coder]);
        curves.Points[{p, c}].push_back(point);
    }
    return curves;
}

// One delta of the output; a coder's mean over the pictures has no picture and no spans.
struct BdLine {
    std::optional<size_t> Picture;
    size_t Coder = 0;
    BdDelta Delta;
    // The pictures a mean is over.
    size_t Count = 1;
};

std::string Fixed(double value, int decimals) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

// Characters, not bytes: the table lines up UTF-8 names.
size_t Width(const std::string& text) {
    size_t width = 0;
    for (const char c : text)
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return width;
}

std::string TextTable(const std::vector<BdLine>& lines, const Curves& curves,
                      const BdCommandOptions& options) {
    const std::string& measure = options.Measure;
    std::vector<std::vector<std::string>> cells = {{"picture", "coder", "BD-rate [%]",
                                                    "BD-PSNR [dB]", measure + " from",
                                                    measure + " to", "bpp from", "bpp to"}};
    for (const BdLine& line : lines) {
        const BdDelta& d = line.Delta;
        const std::string coder = ShownName(curves.Coders.Names()[line.Coder]);
        if (line.Picture)
            cells.push_back({ShownName(curves.Pictures.Names()[*line.Picture]), coder,
                             Fixed(d.Rate, 3), Fixed(d.Quality, 4), Fixed(d.Low, 4),
                             Fixed(d.High, 4), Fixed(d.BppLow, 6), Fixed(d.BppHigh, 6)});
        else
            cells.push_back({"mean of " + std::to_string(line.Count) +
                                 (line.Count == 1 ? " picture" : " pictures"),
                             coder, Fixed(d.Rate, 3), Fixed(d.Quality, 4), "", "", "", ""});
    }
    std::vector<size_t> widths(cells[0].size(), 0);
    for (const auto& row : cells)
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], Width(row[c]));
    std::string text = "BD-rate and BD-PSNR against " + ShownName(options.Anchor) + ", by " +
                       BdMethodName(options.Method) + " on " + measure + ":\n";
    for (const auto& row : cells) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            const std::string pad(widths[c] - Width(row[c]), ' ');
            // Names to the left, numbers to the right.
            line += (c == 0 ? "" : "  ") + (c < 2 ? row[c] + pad : pad + row[c]);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + '\n';
    }
    return text;
}

// One object on one line; bytes of a name that are not UTF-8 become U+FFFD.
std::string JsonLines(const std::vector<BdLine>& lines, const Curves& curves,
                      const BdCommandOptions& options) {
    std::string text;
    for (const BdLine& line : lines) {
        const BdDelta& d = line.Delta;
        nlohmann::ordered_json json;
        if (line.Picture)
            json["picture"] = curves.Pictures.Names()[*line.Picture];
        else
            json["picture"] = nullptr;
        json["anchor"] = options.Anchor;
        json["coder"] = curves.Coders.Names()[line.Coder];
        json["method"] = BdMethodName(options.Method);
        json["measure"] = options.Measure;
        json["bd_rate"] = d.Rate;
        json["bd_measure"] = d.Quality;
        for (const auto& [key, value] :
             {std::pair{"low", d.Low}, std::pair{"high", d.High}, std::pair{"bpp_low", d.BppLow},
              std::pair{"bpp_high", d.BppHigh}})
            if (line.Picture)
                json[key] = value;
            else
                json[key] = nullptr;
        text += json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    }
    return text;
}

} // namespace

void RunBd(const BdCommandOptions& options, std::ostream& out) {
    const std::string name = ShownName(options.Table);
    const Curves curves = ReadCurves(ReadTable(options.Table), name, options.Measure);
    const std::optional<size_t> anchor = curves.Coders.Find(options.Anchor);

    std::vector<BdLine> lines;
    std::vector<BdLine> means;
    for (size_t c = 0; c < curves.Coders.Names().size(); ++c)
        if (c != anchor) means.push_back({std::nullopt, c, {}, 0});
    for (size_t p = 0; p < curves.Pictures.Names().size(); ++p) {
        const std::string picture = ShownName(curves.Pictures.Names()[p]);
        const auto anchorPoints = anchor ? curves.Points.find({p, *anchor}) : curves.Points.end();
        if (anchorPoints == curves.Points.end())
            throw std::runtime_error("The anchor \"" + ShownName(options.Anchor) +
                                     "\" has no points for the picture \"" + picture + "\" in \"" +
                                     name + "\".");
        for (BdLine& mean : means) {
            const auto tested = curves.Points.find({p, mean.Coder});
            if (tested == curves.Points.end()) continue;
            BdLine line{p, mean.Coder,
                        MeasureBdDelta(anchorPoints->second, tested->second, options.Method)};
            if (!line.Delta.Error.empty())
                throw std::runtime_error(
                    "Cannot compare \"" + ShownName(curves.Coders.Names()[mean.Coder]) +
                    "\" with \"" + ShownName(options.Anchor) + "\" for the picture \"" + picture +
                    "\": " + line.Delta.Error);
            mean.Delta.Rate += line.Delta.Rate;
            mean.Delta.Quality += line.Delta.Quality;
            ++mean.Count;
            lines.push_back(line);
        }
    }
    if (lines.empty())
        throw std::runtime_error("The table \"" + name + "\" holds no coder but the anchor \"" +
                                 ShownName(options.Anchor) + "\" to compare with it.");
    for (BdLine& mean : means) {
        mean.Delta.Rate /= double(mean.Count);
        mean.Delta.Quality /= double(mean.Count);
        lines.push_back(mean);
    }
    out << (options.Json ? JsonLines(lines, curves, options) : TextTable(lines, curves, options));
}
