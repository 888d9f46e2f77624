// cDaubechies4 and cDaubechies_9_7: fixed-point (Q12) lifting factorisations of the
// Daubechies 4-tap and the CDF 9/7 wavelets, each ending with a scaling of both bands.
#pragma once

#include "wavelet/Wavelet.h"

class cDaubechies4 : public cWavelet {
  public:
    void ForwardLine(int16_t* line, int32_t length, int32_t stride) override;
    void InverseLine(int16_t* line, int32_t length, int32_t stride) override;
};

class cDaubechies_9_7 : public cWavelet {
  public:
    void ForwardLine(int16_t* line, int32_t length, int32_t stride) override;
    void InverseLine(int16_t* line, int32_t length, int32_t stride) override;
};
