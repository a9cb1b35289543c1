// taviro-ride-sound: measures how the ride sounds, as a benchmark measures speed. It builds takes
// from recorded speech (Debian's voice prompts) and synthetic speech (espeak-ng) with room noise,
// breaths, sibilant phrases, level steps, a whisper-to-shout ride and a song-like bed, rides them
// through the plug-in's processBlock in both styles, through taviro-render with a look-ahead, and
// through ffmpeg's dynaudnorm (f=150, g=15) and loudnorm, and prints one table of figures
// (Figures.h defines each). Run by hand:
//
//     build/tools/taviro-ride-sound [--render build/tools/taviro-render] [--work DIR] [--takes]
//
// --takes adds the figures of every take; --trace N writes what the Phrase ride found in take N,
// block by block, to trace-N.csv; --work keeps the converted speech and the takes (as
// WAV files to listen to) in DIR (default: a folder under /tmp, reused between runs).
#include "Figures.h"
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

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
    juce::String name;
    std::function<std::vector<float> (const Take&)> ride;
};

// With a trace file, one line per block of what the Phrase ride found: the newest frame's level,
// periodicity, the noise floor, whether it was voice, the voice's level and the law's gain.
std::vector<float> throughProcessor (const Take& take, Parameters::RideStyle style,
                                     juce::FileOutputStream* trace = nullptr)
{
    TaviroAudioProcessor processor;
    const auto withMusic = ! take.music.empty();
    if (withMusic)
    {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        processor.setBusesLayout (layout);
    }
    auto set = [&processor] (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set (Parameters::push.id, 0.0f);
    set (Parameters::rideStyle::id, (float) style);
    set (Parameters::musicFollow.id, withMusic ? 100.0f : 0.0f);
    constexpr int blockSize = 512;
    processor.prepareToPlay (sampleRate, blockSize);

    const auto latency = (size_t) processor.getLatencySamples();
    const auto length = take.samples.size();
    std::vector<float> output (length);
    juce::AudioBuffer<float> buffer (withMusic ? 4 : 2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < length + latency; start += blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, length + latency - start);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const auto at = start + (size_t) i;
            const auto voice = at < length ? take.samples[at] : 0.0f;
            buffer.setSample (0, i, voice);
            buffer.setSample (1, i, voice);
            if (withMusic)
            {
                const auto music = at < length ? take.music[at] : 0.0f;
                buffer.setSample (2, i, music);
                buffer.setSample (3, i, music);
            }
        }
        processor.processBlock (buffer, midi);
        if (trace != nullptr)
        {
            const auto& phrase = processor.getRider().phraseRide();
            const auto& frame = phrase.voiceDetector().lastFrame();
            *trace << juce::String ((double) (start + (size_t) n) / sampleRate, 3) << ","
                   << juce::String (frame.levelDb, 1) << "," << juce::String (frame.periodicity, 2) << ","
                   << juce::String (frame.noiseFloorDb, 1) << ","
                   << (frame.voice ? (frame.voiced ? "voiced" : "whisper") : "-") << ","
                   << juce::String (frame.voiceLevelDb, 1) << "," << juce::String (phrase.lawGainDb(), 2)
                   << "\n";
        }
        for (int i = 0; i < n; ++i)
            if (const auto at = start + (size_t) i; at >= latency)
                output[at - latency] = buffer.getSample (0, i);
    }
    return output;
}

bool writeWav (const juce::File& file, const std::vector<float>& samples)
{
    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (file.createOutputStream().release(), sampleRate, 1, 32, {}, 0));
    if (writer == nullptr)
        return false;
    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}

std::vector<float> readWav (const juce::File& file, size_t length)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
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
    const auto input = work.getChildFile ("ride-in.wav"), output = work.getChildFile ("ride-out.wav");
    const auto bed = work.getChildFile ("ride-bed.wav");
    if (! writeWav (input, take.samples) || (! take.music.empty() && ! writeWav (bed, take.music)))
        return {};
    output.deleteFile();
    for (auto& word : command)
        word = word.replace ("{in}", input.getFullPathName())
                   .replace ("{out}", output.getFullPathName())
                   .replace ("{bed}", bed.getFullPathName());
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return {};
    const auto errors = process.readAllProcessOutput();
    process.waitForProcessToFinish (600000);
    if (process.getExitCode() != 0)
    {
        std::cerr << command[0] << " failed on \"" << take.name << "\": " << errors << "\n";
        return {};
    }
    return readWav (output, take.samples.size());
}

bool found (const juce::String& program)
{
    juce::ChildProcess which;
    return which.start ({ "sh", "-c", "command -v " + program }) && which.readAllProcessOutput().isNotEmpty();
}

// One figure of the table: how it is summed over the takes, for one rider.
using Summary = std::function<std::optional<double> (const std::vector<TakeFigures>& perTake,
                                                     const std::vector<Take>& takes, bool input)>;

std::vector<const TakeFigures*> takesNamed (const std::vector<TakeFigures>& figures,
                                            const std::vector<Take>& takes,
                                            std::initializer_list<const char*> parts)
{
    std::vector<const TakeFigures*> chosen;
    for (size_t t = 0; t < takes.size(); ++t)
        for (const auto* part : parts)
            if (takes[t].name.contains (part))
                chosen.push_back (&figures[t]);
    return chosen;
}

std::optional<double> mean (const std::vector<double>& values)
{
    if (values.empty())
        return std::nullopt;
    return std::accumulate (values.begin(), values.end(), 0.0) / (double) values.size();
}

std::optional<double> median (std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}

struct Row
{
    const char* figure;
    const char* goal; // for the Phrase ride
    Summary summary;
};

const std::vector<Row>& rows()
{
    static const std::vector<Row> table {
        { "phrase spread, std of phrase levels (dB)", "<= 2.0; offline <= 1.5",
          [] (auto& f, auto& t, bool input)
          {
              std::vector<double> spreads;
              for (auto* figures : takesNamed (f, t, { "steps" }))
                  if (auto s = input ? figures->inputPhraseSpreadDb : figures->phraseSpreadDb)
                      spreads.push_back (*s);
              return mean (spreads);
          } },
        { "quiet take (-40) under the take at -30 (dB)", "",
          [] (auto& f, auto& t, bool)
          {
              const auto quiet = takesNamed (f, t, { "quiet take" }),
                         normal = takesNamed (f, t, { "take at -30" });
              if (quiet.empty() || normal.empty() || ! quiet[0]->meanPhraseDb || ! normal[0]->meanPhraseDb)
                  return std::optional<double>();
              return std::optional<double> (*normal[0]->meanPhraseDb - *quiet[0]->meanPhraseDb);
          } },
        { "speech-to-pause-noise change, worst take's mean (dB)", ">= -1.5",
          [] (auto& f, auto& t, bool input)
          {
              std::optional<double> worst;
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
              return mean (changes);
          } },
        { "first-100 ms onset error, mean |dB|", "offline <= 1.5",
          [] (auto& f, auto& t, bool input)
          {
              std::vector<double> errors;
              for (auto* figures : takesNamed (f, t, { "steps", "quiet", "steady" }))
                  for (auto e : figures->onsetErrorsDb)
                      errors.push_back (input ? 0.0 : std::abs (e));
              return mean (errors);
          } },
        { "whisper-to-shout spread, loudest - quietest phrase (dB)", "offline <= 8",
          [] (auto& f, auto& t, bool input)
          {
              const auto whisper = takesNamed (f, t, { "whisper" });
              if (whisper.empty())
                  return std::optional<double>();
              return input ? whisper[0]->inputPhraseRangeDb : whisper[0]->phraseRangeDb;
          } },
        { "music follow 100 %: vocal up for a chorus 6 dB up (dB)", "6",
          [] (auto& f, auto& t, bool input)
          {
              const auto song = takesNamed (f, t, { "song" });
              if (song.empty() || ! song[0]->musicFollowDb)
                  return std::optional<double>();
              return std::optional<double> (input ? 0.0 : *song[0]->musicFollowDb);
          } },
        { "pink noise alone (-65, -55, -45), worst level change (dB)", "within 1.5",
          [] (auto& f, auto& t, bool input)
          {
              std::optional<double> worst;
              for (auto* figures : takesNamed (f, t, { "noise alone" }))
                  if (figures->noiseChangeDb
                      && (! worst || std::abs (*figures->noiseChangeDb) > std::abs (*worst)))
                      worst = input ? 0.0 : *figures->noiseChangeDb;
              return worst;
          } },
    };
    return table;
}

juce::String cell (std::optional<double> value, int width)
{
    return (value ? juce::String (*value, 2) : juce::String ("n/a")).paddedLeft (' ', width);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (argv[i]);
    auto option = [&] (const char* name, const juce::String& otherwise)
    {
        const auto at = arguments.indexOf (name);
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : otherwise;
    };
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const juce::File render (option ("--render", self.getSiblingFile ("taviro-render").getFullPathName()));
    Sources sources;
    sources.work = juce::File (option ("--work", "/tmp/taviro-ride-sound"));
    sources.work.createDirectory();
    const auto perTake = arguments.contains ("--takes");
    const auto traced = option ("--trace", "0").getIntValue(); // a take's number

    if (! found ("sox"))
    {
        std::cerr << "taviro-ride-sound needs sox to convert the recorded speech (apt-get install sox)\n";
        return 1;
    }
    loadRecordedSpeech (sources, 64);
    const auto takes = buildTakes (sources);
    for (const auto& problem : sources.problems)
        std::cout << "note: " << problem << "\n";
    for (size_t t = 0; t < takes.size(); ++t)
        writeWav (sources.work.getChildFile ("take-" + juce::String (t + 1) + ".wav"), takes[t].samples);
    if (traced > 0 && traced <= (int) takes.size())
    {
        const auto file = sources.work.getChildFile ("trace-" + juce::String (traced) + ".csv");
        file.deleteFile();
        juce::FileOutputStream trace (file);
        trace << "seconds,level_db,periodicity,noise_floor_db,voice,voice_level_db,gain_db\n";
        const auto& take = takes[(size_t) traced - 1];
        const auto ridden = measure (take, throughProcessor (take, Parameters::RideStyle::phrase, &trace));
        std::cout << "trace of take " << traced << " in " << file.getFullPathName()
                  << "; its phrases (Phrase):\n";
        for (const auto& p : ridden.phraseLevels)
            std::cout << "  at " << juce::String (p.startSeconds, 2) << " s: in " << juce::String (p.inDb, 2)
                      << " dB, out " << juce::String (p.outDb, 2) << " dB\n";
    }

    std::vector<Rider> riders {
        { "input", [] (const Take& take) { return take.samples; } },
        { "Syllable",
          [] (const Take& take) { return throughProcessor (take, Parameters::RideStyle::syllable); } },
        { "Phrase",
          [] (const Take& take) { return throughProcessor (take, Parameters::RideStyle::phrase); } },
    };
    const auto work = sources.work;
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
                                    command.addArray ({ "--music", "{bed}", "--music-follow", "100" });
                                return throughProgram (take, work, command);
                            } });
    else
        std::cout << "note: no taviro-render at " << render.getFullPathName()
                  << " (--render PATH): the offline column is left out\n";
    if (found ("ffmpeg"))
        for (const auto& [name, filter] :
             { std::pair { "dynaudnorm", "dynaudnorm=f=150:g=15" }, std::pair { "loudnorm", "loudnorm" } })
            riders.push_back ({ name, [work, filter = juce::String (filter)] (const Take& take)
                                {
                                    if (! take.music.empty())
                                        return std::vector<float>(); // it cannot hear the music
                                    return throughProgram (take, work,
                                                           { "ffmpeg", "-v", "error", "-y", "-i", "{in}",
                                                             "-af", filter, "-ar", "48000", "-c:a",
                                                             "pcm_f32le", "{out}" });
                                } });
    else
        std::cout
            << "note: ffmpeg not found (apt-get install ffmpeg): the dynaudnorm and loudnorm columns are "
               "left out\n";

    // Every rider on every take.
    std::vector<std::vector<TakeFigures>> figures (riders.size());
    for (size_t r = 0; r < riders.size(); ++r)
        for (const auto& take : takes)
        {
            const auto output = riders[r].ride (take);
            figures[r].push_back (output.size() == take.samples.size() ? measure (take, output)
                                                                       : TakeFigures {});
        }

    std::cout << "\n"
              << takes.size() << " takes, "
              << juce::String (std::accumulate (takes.begin(), takes.end(), 0.0,
                                                [] (double sum, const Take& t)
                                                { return sum + (double) t.samples.size(); })
                                   / sampleRate,
                               0)
              << " s, in " << work.getFullPathName() << " (take-N.wav)\n\n";
    constexpr int figureWidth = 58, columnWidth = 13;
    std::cout << juce::String ("figure").paddedRight (' ', figureWidth);
    for (const auto& rider : riders)
        std::cout << rider.name.paddedLeft (' ', columnWidth);
    std::cout << "   goal (Phrase)\n";
    for (const auto& row : rows())
    {
        std::cout << juce::String (row.figure).paddedRight (' ', figureWidth);
        for (size_t r = 0; r < riders.size(); ++r)
            std::cout << cell (row.summary (figures[r], takes, r == 0), columnWidth);
        std::cout << "   " << row.goal << "\n";
    }

    if (perTake)
        for (size_t t = 0; t < takes.size(); ++t)
        {
            std::cout << "\ntake " << t + 1 << ": " << takes[t].name << "\n";
            for (size_t r = 0; r < riders.size(); ++r)
            {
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
    return 0;
}
