/*
 * Compares a take with the rider's output and produces the figures declared beside it. Input and
 * output are each cut once into per-frame mean squares, and every figure is a dB difference of
 * `levelOf` over sets of frame indices taken from the take's phrases, pauses, breaths and song
 * sections. `measure` handles noise-only takes directly and sends spoken takes through
 * `measurePhrases`; `measureSung` handles sung takes. Frame indices are absolute within the take,
 * so `voiceFrames` and `markedFrames` shift a phrase's own per-frame data by the phrase's first
 * frame. Optional figures stay empty when too few phrases or frames exist to compute them.
 */
#include "Figures.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace RideSound
{
namespace
{
// The floor of 1e-20 turns a silent frame into -200 dB rather than the -infinity of log10(0), so
// gains on silence stay finite.
double decibels (double meanSquare) { return 10.0 * std::log10 (std::max (meanSquare, 1.0e-20)); }

// Frame f covers samples f * frameLength up to (f + 1) * frameLength - 1; a trailing partial frame
// is dropped.
std::vector<double> frameMeanSquares (const std::vector<float>& samples)
{
    std::vector<double> frames (samples.size() / frameLength);
    for (size_t f = 0; f < frames.size(); ++f)
    {
        double sum = 0.0;
        for (size_t i = f * frameLength; i < (f + 1) * frameLength; ++i)
            sum += (double) samples[i] * samples[i];
        frames[f] = sum / frameLength;
    }
    return frames;
}

// The mean of some frames' mean squares, in dB.
template <typename Frames>
std::optional<double> levelOf (const std::vector<double>& meanSquares, const Frames& frames)
{
    double sum = 0.0;
    size_t count = 0;
    // Indices past the end of the mean squares are skipped rather than read; if none remain, the
    // result is empty.
    for (auto f : frames)
        if (f < meanSquares.size())
        {
            sum += meanSquares[f];
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    return decibels (sum / (double) count);
}

// Only frames lying wholly inside the span: the start is rounded up to a frame boundary, and a
// frame is kept only if its end does not pass span.end. With a frame length of 960, the span 1000
// to 3000 starts at frame 2 (1959 / 960); frame 2 ends at 2880 and is kept, frame 3 would end at
// 3840 and is not, so the result is {2}.
std::vector<size_t> framesOf (Span span)
{
    std::vector<size_t> frames;
    for (auto f = (size_t) ((span.start + frameLength - 1) / frameLength);
         (juce::int64) ((f + 1) * frameLength) <= span.end; ++f)
        frames.push_back (f);
    return frames;
}

std::optional<double> mean (const std::vector<double>& values)
{
    if (values.empty())
        return std::nullopt;
    return std::accumulate (values.begin(), values.end(), 0.0) / (double) values.size();
}

// Population deviation (divides by n, not n - 1); callers pass at least two values.
double standardDeviation (const std::vector<double>& values)
{
    const auto mean = std::accumulate (values.begin(), values.end(), 0.0) / (double) values.size();
    double sum = 0.0;
    for (auto v : values)
        sum += (v - mean) * (v - mean);
    return std::sqrt (sum / (double) values.size());
}

struct Frames
{
    std::vector<double> in, out;
    // The frame's gain in dB: output level less input level, both floored as in `decibels`.
    double gainDb (size_t f) const { return decibels (out[f]) - decibels (in[f]); }
};

// The returned frames are ascending and absolute; a frame counts only if strictly more than 30 dB
// above the phrase's loudest.
std::vector<size_t> voiceFrames (const Phrase& phrase)
{
    const auto loudest = *std::max_element (phrase.cleanDb.begin(), phrase.cleanDb.end());
    // cleanDb's first entry is taken to be the frame containing span.start, found by integer
    // division.
    const auto first = (size_t) (phrase.span.start / frameLength);
    std::vector<size_t> frames;
    for (size_t f = 0; f < phrase.cleanDb.size(); ++f)
        if (phrase.cleanDb[f] > loudest - 30.0f)
            frames.push_back (first + f);
    return frames;
}

std::vector<size_t> markedFrames (const Phrase& phrase, const std::vector<bool>& marks)
{
    const auto first = (size_t) (phrase.span.start / frameLength);
    std::vector<size_t> frames;
    for (size_t f = 0; f < marks.size(); ++f)
        if (marks[f])
            frames.push_back (first + f);
    return frames;
}

// Fills every phrase-, pause-, breath- and music-based figure of a spoken take from the shared
// frame levels.
void measurePhrases (const Take& take, const Frames& frames, TakeFigures& figures)
{
    std::vector<double> levelsIn, levelsOut;
    std::vector<size_t> sibilantFrames, vowelFrames;
    for (size_t p = 0; p < take.phrases.size(); ++p)
    {
        const auto& phrase = take.phrases[p];
        const auto voice = voiceFrames (phrase);
        const auto in = levelOf (frames.in, voice), out = levelOf (frames.out, voice);
        // A phrase whose voice frames all lie past the end of either signal is left out of every
        // phrase figure.
        if (! in || ! out)
            continue;
        levelsIn.push_back (*in);
        levelsOut.push_back (*out);
        figures.phraseLevels.push_back ({ (double) phrase.span.start / sampleRate, *in, *out });

        // Windows start every 5 voice frames; since voice is ascending without repeats, a last
        // index exactly 9 above the first means the ten frames are consecutive, and a window
        // spanning a dip below the voice threshold is skipped.
        for (size_t start = 0; start + 10 <= voice.size(); start += 5)
            if (voice[start + 9] == voice[start] + 9) // ten frames in a row
            {
                auto lowest = 1.0e9, highest = -1.0e9;
                for (auto f = voice[start]; f <= voice[start + 9]; ++f)
                {
                    lowest = std::min (lowest, frames.gainDb (f));
                    highest = std::max (highest, frames.gainDb (f));
                }
                figures.insideVoiceRangesDb.push_back (highest - lowest);
            }

        // The first phrase has no onset error; the onset is the voice frames with indices below
        // the first voice frame plus 5, so up to five frames.
        if (p > 0 && ! voice.empty())
        {
            std::vector<size_t> onset;
            for (auto f : voice)
                if (f < voice.front() + 5)
                    onset.push_back (f);
            figures.onsetErrorsDb.push_back ((*levelOf (frames.out, onset) - *out)
                                             - (*levelOf (frames.in, onset) - *in));
        }
        const auto sibilants = markedFrames (phrase, phrase.sibilant),
                   vowels = markedFrames (phrase, phrase.vowel);
        sibilantFrames.insert (sibilantFrames.end(), sibilants.begin(), sibilants.end());
        vowelFrames.insert (vowelFrames.end(), vowels.begin(), vowels.end());
    }
    // Fewer than two phrases with levels returns here, so pause, breath and music figures are also
    // left unset.
    if (levelsOut.size() < 2)
        return;

    figures.phraseSpreadDb = standardDeviation (levelsOut);
    figures.inputPhraseSpreadDb = standardDeviation (levelsIn);
    figures.meanPhraseDb =
        std::accumulate (levelsOut.begin(), levelsOut.end(), 0.0) / (double) levelsOut.size();
    // Input and output extremes are found separately, so the loudest phrase in may differ from the
    // loudest out.
    const auto [lowIn, highIn] = std::minmax_element (levelsIn.begin(), levelsIn.end());
    const auto [lowOut, highOut] = std::minmax_element (levelsOut.begin(), levelsOut.end());
    figures.phraseRangeDb = *highOut - *lowOut;
    figures.inputPhraseRangeDb = *highIn - *lowIn;

    // Enough of both, as in the sibilant take (recorded prompts have little hiss left at 8 kHz).
    if (sibilantFrames.size() >= 50 && vowelFrames.size() >= 50)
        figures.sibilantChangeDb =
            (*levelOf (frames.out, sibilantFrames) - *levelOf (frames.out, vowelFrames))
            - (*levelOf (frames.in, sibilantFrames) - *levelOf (frames.in, vowelFrames));

    std::vector<double> pumps, noiseChanges;
    for (const auto& pause : take.pauses)
    {
        const auto inPause = framesOf (pause);
        // Searching from the back finds the last phrase in the list that ends at or before the
        // pause starts.
        const auto before = std::find_if (take.phrases.rbegin(), take.phrases.rend(),
                                          [&] (const Phrase& p) { return p.span.end <= pause.start; });
        // Pauses with no whole frame, or with no phrase ending before them, count toward neither
        // pumpDb nor `pauses`.
        if (inPause.empty() || before == take.phrases.rend())
            continue;
        auto lowest = 1.0e9, highest = -1.0e9;
        for (auto f : inPause)
        {
            lowest = std::min (lowest, frames.gainDb (f));
            highest = std::max (highest, frames.gainDb (f));
        }
        pumps.push_back (highest - lowest);
        const auto voice = voiceFrames (*before);
        noiseChanges.push_back ((*levelOf (frames.out, voice) - *levelOf (frames.out, inPause))
                                - (*levelOf (frames.in, voice) - *levelOf (frames.in, inPause)));
    }
    figures.pumpDb = mean (pumps);
    figures.speechToNoiseChangeDb = mean (noiseChanges);
    figures.pauses = (int) pumps.size();

    for (const auto& breath : take.breaths)
    {
        // The first phrase in the list that starts at or after the breath ends; a breath with no
        // such phrase is skipped.
        const auto next = std::find_if (take.phrases.begin(), take.phrases.end(),
                                        [&] (const Phrase& p) { return p.span.start >= breath.end; });
        if (next == take.phrases.end())
            continue;
        const auto breathFrames = framesOf (breath);
        const auto voice = voiceFrames (*next);
        figures.breathChangesDb.push_back (
            (*levelOf (frames.out, breathFrames) - *levelOf (frames.out, voice))
            - (*levelOf (frames.in, breathFrames) - *levelOf (frames.in, voice)));
    }

    if (take.chorusStart >= 0)
    {
        std::vector<size_t> verse, chorus;
        for (const auto& phrase : take.phrases)
        {
            // The ride has had four seconds to hear the verse, and four to hear the chorus.
            const auto voice = voiceFrames (phrase);
            const auto start = phrase.span.start;
            // Phrases starting within the first 4 s, or from the chorus start up to 4 s after it,
            // join neither set.
            if (start > (juce::int64) (4.0 * sampleRate) && start < take.chorusStart)
                verse.insert (verse.end(), voice.begin(), voice.end());
            else if (start > take.chorusStart + (juce::int64) (4.0 * sampleRate))
                chorus.insert (chorus.end(), voice.begin(), voice.end());
        }
        figures.musicFollowDb = (*levelOf (frames.out, chorus) - *levelOf (frames.out, verse))
                                - (*levelOf (frames.in, chorus) - *levelOf (frames.in, verse));
    }
}
} // namespace

TakeFigures measure (const Take& take, const std::vector<float>& output)
{
    TakeFigures figures;
    // Frame levels of the unprocessed take beside those of the output; gains are output less
    // input.
    const Frames frames { frameMeanSquares (take.samples), frameMeanSquares (output) };
    if (take.noiseDb)
    {
        // The last 8 s of the take; only noiseChangeDb is set for a noise take.
        const auto last = framesOf ({ (juce::int64) take.samples.size() - (juce::int64) (8.0 * sampleRate),
                                      (juce::int64) take.samples.size() });
        figures.noiseChangeDb = *levelOf (frames.out, last) - *levelOf (frames.in, last);
        return figures;
    }
    measurePhrases (take, frames, figures);
    return figures;
}

SungFigures measureSung (const Take& take, const std::vector<float>& output)
{
    SungFigures figures;
    // Without a song, or with an output whose length differs from the input's, every figure stays
    // empty.
    if (! take.song || output.size() != take.samples.size())
        return figures;
    const auto& song = *take.song;
    const Frames frames { frameMeanSquares (take.samples), frameMeanSquares (output) };
    // (a − b) out less (a − b) in, over two sets of frames.
    const auto change = [&frames] (const std::vector<size_t>& a, const std::vector<size_t>& b)
    {
        return (*levelOf (frames.out, a) - *levelOf (frames.out, b))
               - (*levelOf (frames.in, a) - *levelOf (frames.in, b));
    };

    std::vector<double> levels, chorusLevels, verseLevels;
    std::vector<size_t> chorusFrames, verseFrames;
    for (size_t l = 0; l < take.phrases.size(); ++l)
    {
        const auto voice = voiceFrames (take.phrases[l]);
        const auto out = levelOf (frames.out, voice);
        if (! out)
            continue;
        levels.push_back (*out);
        // chorusLine is indexed by phrase, one flag per line.
        const auto chorus = song.chorusLine[l];
        (chorus ? chorusLevels : verseLevels).push_back (*out);
        // The first line of each run of chorus or verse lines opens a section; its frames stay out
        // of chorusFrames and verseFrames, which feed only vocalToMusicDb.
        const auto opensSection = l == 0 || song.chorusLine[l - 1] != chorus;
        if (! opensSection)
            (chorus ? chorusFrames : verseFrames)
                .insert ((chorus ? chorusFrames : verseFrames).end(), voice.begin(), voice.end());
        // Onset is the voice frames below the first plus 5; settled is those from the first plus
        // 25 on, so a line shorter than that has no settled part.
        std::vector<size_t> onset, settled;
        for (auto f : voice)
        {
            if (f < voice.front() + 5)
                onset.push_back (f);
            if (f >= voice.front() + 25)
                settled.push_back (f);
        }
        if (l > 0)
            figures.onsetErrorsDb.push_back (change (onset, voice));
        // A chorus entry is measured only on a chorus line that opens its section and has settled
        // frames.
        if (opensSection && chorus && ! settled.empty())
            figures.chorusEntriesDb.push_back (change (onset, settled));
    }
    if (levels.size() >= 2)
        figures.lineSpreadDb = standardDeviation (levels);
    if (! chorusLevels.empty() && ! verseLevels.empty())
        figures.chorusOverVerseDb = *mean (chorusLevels) - *mean (verseLevels);

    for (const auto& note : song.heldNotes)
    {
        const auto held = framesOf (note.held);
        // At least 30 whole frames, so the first 15 and the last 15 never overlap.
        if (held.size() < 30)
            continue;
        auto lowest = 1.0e9, highest = -1.0e9;
        for (auto f : held)
        {
            lowest = std::min (lowest, frames.gainDb (f));
            highest = std::max (highest, frames.gainDb (f));
        }
        const std::vector<size_t> first (held.begin(), held.begin() + 15), last (held.end() - 15, held.end());
        figures.heldNotes.push_back (
            { note.shape, highest - lowest, *levelOf (frames.out, last) - *levelOf (frames.out, first) });
    }

    for (const auto& breath : take.breaths)
    {
        const auto next = std::find_if (take.phrases.begin(), take.phrases.end(),
                                        [&] (const Phrase& p) { return p.span.start >= breath.end; });
        if (next != take.phrases.end())
            figures.breathChangesDb.push_back (change (framesOf (breath), voiceFrames (*next)));
    }

    // The intro is measured as one more gap, first in gapMovesDb.
    auto gaps = take.pauses;
    gaps.insert (gaps.begin(), song.intro);
    for (const auto& gap : gaps)
    {
        const auto inGap = framesOf (gap);
        if (inGap.empty())
            continue;
        auto lowest = 1.0e9, highest = -1.0e9;
        for (auto f : inGap)
        {
            lowest = std::min (lowest, frames.gainDb (f));
            highest = std::max (highest, frames.gainDb (f));
        }
        figures.gapMovesDb.push_back (highest - lowest);
    }

    // Compares the vocal's chorus-to-verse change with the music bed's over the same frames, so a
    // rider that follows the music scores near 0.
    if (! take.music.empty() && ! chorusFrames.empty() && ! verseFrames.empty())
    {
        const auto music = frameMeanSquares (take.music);
        figures.vocalToMusicDb = (*levelOf (frames.out, chorusFrames) - *levelOf (frames.out, verseFrames))
                                 - (*levelOf (music, chorusFrames) - *levelOf (music, verseFrames));
    }

    // The gain's ratio from one sample to the next, its extremes; a sample at exactly 0 out (none
    // of the riders silences a voice) is left out with its input.
    constexpr float audible = 1.0e-4f; // -80 dBFS
    // Both extremes start at a ratio of 1, so the step reported is never below 0 dB.
    auto largest = 1.0, smallest = 1.0;
    auto any = false;
    for (size_t i = 0; i + 1 < output.size(); ++i)
    {
        const auto a = take.samples[i], b = take.samples[i + 1];
        if (std::abs (a) < audible || std::abs (b) < audible || output[i] == 0.0f || output[i + 1] == 0.0f)
            continue;
        // The ratio of gain at i + 1 to gain at i, that is (out[i+1] / in[i+1]) / (out[i] /
        // in[i]), rearranged to one division. If the gain drops from 0.5 to 0.25, the ratio is
        // 0.5.
        const auto ratio = std::abs (((double) output[i + 1] * a) / ((double) output[i] * b));
        largest = std::max (largest, ratio);
        smallest = std::min (smallest, ratio);
        any = true;
    }
    // A fall counts as much as a rise: for the ratio 0.5 above, 1 / 0.5 = 2 gives about 6.02 dB.
    if (any)
        figures.largestGainStepDb = 20.0 * std::log10 (std::max (largest, 1.0 / smallest));
    return figures;
}
} // namespace RideSound
