// cWavelet_Pelk: the codec's integer filter, an averaging split followed by one prediction
// step; its inverse restores every line exactly.
#pragma once

#include "wavelet/Wavelet.h"

class cWavelet_Pelk : public cWavelet {
  public:
    void ForwardLine(int16_t* line, int32_t length, int32_t stride) override;
    void InverseLine(int16_t* line, int32_t length, int32_t stride) override;

  protected:
    // The same lifting as the line operations, on a block of columns at once.
    void ColumnLines(int16_t* plane, ptrdiff_t pitch, int32_t cw, int32_t ch,
                     bool forward) override;
};
