// bd: the deltas between the coders of an rd table, read by its header's column names so that
// columns added later change nothing.
#include "cli/BdCommand.h"

#include "shell/Files.h"
#include "shell/Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The largest table read: about 600,000 rows as rd writes them, thousands of pictures swept.
constexpr int64_t kMaxTableBytes = int64_t(64) << 20;
// Where every measure of a picture lies: a quality in dB within kMaxQuality in magnitude, a
// rate in bits per pixel from kMinBpp (less than a bit over the largest picture any coder
// takes) to kMaxBpp.
constexpr double kMaxQuality = 1e6;
constexpr double kMinBpp = 1e-12;
constexpr double kMaxBpp = 1e6;

std::string ReadTable(const std::string& path) {
    const auto tooLarge = [&] {
        return std::runtime_error("The table \"" + ShownName(path) +
                                  "\" is larger than 64 MiB, the most bd reads.");
    };
    std::string why;
    const int descriptor = OpenInputFile(path, why);
    std::string text;
    if (descriptor >= 0) {
        struct stat status {};
        if (fstat(descriptor, &status) == 0 && status.st_size > kMaxTableBytes) {
            close(descriptor);
            throw tooLarge();
        }
        text.reserve(size_t(std::max<off_t>(status.st_size, 0)) + 1);
        // A file that grows while it is read is read to one byte past the limit.
        char buffer[65536];
        for (int64_t room = kMaxTableBytes + 1; room > 0;
             room = kMaxTableBytes + 1 - int64_t(text.size())) {
            const ssize_t got =
                read(descriptor, buffer, size_t(std::min<int64_t>(sizeof buffer, room)));
            if (got < 0) why = std::strerror(errno);
            if (got <= 0) break;
            text.append(buffer, size_t(got));
        }
        close(descriptor);
    }
    if (!why.empty())
        throw std::runtime_error("Cannot read the table \"" + ShownName(path) + "\": " + why + ".");
    if (int64_t(text.size()) > kMaxTableBytes) throw tooLarge();
    return text;
}

// The fields of CSV text in turn, then the end of each record: fields split at commas and
// records at line breaks ("\n" or "\r\n"); a field in double quotes holds commas, line breaks
// and quotes (doubled) as they are. Empty lines hold no record. A byte-order mark before the
// first record is no part of it. Only the field at hand is held, however many a record has.
void ParseCsv(std::string_view text, const std::string& name,
              const std::function<void(size_t column, std::string&& field)>& take,
              const std::function<void(int64_t startLine, size_t fields)>& end) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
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
        const int64_t startLine = line;
        size_t fields = 0;
        for (;;) {
            std::string field;
            if (text[i] == '"') {
                // The field ends at the first quote that is not doubled; it is built at its size.
                size_t close = ++i;
                size_t doubled = 0;
                for (;; ++close) {
                    close = text.find('"', close);
                    if (close == std::string_view::npos)
                        throw std::runtime_error("The quoted field that starts on line " +
                                                 std::to_string(line) + " of \"" + name +
                                                 "\" never ends.");
                    if (close + 1 == size || text[close + 1] != '"') break;
                    ++doubled;
                    ++close;
                }
                field.reserve(close - i - doubled);
                for (; i < close; ++i) {
                    if (text[i] == '"') ++i;
                    if (text[i] == '\n') ++line;
                    field += text[i];
                }
                ++i;
            } else {
                const size_t start = i;
                while (i < size && text[i] != ',' && !lineBreak(i))
                    ++i;
                field.assign(text.substr(start, i - start));
            }
            take(fields++, std::move(field));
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
        end(startLine, fields);
    }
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
    // The columns read, found by name in the header line, and their fields on the line at hand.
    const std::string wanted[] = {"picture", "coder", "bpp", measure};
    std::optional<size_t> places[std::size(wanted)];
    std::string cells[std::size(wanted)];
    std::optional<size_t> headerFields;
    Curves curves;
    const auto takeHeader = [&](size_t column, std::string&& field) {
        for (size_t k = 0; k < std::size(wanted); ++k)
            if (field == wanted[k]) {
                // Which of two columns of one name holds the figures is anyone's guess.
                if (places[k])
                    throw std::runtime_error("The table \"" + name + "\" has the column \"" +
                                             wanted[k] + "\" twice in its header line.");
                places[k] = column;
            }
    };
    const auto endHeader = [&](size_t fields) {
        for (size_t k = 0; k < std::size(wanted); ++k)
            if (!places[k])
                throw std::runtime_error("The table \"" + name + "\" has no column \"" + wanted[k] +
                                         "\" in its header line.");
        headerFields = fields;
    };
    const auto endRow = [&](int64_t line, size_t fields) {
        if (fields != *headerFields)
            throw std::runtime_error("Line " + std::to_string(line) + " of \"" + name + "\" has " +
                                     std::to_string(fields) +
                                     " fields, where its header line has " +
                                     std::to_string(*headerFields) + ".");
        const std::string where = " on line " + std::to_string(line) + " of \"" + name + "\"";
        const std::string& bpp = cells[2];
        const std::string& quality = cells[3];
        const auto number = [&](const std::string& column, const std::string& field) {
            double value = 0.0;
            const auto [end, error] =
                std::from_chars(field.data(), field.data() + field.size(), value);
            if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
                throw std::runtime_error("The " + column + " \"" + ShownName(field) + "\"" + where +
                                         " is not a finite number.");
            return value;
        };
        const BdPoint point{number("bpp", bpp), number(measure, quality)};
        if (!(point.Bpp > 0.0))
            throw std::runtime_error("The bpp \"" + ShownName(bpp) + "\"" + where +
                                     " is not a positive number.");
        if (point.Bpp < kMinBpp || point.Bpp > kMaxBpp)
            throw std::runtime_error("The bpp \"" + ShownName(bpp) + "\"" + where +
                                     " is outside 1e-12 to 1000000 bits per pixel: no picture's "
                                     "rate is.");
        if (std::fabs(point.Quality) > kMaxQuality)
            throw std::runtime_error("The " + measure + " \"" + ShownName(quality) + "\"" + where +
                                     " is outside -1000000 to 1000000 dB: no picture's quality "
                                     "is.");
        const size_t p = curves.Pictures.Add(cells[0]);
        const size_t c = curves.Coders.Add(cells[1]);
        curves.Points[{p, c}].push_back(point);
    };
    ParseCsv(
        text, name,
        [&](size_t column, std::string&& field) {
            if (!headerFields) return takeHeader(column, std::move(field));
            for (size_t k = 0; k < std::size(wanted); ++k)
                if (column == *places[k]) cells[k] = std::move(field);
        },
        [&](int64_t line, size_t fields) {
            if (!headerFields) return endHeader(fields);
            endRow(line, fields);
        });
    if (!headerFields) throw std::runtime_error("The table \"" + name + "\" is empty.");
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
            ++mean.Count;
            lines.push_back(line);
        }
    }
    if (lines.empty())
        throw std::runtime_error("The table \"" + name + "\" holds no coder but the anchor \"" +
                                 ShownName(options.Anchor) + "\" to compare with it.");
    // Each delta is divided before it is added: a sum of finite deltas could overflow.
    std::vector<BdLine*> meanOf(curves.Coders.Names().size(), nullptr);
    for (BdLine& mean : means)
        meanOf[mean.Coder] = &mean;
    for (const BdLine& line : lines) {
        BdLine& mean = *meanOf[line.Coder];
        mean.Delta.Rate += line.Delta.Rate / double(mean.Count);
        mean.Delta.Quality += line.Delta.Quality / double(mean.Count);
    }
    lines.insert(lines.end(), means.begin(), means.end());
    out << (options.Json ? JsonLines(lines, curves, options) : TextTable(lines, curves, options));
}
