// cWavelet_4_4_128: the (4,4) interpolating lifting transform, a four-tap cubic prediction
// and a four-tap update, with the high band doubled on output.
#pragma once

#include "wavelet/Wavelet.h"

class cWavelet_4_4_128 : public cWavelet {
  public:
    void ForwardLine(int16_t* line, int32_t length, int32_t stride) override;
    void InverseLine(int16_t* line, int32_t length, int32_t stride) override;
};
