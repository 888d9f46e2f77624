// The passes of a stream as the desktop program shows them.
#include "shell/Passes.h"

#include <algorithm>
#include <map>

// Turns a stream's visit trace into a CSV table and into the ascending word counts a progressive
// slider can stop at, and maps a stream prefix with band entropy. StepFrom relies on StepStops'
// output being sorted and free of duplicates.
std::string TraceCsv(const std::vector<VisitTrace>& trace) {
    static const char* const planes[] = {"Y", "U", "V"};
    std::string text = "pass,band,band_name,plane,threshold,start_bit,bits,refinement_bits,"
                       "flag_bits,k,run_bits,significant_before,insignificant_before,"
                       "newly_significant\n";
    for (const VisitTrace& visit : trace) {
        const auto cell = [&text](int64_t value) { text += std::to_string(value) + ','; };
        cell(visit.Pass);
        cell(visit.Band);
        // Band names are "LL5" or "block 12": nothing a CSV reader would split or quote.
        text += visit.BandName + ',' + planes[visit.Plane] + ',';
        cell(visit.Threshold);
        cell(visit.StartBit);
        cell(visit.Bits);
        cell(visit.RefinementBits);
        cell(visit.FlagBits);
        // A negative K writes nothing, so the row has two commas in a row.
        text += (visit.K < 0 ? std::string() : std::to_string(visit.K)) + ',';
        cell(visit.RunBits);
        cell(visit.SignificantBefore);
        cell(visit.InsignificantBefore);
        // The last column ends the row with a newline instead of a comma.
        text += std::to_string(visit.NewlySignificant) + '\n';
    }
    return text;
}

std::vector<int32_t> StepStops(const std::vector<VisitTrace>& trace, StepUnit unit) {
    std::vector<int32_t> stops;
    // The last visit of each threshold, by threshold.
    std::map<int32_t, int32_t> planeEnds;
    for (size_t i = 0; i < trace.size(); ++i) {
        const VisitTrace& visit = trace[i];
        switch (unit) {
        case StepUnit::Visit:
            stops.push_back(visit.WholeWords);
            break;
        case StepUnit::Pass:
            // A pass ends where the next visit's pass differs or the trace ends. For passes 0,0,1
            // this gives stops at the second and third visits.
            if (i + 1 == trace.size() || trace[i + 1].Pass != visit.Pass)
                stops.push_back(visit.WholeWords);
            break;
        case StepUnit::BitPlane:
            // Later visits overwrite earlier ones, so each threshold keeps the WholeWords of its
            // last visit in trace order.
            planeEnds[visit.Threshold] = visit.WholeWords;
            break;
        }
    }
    for (const auto& [threshold, words] : planeEnds)
        stops.push_back(words);
    std::sort(stops.begin(), stops.end());
    // Visits that end on the same word count collapse into one stop.
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    return stops;
}

int32_t StepFrom(const std::vector<int32_t>& stops, int32_t words, bool forward) {
    if (forward) {
        // This is the first stop strictly above `words`. With stops {3,7,12}, 7 gives 12, and 12
        // stays at 12.
        const auto next = std::upper_bound(stops.begin(), stops.end(), words);
        return next == stops.end() ? words : *next;
    }
    // The stop just before the first one at or above `words` is the last one strictly below it.
    // With {3,7,12}, 7 gives 3, and 3 stays at 3.
    const auto at = std::lower_bound(stops.begin(), stops.end(), words);
    return at == stops.begin() ? words : *(at - 1);
}

EntropyMap PrefixEntropy(const std::vector<uint32_t>& stream, int32_t words) {
    EntropyMap result;
    cPrefixDecoder decoder;
    if (!decoder.Open(stream.data(), static_cast<int32_t>(stream.size()))) {
        result.Error = decoder.Error;
        return result;
    }
    result.Map = decoder.Map(words);
    // The map is kept even when adding the entropy fails.
    if (!decoder.AddEntropy(result.Map)) result.Error = decoder.Error;
    return result;
}
