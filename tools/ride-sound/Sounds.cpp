/*
 * Signal helpers for building test takes: dB conversions, mean squares, a child-process runner, a
 * mono WAV reader, a speaking-level estimate, and generators of room noise and breaths. The
 * generators draw from a std::mt19937 seeded by the caller, so one seed gives the same samples on
 * one standard library. Each generator scales its result after shaping, so the RMS over the whole
 * length equals the requested level.
 */
#include "Sounds.h"

#include "PinkFilter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <random>

namespace RideSound
{
float gainOf (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

// The floor of 1e-20 gives -200 dB for silence instead of -infinity.
float decibelsOf (double meanSquare) { return (float) (10.0 * std::log10 (std::max (meanSquare, 1.0e-20))); }

bool run (const juce::StringArray& command, juce::String* output)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    // All output is read before waiting, so the child does not block on a full pipe; the wait is
    // bounded at 120000 ms.
    const auto text = process.readAllProcessOutput();
    if (output != nullptr)
        *output = text;
    process.waitForProcessToFinish (120000);
    return process.getExitCode() == 0;
}

std::vector<float> readMono (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // A file at any rate other than sampleRate is rejected rather than resampled.
    if (reader == nullptr || reader->sampleRate != sampleRate)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    std::vector<float> mono ((size_t) buffer.getNumSamples());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] += buffer.getSample (c, (int) i) / (float) buffer.getNumChannels();
    return mono;
}

double meanSquare (const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    // An empty range gives 0 rather than dividing by zero.
    return n > 0 ? sum / (double) n : 0.0;
}

float speakingLevelDb (const std::vector<float>& speech)
{
    std::vector<double> frames;
    for (size_t start = 0; start + frameLength <= speech.size(); start += frameLength)
        frames.push_back (meanSquare (speech.data() + start, frameLength));
    // Speech shorter than one whole frame reports -100 dB.
    if (frames.empty())
        return -100.0f;
    const auto loudest = *std::max_element (frames.begin(), frames.end());
    double sum = 0.0;
    int count = 0;
    for (auto f : frames)
        if (f >= loudest * 1.0e-3)
        {
            sum += f;
            ++count;
        }
    return decibelsOf (sum / count);
}

Biquad Biquad::bandPass (double centre, double q)
{
    const auto w = juce::MathConstants<double>::twoPi * centre / sampleRate;
    const auto alpha = std::sin (w) / (2.0 * q);
    const auto a0 = 1.0 + alpha;
    // Constant 0 dB peak gain band-pass, normalised by a0, in the field order b0, b1, b2, a1, a2.
    return { alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha) / a0 };
}

std::vector<float> roomNoise (size_t length, Noise kind, float levelDb, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> white (0.0f, 1.0f);
    std::vector<float> noise (length);
    PinkFilter pink;
    float brown = 0.0f;
    for (auto& x : noise)
    {
        const auto w = white (random);
        if (kind == Noise::pink)
            x = pink (w);
        else
        {
            // The 0.998 leak makes the sum decay instead of drifting without bound.
            brown = 0.998f * brown + w;
            x = brown;
        }
    }
    // Normalises over the whole length: a level of -60 dB gives an RMS of 0.001.
    const auto scale = gainOf (levelDb) / std::sqrt ((float) meanSquare (noise.data(), noise.size()));
    for (auto& x : noise)
        x *= scale;
    return noise;
}

std::vector<float> breath (size_t length, float levelDb, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> white (0.0f, 1.0f);
    auto low = Biquad::bandPass (1200.0, 0.7), high = Biquad::bandPass (2800.0, 1.0);
    std::vector<float> samples (length);
    const auto rise = (size_t) (0.15 * sampleRate);
    for (size_t i = 0; i < length; ++i)
    {
        const auto w = white (random);
        // The envelope rises from 0 to 1 as a quarter sine over the first 0.15 s, then falls as a
        // quarter cosine toward 0 at the last sample.
        const auto envelope =
            i < rise ? std::sin (0.5f * juce::MathConstants<float>::pi * (float) i / (float) rise)
                     : std::cos (0.5f * juce::MathConstants<float>::pi * (float) (i - rise)
                                 / (float) (length - rise));
        // Both bands filter the same white sample, with the upper band at 0.6 of the lower.
        samples[i] = (low.process (w) + 0.6f * high.process (w)) * envelope;
    }
    const auto scale = gainOf (levelDb) / std::sqrt ((float) meanSquare (samples.data(), samples.size()));
    for (auto& x : samples)
        x *= scale;
    return samples;
}
} // namespace RideSound
