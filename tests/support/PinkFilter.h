#pragma once

// Paul Kellet's filter: white noise in, pink noise (-3 dB an octave, as a quiet room sounds) out.
// One home for its coefficients, shared by the tests' fixtures and the ride-sound tool's takes.
struct PinkFilter
{
    float operator() (float white)
    {
        b[0] = 0.99886f * b[0] + white * 0.0555179f;
        b[1] = 0.99332f * b[1] + white * 0.0750759f;
        b[2] = 0.96900f * b[2] + white * 0.1538520f;
        b[3] = 0.86650f * b[3] + white * 0.3104856f;
        b[4] = 0.55000f * b[4] + white * 0.5329522f;
        b[5] = -0.7616f * b[5] - white * 0.0168980f;
        const auto pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362f;
        b[6] = white * 0.115926f;
        return pink;
    }

private:
    float b[7] {};
};
