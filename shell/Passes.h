// The passes of a stream as the desktop program shows them: the trace as a table to export,
// the places the progressive slider steps between, and the stream map with the entropy of
// what its bands decode to.
#pragma once

#include "codec/PrefixDecoder.h"
#include "codec/StreamTrace.h"

#include <cstdint>
#include <string>
#include <vector>

// The trace as CSV, a visit a row in the stream's order, with the keys of `wavelet-cli trace
// --json` as its header; the plane as "Y", "U" or "V" and k empty when no group follows.
std::string TraceCsv(const std::vector<VisitTrace>& trace);

// What the slider steps by: a visit, a pass, or a bit plane (the visits at one threshold).
enum class StepUnit : int32_t { Visit = 0, Pass = 1, BitPlane = 2 };
inline constexpr int32_t kStepUnits = 3;

// The prefixes, in words, that end a unit of the trace: the WholeWords of every visit, of the
// last visit of every pass, or of the last visit at every threshold; ascending, each once.
std::vector<int32_t> StepStops(const std::vector<VisitTrace>& trace, StepUnit unit);
// The first stop after `words` (forward) or the last before it; `words` when there is none.
int32_t StepFrom(const std::vector<int32_t>& stops, int32_t words, bool forward);

// The map of the stream's first `words` words with the entropy of each band filled in
// (cPrefixDecoder::AddEntropy); Error says why the entropy is missing when it is.
struct EntropyMap {
    StreamMap Map;
    std::string Error;
};
EntropyMap PrefixEntropy(const std::vector<uint32_t>& stream, int32_t words);
