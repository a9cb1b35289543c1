// taviro-ride-sound: measures how the ride sounds, as a benchmark measures speed. It builds takes
// from recorded speech (Debian's voice prompts) and synthetic speech (espeak-ng) with room noise,
// breaths, sibilant phrases, level steps, a whisper-to-shout ride and a song-like bed, and sung
// takes (melodies sung by a General MIDI voice patch through fluidsynth, dry and with a band's
// bleed, the band on the Music input or not), rides them through the plug-in's processBlock in
// both styles, through taviro-render with a look-ahead, and through ffmpeg's dynaudnorm (f=150,
// g=15) and loudnorm, and prints a table of figures for the speech and one for the singing
// (Figures.h defines each). Run by hand:
//
//     build/tools/taviro-ride-sound [--render build/tools/taviro-render] [--work DIR] [--takes]
//                                   [--sung-only] [--variant N|all] [--trace N] [--levels N]
//
// --takes adds the figures of every take; --trace N writes what the Phrase ride found in take N,
// block by block, to trace-N.csv; --levels N the input's level per 20 ms of take N and what lies
// there (a line, a held note, a breath, a gap), to levels-N.csv; --work keeps the converted
// speech, the rendered songs and the takes (as WAV files to listen to) in DIR (default: a folder
// under /tmp, reused between runs); --sung-only leaves the speech out; --variant picks the sung
// takes' patch, key and tempo (0 to 3, or all of them; 0 unless given).
#include "Figures.h"
#include "PluginProcessor.h"
#include "SungTakes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <numeric>

using namespace RideSound;

namespace
{
// Something that rides a take and hands back its output, aligned with the input; empty: it
// cannot ride this take.
struct Rider
{
    // Column heading in both tables.
    juce::String name;
    // Returns the ride aligned sample for sample with take.samples. Any other length, empty
    // included, makes every figure of that take n/a for this rider.
    std::function<std::vector<float> (const Take&)> ride;
    // A false flag keeps the rider off that kind of take altogether: it is never run there and has
    // no column in that table.
    bool speech = true, sung = true; // the tables it has a column in
};

// Must match the plug-in's parameter id. Without a parameter of this name, throughProcessor gives
// up on look-ahead rides; main also prints the id in the sung table's heading.
constexpr const char* lookAheadParameterId = "rideLookAhead";

// With a trace file, one line per block of what the Phrase ride found: the newest frame's level,
// periodicity, the noise floor, whether it was voice, the voice's level and the law's gain. With a
// look-ahead, through the plug-in's own "rideLookAhead" (nothing if it has none), the output
// aligned by the latency it reports.
std::vector<float> throughProcessor (const Take& take, Parameters::RideStyle style,
                                     juce::FileOutputStream* trace = nullptr, float lookAheadSeconds = 0.0f)
{
    // A fresh processor for each ride, so no state carries from one take into the next.
    TaviroAudioProcessor processor;
    if (lookAheadSeconds > 0.0f)
    {
        auto* lookAhead = processor.parameters.getParameter (lookAheadParameterId);
        if (lookAhead == nullptr)
            return {};
        // The seconds are set through the parameter's normalised range and read back. If the range
        // or its steps cannot hold the value within 1 ms, the ride is refused instead of running
        // at another look-ahead.
        lookAhead->setValueNotifyingHost (lookAhead->convertTo0to1 (lookAheadSeconds));
        if (std::abs (lookAhead->convertFrom0to1 (lookAhead->getValue()) - lookAheadSeconds) > 0.001f)
        {
            std::cerr << lookAheadParameterId << " does not take " << lookAheadSeconds << " s\n";
            return {};
        }
    }
    const auto withMusic = ! take.music.empty();
    // With music, the second input bus is made stereo. The buffer then carries four channels: the
    // vocal on 0 and 1, the music on 2 and 3, in the order JUCE lays out the buses' channels.
    if (withMusic)
    {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        processor.setBusesLayout (layout);
    }
    // The id must name an existing parameter, since the pointer is used unchecked.
    auto set = [&processor] (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    // Push is held at 0, and Music Follow is 0 without music. The ride then depends only on the
    // style and, with music, on the take's own follow percentage.
    set (Parameters::push.id, 0.0f);
    set (Parameters::rideStyle::id, (float) style);
    set (Parameters::musicFollow.id, withMusic ? take.musicFollowPercent : 0.0f);
    constexpr int blockSize = 512;
    processor.prepareToPlay (sampleRate, blockSize);

    // Read once, after prepareToPlay. Every block is aligned by this value, so it must not change
    // during the ride (checked after the loop).
    const auto latency = (size_t) processor.getLatencySamples();
    const auto length = take.samples.size();
    std::vector<float> output (length);
    juce::AudioBuffer<float> buffer (withMusic ? 4 : 2, blockSize);
    juce::MidiBuffer midi;
    // Runs latency samples past the end on zeros so the delayed tail comes out too. With a
    // 24000-sample latency, output sample 0 is processed position 24000, and the last block ends
    // at length + 24000.
    for (size_t start = 0; start < length + latency; start += blockSize)
    {
        // The last block is shorter: a 100000-sample take with no latency runs 195 full blocks and
        // a last one of 160.
        const auto n = (int) std::min ((size_t) blockSize, length + latency - start);
        // Resizes without reallocating and without keeping content, since every sample the
        // processor reads is written below.
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const auto at = start + (size_t) i;
            const auto voice = at < length ? take.samples[at] : 0.0f;
            buffer.setSample (0, i, voice);
            // The vocal feeds both channels of the main bus; only channel 0 of the output is kept.
            buffer.setSample (1, i, voice);
            if (withMusic)
            {
                const auto music = at < length ? take.music[at] : 0.0f;
                buffer.setSample (2, i, music);
                buffer.setSample (3, i, music);
            }
        }
        // The processor writes its output into the same buffer it read its input from.
        processor.processBlock (buffer, midi);
        if (trace != nullptr)
        {
            // These values are the processor's state after this block. Each trace line is stamped
            // with the block's end time in seconds.
            const auto& phrase = processor.getRider().phraseRide();
            const auto& frame = phrase.voiceDetector().lastFrame();
            *trace << juce::String ((double) (start + (size_t) n) / sampleRate, 3) << ","
                   << juce::String (frame.levelDb, 1) << "," << juce::String (frame.periodicity, 2) << ","
                   << juce::String (frame.noiseFloorDb, 1) << ","
                   << (frame.voice ? (frame.voiced ? "voiced" : "whisper") : "-") << ","
                   << juce::String (frame.voiceLevelDb, 1) << "," << juce::String (phrase.lawGainDb(), 2)
                   << "\n";
        }
        // Output sample k comes from processed position k + latency, so the first latency samples
        // of the processor's output are dropped.
        for (int i = 0; i < n; ++i)
            if (const auto at = start + (size_t) i; at >= latency)
                output[at - latency] = buffer.getSample (0, i);
    }
    if ((size_t) processor.getLatencySamples() != latency)
    {
        // The output was aligned by the latency reported before the ride: it no longer holds.
        std::cerr << "the plug-in's latency moved during the ride (" << latency << " samples, then "
                  << processor.getLatencySamples() << ") on \"" << take.name << "\"\n";
        // An empty output makes every figure of this take n/a for this rider.
        return {};
    }
    return output;
}

// The input's level per 20 ms frame and what the take holds there, to check a take by its
// numbers: a line (verse or chorus; a held note and its shape), a breath, a gap (or pause), the
// intro; and the music's level beside it.
void writeLevels (const Take& take, juce::OutputStream& out)
{
    // One line per whole 20 ms frame; samples after the last whole frame are not listed.
    out << "seconds,input_db,music_db,part\n";
    // Mean square of one frame in dB, floored at 1e-20 so a silent frame reads -200.0 instead of
    // minus infinity.
    const auto level = [] (const std::vector<float>& samples, size_t frame)
    {
        double sum = 0.0;
        for (auto i = frame * frameLength; i < (frame + 1) * frameLength; ++i)
            sum += (double) samples[i] * samples[i];
        return juce::String (10.0 * std::log10 (std::max (sum / frameLength, 1.0e-20)), 1);
    };
    // A frame takes a label from a span only if it lies wholly inside it; frames straddling a
    // span's edge get nothing from that span.
    const auto inside = [] (Span span, juce::int64 from, juce::int64 to)
    { return from >= span.start && to <= span.end; };
    for (size_t f = 0; f < take.samples.size() / frameLength; ++f)
    {
        const auto from = (juce::int64) (f * frameLength), to = from + frameLength;
        juce::String part;
        // Labels are checked in turn, and later ones win. A line label, with any held note
        // appended, gives way to breath, then gap, then intro. An empty part means the frame lies
        // in none of them.
        for (size_t p = 0; p < take.phrases.size(); ++p)
            if (inside (take.phrases[p].span, from, to))
                part = "line " + juce::String (p + 1)
                       + (take.song ? (take.song->chorusLine[p] ? " chorus" : " verse") : juce::String());
        if (take.song)
            for (const auto& held : take.song->heldNotes)
                if (inside (held.held, from, to))
                    part << (held.shape == HeldNote::Shape::vibrato ? " held vibrato"
                             : held.shape == HeldNote::Shape::decay ? " held decay"
                                                                    : " held swell");
        for (const auto& breath : take.breaths)
            if (inside (breath, from, to))
                part = "breath";
        for (const auto& pause : take.pauses)
            if (inside (pause, from, to))
                part = "gap";
        if (take.song && inside (take.song->intro, from, to))
            part = "intro";
        // The music's level is read at the same frame index, so the bed must be at least as long
        // as the vocal; an empty bed leaves the column blank.
        out << juce::String ((double) from / sampleRate, 2) << "," << level (take.samples, f) << ","
            << (take.music.empty() ? juce::String() : level (take.music, f)) << "," << part << "\n";
    }
}

// Deletes the file first, because the output stream would otherwise add to what is there. Writes
// 32-bit mono at 48 kHz.
bool writeWav (const juce::File& file, const std::vector<float>& samples)
{
    file.deleteFile();
    juce::WavAudioFormat format;
    // The writer takes ownership of the stream, and it completes the file when destroyed on
    // return.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (file.createOutputStream().release(), sampleRate, 1, 32, {}, 0));
    if (writer == nullptr)
        return false;
    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}

// Returns exactly `length` samples of the first channel, padding a shorter file with zeros and
// cutting a longer one.
std::vector<float> readWav (const juce::File& file, size_t length)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // Nothing at all for an unreadable file or one not at 48 kHz, so samples at the wrong rate are
    // never measured.
    if (reader == nullptr || reader->sampleRate != sampleRate)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) length);
    buffer.clear();
    reader->read (&buffer, 0, (int) std::min ((juce::int64) length, reader->lengthInSamples), 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + length };
}

// A program that reads the take from a file and writes its ride to another.
std::vector<float> throughProgram (const Take& take, const juce::File& work, juce::StringArray command)
{
    // Fixed names in the work folder, rewritten for each ride; rides here run one after another.
    const auto input = work.getChildFile ("ride-in.wav"), output = work.getChildFile ("ride-out.wav");
    const auto bed = work.getChildFile ("ride-bed.wav");
    // The bed is written only for takes with music, the only ones whose command names {bed}.
    if (! writeWav (input, take.samples) || (! take.music.empty() && ! writeWav (bed, take.music)))
        return {};
    // Removing the previous output means a program that exits 0 without writing gives an empty
    // result, not the last take's ride.
    output.deleteFile();
    // Placeholders are replaced in every word of the command, so one word may hold several.
    for (auto& word : command)
        word = word.replace ("{in}", input.getFullPathName())
                   .replace ("{out}", output.getFullPathName())
                   .replace ("{bed}", bed.getFullPathName());
    juce::ChildProcess process;
    // Only the error output is captured; it is printed if the program fails.
    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return {};
    // Reads until the program closes its output, then waits up to 600000 ms, ten minutes, for it
    // to end.
    const auto errors = process.readAllProcessOutput();
    process.waitForProcessToFinish (600000);
    if (process.getExitCode() != 0)
    {
        // The failing program's name and its error output go to the error stream, and the ride
        // counts as n/a.
        std::cerr << command[0] << " failed on \"" << take.name << "\": " << errors << "\n";
        return {};
    }
    // Read at the take's length, so the output lines up with the input sample for sample.
    return readWav (output, take.samples.size());
}

// `command -v` prints the program's path, or nothing when the program is not on the PATH.
bool found (const juce::String& program)
{
    juce::ChildProcess which;
    return which.start ({ "sh", "-c", "command -v " + program }) && which.readAllProcessOutput().isNotEmpty();
}

// One figure of the table: how it is summed over the takes, for one rider.
using Summary = std::function<std::optional<double> (const std::vector<TakeFigures>& perTake,
                                                     const std::vector<Take>& takes, bool input)>;

// Chooses only speech takes, those without a Song. A take is listed once for each part its name
// contains, and the names come from buildTakes, so a renamed take drops out of its rows.
std::vector<const TakeFigures*> takesNamed (const std::vector<TakeFigures>& figures,
                                            const std::vector<Take>& takes,
                                            std::initializer_list<const char*> parts)
{
    std::vector<const TakeFigures*> chosen;
    for (size_t t = 0; t < takes.size(); ++t)
        for (const auto* part : parts)
            if (! takes[t].song && takes[t].name.contains (part))
                chosen.push_back (&figures[t]);
    return chosen;
}

// No values gives no figure, which the table shows as n/a.
std::optional<double> mean (const std::vector<double>& values)
{
    if (values.empty())
        return std::nullopt;
    return std::accumulate (values.begin(), values.end(), 0.0) / (double) values.size();
}

// For an even count this is the upper of the two middle values: {1, 2, 3, 4} gives 3. The vector
// is a copy, so nth_element's reordering stays local.
std::optional<double> median (std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}

// One row of the speech table.
struct Row
{
    const char* figure;
    const char* goal; // for the Phrase ride
    Summary summary;
};

// Each summary gets one rider's figures for every take, and input is true only for the first
// column, the input itself. There the figures measured as changes against the input read 0, while
// spreads and ranges use the input's own measurements.
const std::vector<Row>& rows()
{
    static const std::vector<Row> table {
        { "phrase spread, std of phrase levels (dB)", "<= 2.0; offline <= 1.5",
          [] (auto& f, auto& t, bool input)
          {
              std::vector<double> spreads;
              // Averaged over both stepped takes.
              for (auto* figures : takesNamed (f, t, { "steps" }))
                  if (auto s = input ? figures->inputPhraseSpreadDb : figures->phraseSpreadDb)
                      spreads.push_back (*s);
              return mean (spreads);
          } },
        { "quiet take (-40) under the take at -30 (dB)", "",
          [] (auto& f, auto& t, bool)
          {
              // Only the first take matching each name is used.
              const auto quiet = takesNamed (f, t, { "quiet take" }),
                         normal = takesNamed (f, t, { "take at -30" });
              // No figure unless both takes exist and both have a mean phrase level.
              if (quiet.empty() || normal.empty() || ! quiet[0]->meanPhraseDb || ! normal[0]->meanPhraseDb)
                  return std::optional<double>();
              // Positive while the quiet take still comes out quieter than the take at -30.
              return std::optional<double> (*normal[0]->meanPhraseDb - *quiet[0]->meanPhraseDb);
          } },
        { "speech-to-pause-noise change, worst take's mean (dB)", ">= -1.5",
          [] (auto& f, auto& t, bool input)
          {
              std::optional<double> worst;
              // The worst take is the one with the lowest change. The search starts from 1e9, so
              // the first figure always replaces it, and on the input column each take counts as
              // 0.
              for (auto* figures : takesNamed (f, t, { "steps", "steady" }))
                  if (figures->speechToNoiseChangeDb)
                      worst =
                          std::min (worst.value_or (1.0e9), input ? 0.0 : *figures->speechToNoiseChangeDb);
              return worst;
          } },
        { "pump, gain swing in pauses, mean (dB)", "<= 1",
          [] (auto& f, auto& t, bool input)
          {
              std::vector<double> pumps;
              for (auto* figures : takesNamed (f, t, { "steps", "steady" }))
                  if (figures->pumpDb)
                      pumps.push_back (input ? 0.0 : *figures->pumpDb);
              return mean (pumps);
          } },
        { "gain range inside 200 ms of voice, median (dB)", "<= 1",
          [] (auto& f, auto& t, bool input)
          {
              std::vector<double> ranges;
              // Every range of every chosen take is pooled before the median is taken.
              for (auto* figures : takesNamed (f, t, { "steps", "steady", "sibilant" }))
                  for (auto r : figures->insideVoiceRangesDb)
                      ranges.push_back (input ? 0.0 : r);
              return median (ranges);
          } },
        { "sibilant-to-vowel change (dB)", "<= 1",
          [] (auto& f, auto& t, bool input)
          {
              const auto sibilant = takesNamed (f, t, { "sibilant" });
              if (sibilant.empty() || ! sibilant[0]->sibilantChangeDb)
                  return std::optional<double>();
              return std::optional<double> (input ? 0.0 : *sibilant[0]->sibilantChangeDb);
          } },
        { "breath-to-phrase change, mean (dB)", "<= 2",
          [] (auto& f, auto& t, bool input)
          {
              std::vector<double> changes;
              for (auto* figures : takesNamed (f, t, { "breaths" }))
                  for (auto c : figures->breathChangesDb)
                      changes.push_back (input ? 0.0 : c);
              // Changes from both stepped takes with breaths, pooled and averaged.
              return mean (changes);
          } },
        { "first-100 ms onset error, mean |dB|", "offline <= 1.5",
          [] (auto& f, auto& t, bool input)
          {
              std::vector<double> errors;
              for (auto* figures : takesNamed (f, t, { "steps", "quiet", "steady" }))
                  for (auto e : figures->onsetErrorsDb)
                      errors.push_back (input ? 0.0 : std::abs (e));
              // Errors count by size, so over- and undershoots do not cancel.
              return mean (errors);
          } },
        { "whisper-to-shout spread, loudest - quietest phrase (dB)", "offline <= 8",
          [] (auto& f, auto& t, bool input)
          {
              const auto whisper = takesNamed (f, t, { "whisper" });
              if (whisper.empty())
                  return std::optional<double>();
              // On the input column this is the range as it comes in, where the built levels run
              // from -48 to -16 dBFS.
              return input ? whisper[0]->inputPhraseRangeDb : whisper[0]->phraseRangeDb;
          } },
        { "music follow 100 %: vocal up for a chorus 6 dB up (dB)", "6",
          [] (auto& f, auto& t, bool input)
          {
              const auto song = takesNamed (f, t, { "song" });
              if (song.empty() || ! song[0]->musicFollowDb)
                  return std::optional<double>();
              // Only the first take named "song"; its bed's chorus is 6 dB over the verse, hence
              // the goal of 6.
              return std::optional<double> (input ? 0.0 : *song[0]->musicFollowDb);
          } },
        { "pink noise alone (-65, -55, -45), worst level change (dB)", "within 1.5",
          [] (auto& f, auto& t, bool input)
          {
              std::optional<double> worst;
              // The worst noise take is the one whose change is largest in size; its sign is kept.
              for (auto* figures : takesNamed (f, t, { "noise alone" }))
                  if (figures->noiseChangeDb
                      && (! worst || std::abs (*figures->noiseChangeDb) > std::abs (*worst)))
                      worst = input ? 0.0 : *figures->noiseChangeDb;
              return worst;
          } },
    };
    return table;
}

// The sung table: each figure summed over the sung takes of one mix (Song::Mix), for one rider.
using SungSummary = std::function<std::optional<double> (const std::vector<SungFigures>& perTake,
                                                         const std::vector<Take>& takes)>;

struct SungRow
{
    const char* figure;
    const char* goal; // for the Phrase ride in real time, and with a 0.5 s look-ahead
    SungSummary summary;
};

using Mix = Song::Mix;

// Picks every sung take of one mix, from all variants built.
std::vector<const SungFigures*> sungTakes (const std::vector<SungFigures>& figures,
                                           const std::vector<Take>& takes, Mix mix)
{
    std::vector<const SungFigures*> chosen;
    for (size_t t = 0; t < takes.size(); ++t)
        if (takes[t].song && takes[t].song->mix == mix)
            chosen.push_back (&figures[t]);
    return chosen;
}

// Largest value, or no figure when there are none.
std::optional<double> largest (const std::vector<double>& values)
{
    if (values.empty())
        return std::nullopt;
    return *std::max_element (values.begin(), values.end());
}

// A figure of every take of a mix, averaged over the takes (over the variants).
SungSummary meanOver (Mix mix, std::optional<double> SungFigures::*figure)
{
    // Takes without the figure are skipped, not counted as 0; if no take has it, the cell reads
    // n/a.
    return [mix, figure] (auto& f, auto& t)
    {
        std::vector<double> values;
        for (auto* figures : sungTakes (f, t, mix))
            if (figures->*figure)
                values.push_back (*(figures->*figure));
        return mean (values);
    };
}

// A figure listed per event (a breath, a line, a gap), pooled over the takes of a mix and summed
// by `sum`; `absolute` takes the events' sizes.
SungSummary pooled (Mix mix, std::vector<double> SungFigures::*figure,
                    std::optional<double> (*sum) (const std::vector<double>&), bool absolute = false)
{
    // Values from all takes of the mix are pooled before summing, so a take with more events
    // weighs more.
    return [mix, figure, sum, absolute] (auto& f, auto& t)
    {
        std::vector<double> values;
        for (auto* figures : sungTakes (f, t, mix))
            for (auto value : figures->*figure)
                values.push_back (absolute ? std::abs (value) : value);
        return sum (values);
    };
}

// Held notes are pooled from the dry takes only, whatever the rider, and filtered by shape.
SungSummary heldNotes (HeldNote::Shape shape, double SungFigures::Held::*figure,
                       std::optional<double> (*sum) (const std::vector<double>&))
{
    return [shape, figure, sum] (auto& f, auto& t)
    {
        std::vector<double> values;
        for (auto* figures : sungTakes (f, t, Mix::dry))
            for (const auto& held : figures->heldNotes)
                if (held.shape == shape)
                    values.push_back (held.*figure);
        return sum (values);
    };
}

// Adapts median, which takes its vector by value, to the function-pointer type the row builders
// expect.
std::optional<double> medianOf (const std::vector<double>& values) { return median (values); }

// Built once on first use; each row's summary turns one rider's sung figures into one cell.
const std::vector<SungRow>& sungRows()
{
    using Shape = HeldNote::Shape;
    using Held = SungFigures::Held;
    static const std::vector<SungRow> table {
        { "line spread, std of the lines' levels (dB)", "<= 1.2",
          meanOver (Mix::dry, &SungFigures::lineSpreadDb) },
        { "chorus over verse, mean line levels (dB)", "",
          meanOver (Mix::dry, &SungFigures::chorusOverVerseDb) },
        { "held notes, vibrato: gain range inside, median (dB)", "<= 1.0",
          heldNotes (Shape::vibrato, &Held::gainRangeDb, medianOf) },
        { "held notes, vibrato: gain range inside, worst (dB)", "",
          heldNotes (Shape::vibrato, &Held::gainRangeDb, largest) },
        { "held notes, decay: gain range inside, median (dB)", "<= 1.5",
          heldNotes (Shape::decay, &Held::gainRangeDb, medianOf) },
        { "held notes, decay: gain range inside, worst (dB)", "",
          heldNotes (Shape::decay, &Held::gainRangeDb, largest) },
        { "held notes, swell: gain range inside, median (dB)", "<= 1.5",
          heldNotes (Shape::swell, &Held::gainRangeDb, medianOf) },
        { "held notes, swell: gain range inside, worst (dB)", "",
          heldNotes (Shape::swell, &Held::gainRangeDb, largest) },
        { "decay kept: last less first 300 ms of decaying notes, mean (dB)", "as the input",
          heldNotes (Shape::decay, &Held::levelChangeDb, mean) },
        { "swell kept: last less first 300 ms of swelling notes, mean (dB)", "as the input",
          heldNotes (Shape::swell, &Held::levelChangeDb, mean) },
        { "breath-to-line change, mean (dB)", "<= 1.5",
          pooled (Mix::dry, &SungFigures::breathChangesDb, mean) },
        { "breath-to-line change, worst (dB)", "0.5 s: <= 3",
          pooled (Mix::dry, &SungFigures::breathChangesDb, largest) },
        { "onset error of lines, first 100 ms, mean |dB|", "<= 2.5; 0.5 s: <= 1.5",
          pooled (Mix::dry, &SungFigures::onsetErrorsDb, mean, true) },
        { "chorus entry, first 100 ms over the settled line, mean (dB)", "0.5 s: within 2",
          pooled (Mix::dry, &SungFigures::chorusEntriesDb, mean) },
        { "gap movement, dry: mean (dB)", "<= 0.5", pooled (Mix::dry, &SungFigures::gapMovesDb, mean) },
        { "gap movement, dry: worst (dB)", "<= 0.5", pooled (Mix::dry, &SungFigures::gapMovesDb, largest) },
        { "gap movement, bleed, music on its input, follow 100 %: mean", "<= 1",
          pooled (Mix::bleedMusicFollowed, &SungFigures::gapMovesDb, mean) },
        { "gap movement, bleed, music on its input, follow 100 %: worst", "<= 3",
          pooled (Mix::bleedMusicFollowed, &SungFigures::gapMovesDb, largest) },
        { "gap movement, bleed, music on its input, follow 0 %: mean", "<= 1",
          pooled (Mix::bleedMusicNotFollowed, &SungFigures::gapMovesDb, mean) },
        { "gap movement, bleed, music on its input, follow 0 %: worst", "<= 3",
          pooled (Mix::bleedMusicNotFollowed, &SungFigures::gapMovesDb, largest) },
        { "gap movement, bleed, no Music input: mean (dB)", "",
          pooled (Mix::bleedNoMusicInput, &SungFigures::gapMovesDb, mean) },
        { "gap movement, bleed, no Music input: worst (dB)", "",
          pooled (Mix::bleedNoMusicInput, &SungFigures::gapMovesDb, largest) },
        { "vocal to music, chorus less verse, follow 100 % (dB)", "within 1",
          meanOver (Mix::bleedMusicFollowed, &SungFigures::vocalToMusicDb) },
        { "largest gain step between samples, all sung takes (dB)", "",
          [] (auto& f, auto& t)
          {
              // Pools every sung take of all four mixes, then reports the largest step.
              std::vector<double> steps;
              for (auto mix :
                   { Mix::dry, Mix::bleedMusicFollowed, Mix::bleedMusicNotFollowed, Mix::bleedNoMusicInput })
                  for (auto* figures : sungTakes (f, t, mix))
                      if (figures->largestGainStepDb)
                          steps.push_back (*figures->largestGainStepDb);
              return largest (steps);
          } },
    };
    return table;
}

// Two decimals, or n/a, right-aligned in the column's width.
juce::String cell (std::optional<double> value, int width)
{
    return (value ? juce::String (*value, 2) : juce::String ("n/a")).paddedLeft (' ', width);
}
} // namespace

// Builds the takes, writes them to the work folder, runs each rider on each take it has a column
// for, and prints the speech table, the sung table and, with --takes, every take's figures.
// Returns 1 only for a bad --variant or missing sox.
int main (int argc, char* argv[])
{
    // Taken before anything else, so the time printed at the end covers building, riding and
    // measuring.
    const auto began = std::chrono::steady_clock::now();
    // Sets JUCE up for the program's whole run; every processor and file below is used inside it.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (argv[i]);
    // Returns the word after a flag. A flag that is absent, or last with nothing after it, gives
    // the default.
    auto option = [&] (const char* name, const juce::String& otherwise)
    {
        const auto at = arguments.indexOf (name);
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : otherwise;
    };
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // By default taviro-render is looked for beside this program; without it the offline column is
    // left out.
    const juce::File render (option ("--render", self.getSiblingFile ("taviro-render").getFullPathName()));
    Sources sources;
    // The default folder is reused between runs, so converted speech already there is read as it
    // is.
    sources.work = juce::File (option ("--work", "/tmp/taviro-ride-sound"));
    sources.work.createDirectory();
    const auto perTake = arguments.contains ("--takes");
    const auto sungOnly = arguments.contains ("--sung-only");
    // Take numbers count from 1; the default 0 means no trace.
    const auto traced = option ("--trace", "0").getIntValue(); // a take's number
    std::vector<int> variants;
    // Accepts "all" or a plain number below sungVariants. A minus sign or any other character
    // fails containsOnly, so negative numbers are refused along with words, and "--variant 4" is
    // refused too.
    if (const auto variant = option ("--variant", "0"); variant == "all")
        for (int v = 0; v < sungVariants; ++v)
            variants.push_back (v);
    else if (variant.containsOnly ("0123456789") && variant.isNotEmpty()
             && variant.getIntValue() < sungVariants)
        variants.push_back (variant.getIntValue());
    else
    {
        // A bad --variant stops the run before anything is built.
        std::cerr << "--variant takes a number from 0 to " << sungVariants - 1 << ", or all\n";
        return 1;
    }

    std::vector<Take> takes;
    if (! sungOnly)
    {
        // sox is checked only when speech takes are built, so --sung-only runs without it.
        if (! found ("sox"))
        {
            std::cerr << "taviro-ride-sound needs sox to convert the recorded speech (apt-get install sox)\n";
            return 1;
        }
        // At most 64 prompts; buildTakes' offsets wrap round a shorter list.
        loadRecordedSpeech (sources, 64);
        takes = buildTakes (sources);
    }
    // Takes before this index are speech and those from it on are sung; both tables and the
    // listing rely on that split.
    const auto speechTakes = takes.size();
    // Without fluidsynth the sung takes are noted as missing and the sung table is skipped.
    if (! found ("fluidsynth"))
        sources.problems.add (
            "fluidsynth not found (apt-get install fluidsynth fluid-soundfont-gm): the sung "
            "takes are left out");
    else
        for (auto variant : variants)
            for (auto& take : buildSungTakes (sources, variant))
                takes.push_back (std::move (take));
    // Every problem noted while building is printed before the tables.
    for (const auto& problem : sources.problems)
        std::cout << "note: " << problem << "\n";
    // File names count from 1, like the take numbers of --trace and --levels.
    auto fileOf = [&sources] (size_t t, const char* suffix = "")
    { return sources.work.getChildFile ("take-" + juce::String (t + 1) + suffix + ".wav"); };
    for (size_t t = 0; t < takes.size(); ++t)
    {
        // Every take and its bed are written for listening; a failed write goes unreported.
        writeWav (fileOf (t), takes[t].samples);
        if (! takes[t].music.empty())
            writeWav (fileOf (t, "-music"), takes[t].music);
    }
    // Lists each sung take with its files and what was built, so it can be found and listened to.
    if (takes.size() > speechTakes)
        std::cout << "\nsung takes, in " << sources.work.getFullPathName() << ":\n";
    for (auto t = speechTakes; t < takes.size(); ++t)
    {
        std::cout << "take " << t + 1 << " (" << fileOf (t).getFileName()
                  << (takes[t].music.empty() ? juce::String()
                                             : ", the Music input " + fileOf (t, "-music").getFileName())
                  << "): " << takes[t].name << ", "
                  << juce::String ((double) takes[t].samples.size() / sampleRate, 1) << " s\n";
        // Relies on every take after speechTakes carrying a Song.
        for (const auto& detail : takes[t].song->details)
            std::cout << "  " << detail << "\n";
    }
    // Written before any rider runs, so it describes the input only.
    if (const auto listed = option ("--levels", "0").getIntValue();
        listed > 0 && listed <= (int) takes.size())
    {
        const auto file = sources.work.getChildFile ("levels-" + juce::String (listed) + ".csv");
        // Deleted first, since the stream would otherwise add to the old file.
        file.deleteFile();
        juce::FileOutputStream levels (file);
        writeLevels (takes[(size_t) listed - 1], levels);
        std::cout << "the input's level per 20 ms of take " << listed << " in " << file.getFullPathName()
                  << "\n";
    }
    if (traced > 0 && traced <= (int) takes.size())
    {
        const auto file = sources.work.getChildFile ("trace-" + juce::String (traced) + ".csv");
        file.deleteFile();
        juce::FileOutputStream trace (file);
        trace << "seconds,level_db,periodicity,noise_floor_db,voice,voice_level_db,gain_db\n";
        const auto& take = takes[(size_t) traced - 1];
        // A ride of its own with the trace stream, separate from the Phrase column's ride below;
        // measure turns it into the phrase levels printed next.
        const auto ridden = measure (take, throughProcessor (take, Parameters::RideStyle::phrase, &trace));
        std::cout << "trace of take " << traced << " in " << file.getFullPathName()
                  << "; its phrases (Phrase):\n";
        for (const auto& p : ridden.phraseLevels)
            std::cout << "  at " << juce::String (p.startSeconds, 2) << " s: in " << juce::String (p.inDb, 2)
                      << " dB, out " << juce::String (p.outDb, 2) << " dB\n";
    }

    // The input must stay first: the summaries treat column 0 as the input and report its changes
    // as 0.
    std::vector<Rider> riders {
        { "input", [] (const Take& take) { return take.samples; } },
        { "Syllable",
          [] (const Take& take) { return throughProcessor (take, Parameters::RideStyle::syllable); } },
        { "Phrase",
          [] (const Take& take) { return throughProcessor (take, Parameters::RideStyle::phrase); } },
    };
    const auto work = sources.work;
    // The offline rider runs taviro-render on the WAV files with push 0, Phrase style and a 0.5 s
    // look-ahead, writing 32-bit output. With music it adds the bed and the take's follow
    // percentage.
    if (render.existsAsFile())
        riders.push_back ({ "Phrase 0.5 s", [render, work] (const Take& take)
                            {
                                juce::StringArray command { render.getFullPathName(),
                                                            "{in}",
                                                            "-o",
                                                            "{out}",
                                                            "--push",
                                                            "0",
                                                            "--style",
                                                            "phrase",
                                                            "--look-ahead",
                                                            "0.5",
                                                            "--quiet",
                                                            "--bits",
                                                            "32" };
                                if (! take.music.empty())
                                    command.addArray ({ "--music", "{bed}", "--music-follow",
                                                        juce::String (take.musicFollowPercent) });
                                // Goes through the shared ride-in and ride-out files of the work
                                // folder.
                                return throughProgram (take, work, command);
                            } });
    else
        std::cout << "note: no taviro-render at " << render.getFullPathName()
                  << " (--render PATH): the offline column is left out\n";
    // False for speech, so it appears only in the sung table, and shows n/a there if the plug-in
    // has no look-ahead parameter.
    riders.push_back ({ "plug-in 0.5 s",
                        [] (const Take& take)
                        { return throughProcessor (take, Parameters::RideStyle::phrase, nullptr, 0.5f); },
                        false });
    // Both ffmpeg riders get a speech column, and only dynaudnorm gets a sung column. Neither can
    // ride a take with music, so such takes read n/a under them.
    if (found ("ffmpeg"))
        for (const auto& [name, filter] :
             { std::pair { "dynaudnorm", "dynaudnorm=f=150:g=15" }, std::pair { "loudnorm", "loudnorm" } })
            riders.push_back ({ name,
                                [work, filter = juce::String (filter)] (const Take& take)
                                {
                                    if (! take.music.empty())
                                        return std::vector<float>(); // it cannot hear the music
                                    // ffmpeg resamples to 48 kHz and writes 32-bit float samples,
                                    // which readWav reads back at the take's length.
                                    return throughProgram (take, work,
                                                           { "ffmpeg", "-v", "error", "-y", "-i", "{in}",
                                                             "-af", filter, "-ar", "48000", "-c:a",
                                                             "pcm_f32le", "{out}" });
                                },
                                true, juce::String (name) != "loudnorm" });
    else
        std::cout
            << "note: ffmpeg not found (apt-get install ffmpeg): the dynaudnorm and loudnorm columns are "
               "left out\n";

    // Every rider on every take it has a column for.
    std::vector<std::vector<TakeFigures>> figures (riders.size());
    // One entry per rider and take, in the takes' order, so summaries can pair figures[t] with
    // takes[t]. Speech figures stay empty on sung takes, and sung figures on speech takes.
    std::vector<std::vector<SungFigures>> sungFigures (riders.size());
    for (size_t r = 0; r < riders.size(); ++r)
        for (const auto& take : takes)
        {
            const auto sung = take.song.has_value();
            // A rider runs only on the kind of take its flags allow.
            const auto output =
                (sung ? riders[r].sung : riders[r].speech) ? riders[r].ride (take) : std::vector<float>();
            // Any output not exactly the take's length, empty included, leaves both figures at
            // their defaults, which print as n/a.
            const auto complete = output.size() == take.samples.size();
            figures[r].push_back (complete && ! sung ? measure (take, output) : TakeFigures {});
            sungFigures[r].push_back (complete && sung ? measureSung (take, output) : SungFigures {});
        }

    if (speechTakes > 0)
    {
        // The speech takes' total length, rounded to whole seconds.
        std::cout << "\n"
                  << speechTakes << " takes, "
                  << juce::String (std::accumulate (takes.begin(), takes.begin() + (long) speechTakes, 0.0,
                                                    [] (double sum, const Take& t)
                                                    { return sum + (double) t.samples.size(); })
                                       / sampleRate,
                                   0)
                  << " s, in " << work.getFullPathName() << " (take-N.wav)\n\n";
        // Width of the figure column and of each rider's column.
        constexpr int figureWidth = 58, columnWidth = 13;
        std::cout << juce::String ("figure").paddedRight (' ', figureWidth);
        for (const auto& rider : riders)
            if (rider.speech)
                std::cout << rider.name.paddedLeft (' ', columnWidth);
        std::cout << "   goal (Phrase)\n";
        for (const auto& row : rows())
        {
            std::cout << juce::String (row.figure).paddedRight (' ', figureWidth);
            // Cells follow the riders' order and skip riders without a speech column, so they line
            // up under the headings printed above.
            for (size_t r = 0; r < riders.size(); ++r)
                if (riders[r].speech)
                    std::cout << cell (row.summary (figures[r], takes, r == 0), columnWidth);
            std::cout << "   " << row.goal << "\n";
        }
    }

    if (takes.size() > speechTakes)
    {
        std::cout << "\nsung takes " << speechTakes + 1 << " to " << takes.size() << ", "
                  << std::lround (std::accumulate (takes.begin() + (long) speechTakes, takes.end(), 0.0,
                                                   [] (double sum, const Take& t)
                                                   { return sum + (double) t.samples.size(); })
                                  / sampleRate)
                  << " s (Phrase 0.5 s: taviro-render --look-ahead 0.5; plug-in 0.5 s: the plug-in's "
                  << lookAheadParameterId << " at 0.5 s, n/a without it)\n\n";
        constexpr int figureWidth = 64, columnWidth = 14;
        std::cout << juce::String ("figure").paddedRight (' ', figureWidth);
        for (const auto& rider : riders)
            if (rider.sung)
                std::cout << rider.name.paddedLeft (' ', columnWidth);
        std::cout << "   goal (Phrase; 0.5 s: with the look-ahead)\n";
        // Each sung row's summary gets all takes and picks out its own mix.
        for (const auto& row : sungRows())
        {
            std::cout << juce::String (row.figure).paddedRight (' ', figureWidth);
            for (size_t r = 0; r < riders.size(); ++r)
                if (riders[r].sung)
                    std::cout << cell (row.summary (sungFigures[r], takes), columnWidth);
            std::cout << "   " << row.goal << "\n";
        }
    }

    // With --takes, one line of figures per rider for every take, speech or sung, and only for
    // riders that rode it.
    if (perTake)
        for (size_t t = 0; t < takes.size(); ++t)
        {
            std::cout << "\ntake " << t + 1 << ": " << takes[t].name << "\n";
            for (size_t r = 0; r < riders.size(); ++r)
            {
                // Sung takes print the sung figures, and only for riders with a sung column.
                if (takes[t].song)
                {
                    if (! riders[r].sung)
                        continue;
                    const auto& f = sungFigures[r][t];
                    // Indexed by the shape's value: vibrato, decay and swell, in the order
                    // HeldNote::Shape declares them.
                    std::vector<double> ranges[3];
                    for (const auto& held : f.heldNotes)
                        ranges[(int) held.shape].push_back (held.gainRangeDb);
                    std::cout << "  " << riders[r].name.paddedRight (' ', 14) << "spread"
                              << cell (f.lineSpreadDb, 6) << "  chorus-verse" << cell (f.chorusOverVerseDb, 6)
                              << "  held vib/dec/swell" << cell (median (ranges[0]), 6)
                              << cell (median (ranges[1]), 6) << cell (median (ranges[2]), 6) << "  breath"
                              << cell (mean (f.breathChangesDb), 6) << "  onset"
                              << cell (mean (f.onsetErrorsDb), 6) << "  entry"
                              << cell (mean (f.chorusEntriesDb), 6) << "  gaps"
                              << cell (mean (f.gapMovesDb), 6) << cell (largest (f.gapMovesDb), 6)
                              << "  to music" << cell (f.vocalToMusicDb, 6) << "  step"
                              << cell (f.largestGainStepDb, 6) << "\n";
                    continue;
                }
                // Speech takes skip riders without a speech column, such as the plug-in with its
                // look-ahead.
                if (! riders[r].speech)
                    continue;
                const auto& f = figures[r][t];
                std::cout << "  " << riders[r].name.paddedRight (' ', 14) << "spread"
                          << cell (f.phraseSpreadDb, 7) << "  range" << cell (f.phraseRangeDb, 7) << "  mean"
                          << cell (f.meanPhraseDb, 8) << "  snr" << cell (f.speechToNoiseChangeDb, 7)
                          << "  pump" << cell (f.pumpDb, 6) << "  inside"
                          << cell (median (f.insideVoiceRangesDb), 6) << "  breath"
                          << cell (mean (f.breathChangesDb), 6) << "  onset"
                          << cell (mean (f.onsetErrorsDb), 6) << "  sib" << cell (f.sibilantChangeDb, 6)
                          << "  noise" << cell (f.noiseChangeDb, 6) << "\n";
            }
        }
    // Wall time of the whole run, rounded to whole seconds.
    std::cout << "\n(in "
              << std::lround (
                     std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count())
              << " s)\n";
    return 0;
}
