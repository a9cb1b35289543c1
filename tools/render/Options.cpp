/*
 * Turns the tool's command line, and any --config file, into a RenderOptions or a one-line
 * refusal, and checks that a run can start. Declared registers every option with CLI11 as text, so
 * parseRenderOptions reads numbers itself, applies presets and the rules between options, and
 * stops at the first problem; renderHelp builds the same declaration only to print help.
 * checkFormatFor tests the chosen format against an input's sample rate and channels, and
 * checkRenderPaths checks folders and refuses any output that lands on a file the run reads or on
 * another output.
 */
#include "Options.h"

#include "ConfigKeys.h"
#include "EncodedOutput.h"
#include "SameFile.h"
#include "StrictNumber.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
const char* const description =
    "Rides the level of vocal recordings with TAVIRO and writes files of the same length, aligned\n"
    "sample for sample with their inputs; optionally delivers them to a loudness target under a\n"
    "true-peak ceiling.";

const char* const footer =
    "Every option can also be given as --option=value, and in a --config file (TOML or INI: one\n"
    "\"key = value\" a line, the keys being the long options without their dashes, such as\n"
    "out-dir = \"ridden\" or preset = \"podcast\"); the command line takes precedence.\n"
    "\n"
    "Loudness is measured as EBU R 128 does (ITU-R BS.1770): a mono file as one channel, as\n"
    "libebur128 and ffmpeg measure it by default.\n"
    "\n"
    "Exit status:\n"
    "  0    every file was rendered (or skipped)\n"
    "  1    something could not be read or written (nothing is left behind)\n"
    "  2    a command line or curve file it does not understand, an output it cannot write, or\n"
    "       one that is a file the run reads (an input, the bed, the --ride-in curve, the --config\n"
    "       file, the --files-from list) or another output, by any route (said before any work)\n"
    "  3    an input held fewer frames than its header claims (what it held is rendered)\n"
    "  4    a delivery could not reach its loudness target under its ceiling (or the ride is\n"
    "       silent): the nearest it came is written, and the report says by how much it missed\n"
    "  128 + the signal's number: 129, 130, 131, 141, 143, ...\n"
    "       stopped by a signal that would end the program (SIGHUP, SIGINT, SIGQUIT, SIGPIPE or a\n"
    "       reader of standard output that went away, SIGTERM, ...): no file is left, an earlier one\n"
    "       is untouched; once every output is in place a signal comes too late, and the run ends\n"
    "       as it would; one the run was started ignoring (nohup) stays ignored\n";

// How far ahead the phrase ride may hear, and what a preset gives it.
constexpr double maximumLookAheadSeconds = 2.0;
constexpr double presetLookAheadSeconds = 0.5;

// Builds the "minimum ... maximum (default d)" part of an option's help from a parameter's limits,
// so the help and the range checks read the same numbers.
juce::String range (double minimum, double maximum, double defaultValue)
{
    return juce::String (minimum) + " ... " + juce::String (maximum) + " (default "
           + juce::String (defaultValue) + ")";
}

// The command line's options, as CLI11 declares them. Values are taken as text and checked
// afterwards, so that every number is read by the one strict reader and every refusal says the
// same thing whether it came from the command line or a configuration file.
struct Declared
{
    // Binds every option to a string or bool member; renderHelp and parseRenderOptions each build
    // one on their own app, so the help lists the options the parser accepts.
    explicit Declared (CLI::App& app)
    {
        using namespace Parameters;
        app.set_help_flag ("-h,--help", "print this help and stop");
        // Positional arguments are collected in order into inputs; --files-from adds more after
        // them.
        app.add_option ("INPUT", inputs, "the recordings to ride: WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3")
            ->type_name ("FILE");
        add (app, "-o,--output", output, "FILE",
             "the output file (one input only); its extension chooses the format: .wav, .flac, .ogg "
             "(Vorbis), .opus or .mp3");
        add (app, "--out-dir", outDir, "DIR",
             "folder for the outputs, named after the inputs (several inputs run in parallel)");
        add (app, "--target", target, "DB",
             ("target level, " + range (target::minimum, target::maximum, target::defaultValue))
                 .toStdString());
        add (app, "--zone", zone, "DB",
             ("zone width, " + range (zoneWidth.minimum, zoneWidth.maximum, zoneWidth.defaultValue))
                 .toStdString());
        add (app, "--push", push, "DB",
             ("push gain, "
              + range (Parameters::push.minimum, Parameters::push.maximum, Parameters::push.defaultValue))
                 .toStdString());
        add (app, "--style", style, "S",
             "how the ride rides: syllable (default; follows the voice syllable by syllable, as the "
             "plug-in by default) or phrase (voice only, at phrase speed, holding through pauses, breaths "
             "and room noise; the presets' style)");
        add (app, "--floor", floor, "DB",
             ("under this level the ride lifts nothing, "
              + range (rideFloor.minimum, rideFloor.maximum, rideFloor.defaultValue))
                 .toStdString());
        add (app, "--range", rideRange, "DB",
             ("the most the ride boosts or cuts, "
              + range (Parameters::rideRange.minimum, Parameters::rideRange.maximum,
                       Parameters::rideRange.defaultValue))
                 .toStdString());
        add (app, "--look-ahead", lookAhead, "SECONDS",
             ("how far ahead the phrase ride hears, so that a phrase starts at its own gain, 0 ... "
              + juce::String (maximumLookAheadSeconds) + " (default 0, as the plug-in; "
              + juce::String (presetLookAheadSeconds) + " with a preset)")
                 .toStdString());
        add (app, "--block", block, "N", "host block size, 1 ... 65536 (default 512)");
        add (app, "--bits", bits, "B", "WAV: 16, 24 (default) or 32 (float); FLAC: 16 or 24");
        add (app, "--format", format, "F",
             "the format written with --out-dir: wav (default), flac, ogg, opus, mp3");
        add (app, "--bitrate", bitrate, "KBPS",
             "for .ogg, .opus and .mp3, in kbit/s (default for speech: MP3 128 stereo, 64 mono, constant; "
             "Opus 96 and 64; Vorbis about 128 and 64)");
        add (app, "--loudness", loudness, "LUFS",
             "bring the ridden output to this integrated loudness (EBU R 128), -40 ... -5, with one static "
             "gain, then hold the true peak under --ceiling-tp");
        add (app, "--ceiling-tp", ceiling, "DBTP",
             "true-peak ceiling, -9 ... 0 dBTP (default -1 with --loudness); a lossy output holds it as "
             "decoded");
        add (app, "--preset", preset, "P",
             "podcast (-16 LUFS, -1 dBTP), broadcast (-23, -1), streaming (-14, -1), ridden in the phrase "
             "style with a look-ahead; --loudness, --ceiling-tp, --style and --look-ahead given as well take "
             "precedence");
        add (app, "--files-from", filesFrom, "FILE",
             "read input paths from FILE, one a line (- for standard input)");
        app.add_flag ("--jsonl", jsonLines, "print one JSON object per file as each finishes");
        app.add_flag ("--skip-existing", skipExisting,
                      "leave an output that is newer than its input alone (reported as skipped)");
        add (app, "--plot", plot, "FILE.png", "draw the ride over time (one input only)");
        app.add_flag ("--true-peak", truePeak, "also measure true peak (slower)");
        add (app, "--ride-out", rideOut, "FILE.csv",
             "write the applied ride: \"seconds,gain_db\", a row at each block's end and at every bend of "
             "the ride within one (the time and the gain its ramp reaches there; one input only)");
        add (app, "--music", music, "BED",
             "the music the vocal sits in (same rate, read in step; shorter counts as silence after "
             "its end): the ride zone follows its level (one input only)");
        add (app, "--music-follow", musicFollow, "PCT",
             "how much the zone follows the music, 0 ... 100 % (default 100 with --music)");
        add (app, "--music-offset", musicOffset, "DB",
             "where the vocal sits over the music, -12 ... 12 dB (default 0)");
        add (app, "--ride-in", rideIn, "FILE.csv",
             "render with this ride instead of the rider (the gain a straight line from row to row, as "
             "the ride that wrote it; one input only)");
        app.add_flag ("--json", json, "print the report as JSON on standard output");
        app.add_flag ("-q,--quiet", quiet, "no progress bar and no text report");
        app.add_flag ("--version", version, "print the version and stop");
        // --config has no default file, so without it no configuration is read; parseRenderOptions
        // later records the file it named.
        app.set_config ("--config", "", "read options from a TOML or INI file")->type_name ("FILE");
        app.allow_config_extras (CLI::config_extras_mode::error); // a mistyped key is not ignored
    }

    // Every valued option goes through here, so each is bound as text with the type name shown in
    // help, and none is converted by CLI11.
    static void add (CLI::App& app, const std::string& names, std::string& value, const std::string& type,
                     const std::string& text)
    {
        app.add_option (names, value, text)->type_name (type);
    }

    // Raw texts as given; an omitted option leaves its string empty, which is why presence is
    // asked of the app with count() rather than read from here.
    std::vector<std::string> inputs;
    std::string output, outDir, target, zone, push, style, floor, rideRange, lookAhead, block, bits, format,
        bitrate, loudness, ceiling, preset, filesFrom, plot, rideOut, rideIn, music, musicFollow, musicOffset;
    bool jsonLines = false, skipExisting = false, truePeak = false, json = false, quiet = false,
         version = false;
};

// Resolves an argument against the current working directory, so relative paths name files where
// the tool was started.
juce::File fileFromArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

// A parse that yields no options, only the message to print.
ParsedOptions failure (const juce::String& message) { return { std::nullopt, message }; }

// CLI11's own wording for what it refuses, in this tool's: one line naming the option.
juce::String describe (const CLI::ParseError& error, const CLI::App& app)
{
    // An argument CLI11 could not place: the first one left over is named, or none if nothing
    // remains.
    if (dynamic_cast<const CLI::ExtrasError*> (&error) != nullptr)
    {
        const auto extras = app.remaining();
        return "unknown option " + juce::String (extras.empty() ? std::string() : extras.front());
    }
    // An unknown key in the configuration file: CLI11's message after its fixed prefix holds the
    // key, handed with the config file to describeUnknownConfigKey; a message without the prefix,
    // or no config file recorded, falls through.
    if (dynamic_cast<const CLI::ConfigError*> (&error) != nullptr)
    {
        const std::string prefix = "INI was not able to parse ";
        const auto* config = app.get_config_ptr();
        if (const std::string what = error.what();
            what.rfind (prefix, 0) == 0 && config != nullptr && ! config->results().empty())
            return describeUnknownConfigKey (what.substr (prefix.size()),
                                             fileFromArgument (config->results().front()));
    }
    // Anything else keeps only the first line of CLI11's message.
    return juce::String (error.what()).upToFirstOccurrenceOf ("\n", false, false);
}
} // namespace

// Declares the options on a fresh app of its own, only to render CLI11's help text with the tool's
// description and footer.
juce::String renderHelp()
{
    CLI::App app (description, "taviro-render");
    Declared declared (app);
    app.footer (footer);
    return app.help();
}

// With --out-dir the name is the input's without its extension plus the format, e.g.
// takes/vox.aiff with format flac gives DIR/vox.flac; with -o every index gives the one output,
// which parseRenderOptions allows for one input only.
juce::File RenderOptions::outputFor (size_t index) const
{
    if (outputDir != juce::File())
        return outputDir.getChildFile (inputs[index].getFileNameWithoutExtension() + "." + format);
    return output;
}

// An explicit --bitrate wins; otherwise a default chosen by format and channel count.
int RenderOptions::bitrateFor (int channels, double sampleRate) const
{
    if (bitrateKbps > 0)
        return bitrateKbps;
    // Anything under two channels counts as mono for the defaults.
    const auto mono = channels < 2;
    // The MP3 default is capped at the highest rate the sample rate allows, so a default bitrate
    // never exceeds the ceiling checkFormatFor enforces.
    if (format == "mp3")
        return std::min (mono ? 64 : 128, EncodedOutput::mp3HighestKbps (sampleRate));
    if (format == "opus")
        return mono ? 64 : 96;
    return mono ? 64 : 128; // Vorbis: a target of its variable rate
}

namespace
{
const juce::StringArray outputFormats { "wav", "flac", "ogg", "opus", "mp3" };
} // namespace

bool isKnownOutputFormat (const juce::String& extension)
{
    return outputFormats.contains (extension.toLowerCase());
}

bool isLossyFormat (const juce::String& format)
{
    return format == "ogg" || format == "opus" || format == "mp3";
}

namespace
{
// A rate as a person reads it: "48 kHz", "44.1 kHz", "11.025 kHz"; one that is not a whole
// multiple of 5 Hz, as a rate a person would choose is, in hertz ("44056 Hz").
juce::String rateText (double sampleRate)
{
    // Rounded to whole hertz to test whether the rate is whole and a multiple of 5.
    const auto hertz = (juce::int64) std::llround (sampleRate);
    // Otherwise it is printed in hertz, with three decimals only if it has a fraction: 44056 gives
    // "44056 Hz".
    if ((double) hertz != sampleRate || hertz % 5 != 0)
        return juce::String (sampleRate, hertz == sampleRate ? 0 : 3) + " Hz";
    // Three decimals, then trailing zeros and a bare point go: 44100 gives "44.100", "44.1", so
    // "44.1 kHz"; 48000 gives "48.000", "48.", "48 kHz". The point stops the loop, so zeros before
    // it, as in 100000, stay.
    auto kHz = juce::String ((double) hertz / 1000.0, 3);
    while (kHz.endsWithChar ('0'))
        kHz = kHz.dropLastCharacters (1);
    return kHz.trimCharactersAtEnd (".") + " kHz";
}
} // namespace

// Refuses a format the input's rate or channels cannot be written in, before any work: Opus and
// MP3 rates are checked here with a message naming the rate, MP3 bitrates against its limits, then
// FLAC and the lossy formats are probed through EncodedOutput; WAV passes.
Refusal checkFormatFor (const RenderOptions& options, double sampleRate, int channels)
{
    const auto refused = [] (const juce::String& why) { return Refusal::because (why, ExitStatus::refused); };
    const auto rate = rateText (sampleRate);
    // True only for a whole rate in the list: 44100.5 truncates to 44100 but fails the second
    // test.
    auto among = [sampleRate] (std::initializer_list<int> rates)
    {
        return std::find (rates.begin(), rates.end(), (int) sampleRate) != rates.end()
               && sampleRate == (int) sampleRate;
    };
    if (options.format == "opus" && ! among ({ 8000, 12000, 16000, 24000, 48000 }))
        return refused ("Opus is written at 8, 12, 16, 24 or 48 kHz, not " + rate
                        + "; write .wav or .flac, or resample first");
    if (options.format == "mp3")
    {
        if (! among ({ 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 }))
            return refused ("MP3 is written at 8, 11.025, 12, 16, 22.05, 24, 32, 44.1 or 48 kHz, not " + rate
                            + "; write .wav or .flac, or resample first");
        // The bitrate the file would really get, default or given, is what is checked.
        const auto kbps = options.bitrateFor (channels, sampleRate);
        if (kbps > EncodedOutput::mp3HighestKbps (sampleRate))
            return refused ("MP3 at " + rate + " has at most "
                            + juce::String (EncodedOutput::mp3HighestKbps (sampleRate)) + " kbit/s, not "
                            + juce::String (kbps));
        // Checked after the ceiling, so a bitrate outside both limits is reported as too high.
        if (const auto lowest = EncodedOutput::mp3LowestExactKbps (sampleRate, channels); kbps < lowest)
            return refused ("MP3 at " + rate + (channels > 1 ? " stereo" : " mono") + " is written at "
                            + juce::String (lowest) + " kbit/s or more, not " + juce::String (kbps)
                            + ": below that it cannot say how much to trim, and would decode longer than its "
                              "input");
    }
    // FLAC passes its bit depth and the lossy formats their bitrate; each passes 0 for what does
    // not apply to it.
    if (isLossyFormat (options.format) || options.format == "flac")
        return EncodedOutput::probe (
            options.format, sampleRate, channels, options.format == "flac" ? options.bits : 0,
            isLossyFormat (options.format) ? options.bitrateFor (channels, sampleRate) : 0);
    // WAV needs no probe.
    return {};
}

// Works in stages: CLI11 parse, help and version, numbers, paths and choices, inputs, presets and
// style, and last the rules between options; the first problem found is returned alone.
ParsedOptions parseRenderOptions (const std::vector<std::string>& arguments)
{
    CLI::App app (description, "taviro-render");
    Declared given (app);
    app.footer (footer);

    RenderOptions options;
    try
    {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed (arguments.rbegin(), arguments.rend());
        app.parse (reversed);
    }
    catch (const CLI::CallForHelp&)
    {
        // Help asked for returns at once with help set and nothing else checked.
        options.help = true;
        return { options, {} };
    }
    catch (const CLI::ParseError& error)
    {
        return failure (describe (error, app));
    }
    // --version is read only after a clean parse, so an unknown option still fails, and it skips
    // every check below, including the need for an input.
    if (given.version)
    {
        options.version = true;
        return { options, {} };
    }
    // The config file CLI11 read is kept, resolved like any argument, so checkRenderPaths can
    // refuse writing over it.
    if (const auto* config = app.get_config_ptr(); config != nullptr && ! config->results().empty())
        options.config = fileFromArgument (config->results().front());

    // Whether an option was given; its text alone cannot tell an omitted option from an empty one.
    auto isGiven = [&app] (const char* name) { return app.count (name) > 0; };

    // A number from an option's text, within its range; the error names the option.
    auto number = [] (const char* name, const std::string& text, double low, double high,
                      auto& target) -> juce::String
    {
        // No value from strictNumber, or one outside low to high, gives a message naming the
        // option, its range and the text as given.
        const auto value = strictNumber (juce::String (text));
        if (! value || *value < low || *value > high)
            return juce::String (name) + " must be a number from " + juce::String (low) + " to "
                   + juce::String (high) + ", not \"" + juce::String (text) + "\"";
        // Converted to whatever type the target has, so one lambda serves every numeric field.
        target = static_cast<std::decay_t<decltype (target)>> (*value);
        return {};
    };
    auto wholeNumber = [&number] (const char* name, const std::string& text, double low, double high,
                                  int& target) -> juce::String
    {
        // Read as a double first so that a fraction can be caught: --block 256.5 passes the range
        // but is refused as not whole.
        double value = 0;
        auto error = number (name, text, low, high, value);
        if (error.isEmpty() && value != std::floor (value))
            error = juce::String (name) + " must be a whole number";
        // The target is written even when an error is returned, but every caller returns the error
        // before using it.
        target = (int) value;
        return error;
    };

    // Kept unset unless given, so a preset can fill in only what was left out.
    std::optional<double> loudness, ceiling;
    const auto haveOutput = isGiven ("--output");
    {
        juce::String error;
        using namespace Parameters;
        // Each check runs only while no error has been found, so the first bad number, in this
        // order, is the one reported.
        if (isGiven ("--target"))
            error = number ("--target", given.target, target::minimum, target::maximum, options.targetDb);
        if (error.isEmpty() && isGiven ("--zone"))
            error = number ("--zone", given.zone, zoneWidth.minimum, zoneWidth.maximum, options.zoneDb);
        if (error.isEmpty() && isGiven ("--push"))
            error = number ("--push", given.push, push.minimum, push.maximum, options.pushDb);
        if (error.isEmpty() && isGiven ("--floor"))
            error = number ("--floor", given.floor, rideFloor.minimum, rideFloor.maximum, options.floorDb);
        if (error.isEmpty() && isGiven ("--range"))
            error =
                number ("--range", given.rideRange, rideRange.minimum, rideRange.maximum, options.rangeDb);
        if (error.isEmpty() && isGiven ("--look-ahead"))
            error = number ("--look-ahead", given.lookAhead, 0.0, maximumLookAheadSeconds,
                            options.lookAheadSeconds);
        if (error.isEmpty() && isGiven ("--block"))
            error = wholeNumber ("--block", given.block, 1.0, 65536.0, options.blockSize);
        if (error.isEmpty() && isGiven ("--music-follow"))
            error = number ("--music-follow", given.musicFollow, musicFollow.minimum, musicFollow.maximum,
                            options.musicFollowPercent);
        if (error.isEmpty() && isGiven ("--music-offset"))
            error = number ("--music-offset", given.musicOffset, musicOffset.minimum, musicOffset.maximum,
                            options.musicOffsetDb);
        if (error.isEmpty() && isGiven ("--bitrate"))
            error = wholeNumber ("--bitrate", given.bitrate, 16.0, 320.0, options.bitrateKbps);
        // One scratch value serves both, copied into the optional only when its check passed.
        double value = 0;
        if (error.isEmpty() && isGiven ("--loudness"))
            if (error = number ("--loudness", given.loudness, -40.0, -5.0, value); error.isEmpty())
                loudness = value;
        if (error.isEmpty() && isGiven ("--ceiling-tp"))
            if (error = number ("--ceiling-tp", given.ceiling, -9.0, 0.0, value); error.isEmpty())
                ceiling = value;
        if (error.isNotEmpty())
            return failure (error);
    }

    // -o sets the format from its extension, leading dot dropped and lowered: Take.WAV gives wav.
    if (haveOutput)
    {
        if (given.output.empty())
            return failure ("-o needs an output file");
        options.output = fileFromArgument (given.output);
        const auto extension = options.output.getFileExtension().trimCharactersAtStart (".").toLowerCase();
        if (! isKnownOutputFormat (extension) && ! options.output.isDirectory()) // a folder: said later
            return failure ("cannot write \"" + options.output.getFileName()
                            + "\": give -o a .wav, .flac, .ogg, .opus or .mp3 file");
        options.format = extension;
    }
    if (isGiven ("--out-dir"))
    {
        if (given.outDir.empty())
            return failure ("--out-dir needs a folder");
        options.outputDir = fileFromArgument (given.outDir);
    }
    if (isGiven ("--bits"))
    {
        // Only these exact texts pass, so stoi below cannot fail; whether the depth suits the
        // format is checked once the format is known.
        if (given.bits != "16" && given.bits != "24" && given.bits != "32")
            return failure ("--bits must be 16, 24 or 32");
        options.bits = std::stoi (given.bits);
        // Recorded apart from the value, since bits alone cannot tell a given --bits from the
        // default, and a lossy format refuses only a given one.
        options.bitsGiven = true;
    }
    if (isGiven ("--format"))
    {
        // Any case is accepted here, since isKnownOutputFormat lowers it, and the stored format is
        // lowered too.
        if (! isKnownOutputFormat (given.format))
            return failure ("--format must be wav, flac, ogg, opus or mp3");
        // With -o the format is already set from the extension, so --format is refused rather than
        // overriding it.
        if (haveOutput)
            return failure ("--format goes with --out-dir; with -o the file's extension chooses the format");
        options.format = juce::String (given.format).toLowerCase();
    }
    if (isGiven ("--preset"))
    {
        // StringArray::contains compares case-sensitively here, so only lower-case names pass.
        if (! juce::StringArray ({ "podcast", "broadcast", "streaming" }).contains (given.preset))
            return failure ("--preset must be podcast, broadcast or streaming");
        options.preset = given.preset;
    }
    // Only validated here; the style is applied once presets are known.
    if (isGiven ("--style") && given.style != "syllable" && given.style != "phrase")
        return failure ("--style must be syllable or phrase");
    // Each entry binds an option's name, its given text, the file it fills and what it needs; an
    // empty value is refused, otherwise the text becomes a file against the working directory.
    for (const auto& [name, text, target, needs] :
         { std::tuple { "--plot", &given.plot, &options.plot, "a PNG file name" },
           std::tuple { "--ride-out", &given.rideOut, &options.rideOut, "a CSV file" },
           std::tuple { "--ride-in", &given.rideIn, &options.rideIn, "a CSV file" },
           std::tuple { "--music", &given.music, &options.music, "an audio file" } })
        if (isGiven (name))
        {
            if (text->empty())
                return failure (juce::String (name) + " needs " + needs);
            *target = fileFromArgument (*text);
        }
    // Only the plot's extension is checked here; its folder is checked in checkRenderPaths.
    if (options.plot != juce::File() && ! options.plot.hasFileExtension ("png"))
        return failure ("--plot writes PNG: give it a file name ending in .png");
    options.jsonLines = given.jsonLines;
    options.skipExisting = given.skipExisting;
    options.truePeak = given.truePeak;
    options.json = given.json;
    options.quiet = given.quiet;

    // Command-line inputs come first, then those from the list, in its order.
    for (const auto& input : given.inputs)
        options.inputs.push_back (fileFromArgument (input));
    if (isGiven ("--files-from"))
    {
        if (given.filesFrom.empty())
            return failure ("--files-from needs a file, or - for standard input");
        juce::String list;
        // Recorded as the list's file so checkRenderPaths compares outputs with whatever standard
        // input is.
        if (given.filesFrom == "-")
        {
            // Whatever standard input is: a list redirected from a file is that file.
            options.filesFrom = juce::File ("/dev/stdin");
            juce::MemoryOutputStream all;
            // -1 reads to the end of the stream, so the whole list is in memory before any path is
            // taken.
            all.writeFromInputStream (*std::make_unique<juce::FileInputStream> (juce::File ("/dev/stdin")),
                                      -1);
            list = all.toString();
        }
        else
        {
            const auto file = fileFromArgument (given.filesFrom);
            if (! file.existsAsFile())
                return failure ("--files-from: " + file.getFullPathName() + " does not exist");
            list = file.loadFileAsString();
            options.filesFrom = file;
        }
        // A line is a path as it is: only its ending goes (spaces can belong to a name).
        juce::StringArray lines;
        // Split on newline only, so a CRLF list leaves a carriage return on each line, trimmed
        // below; empty lines are skipped.
        lines.addTokens (list, "\n", {});
        for (const auto& line : lines)
            if (const auto path = line.trimCharactersAtEnd ("\r"); path.isNotEmpty())
                options.inputs.push_back (fileFromArgument (path));
    }
    // Counted after the list, so inputs given only through --files-from are enough.
    if (options.inputs.empty())
        return failure ("no input file given");

    // A preset fills in what was not given on its own.
    if (options.preset.isNotEmpty())
    {
        // Any preset other than podcast and broadcast is streaming, which the check above leaves
        // as the only other one.
        const auto presetLoudness = options.preset == "podcast"     ? -16.0
                                    : options.preset == "broadcast" ? -23.0
                                                                    : -14.0;
        // value_or keeps a --loudness or --ceiling-tp given: --preset broadcast --loudness -24
        // delivers -24 LUFS under -1 dBTP.
        loudness = loudness.value_or (presetLoudness);
        ceiling = ceiling.value_or (-1.0);
    }
    options.loudnessLufs = loudness;
    // A loudness without a ceiling gets -1 dBTP; a ceiling alone stays as given with no loudness
    // target: --loudness -18 gives -18 and -1, --ceiling-tp -2 alone gives no target and -2.
    options.ceilingTpDb = loudness && ! ceiling ? std::optional<double> (-1.0) : ceiling;

    // A preset rides in the phrase style and hears ahead, unless told otherwise; a curve played
    // back has no rider to hear ahead.
    const auto phrase = isGiven ("--style") ? given.style == "phrase" : options.preset.isNotEmpty();
    // --style wins; without it a preset means phrase, and no preset means syllable.
    options.style = phrase ? LevelRider::Style::phrase : LevelRider::Style::syllable;
    // Checked against the style as resolved, so --preset with --look-ahead passes but --preset
    // --style syllable --look-ahead does not.
    if (isGiven ("--look-ahead") && ! phrase)
        return failure ("--look-ahead is for the phrase style: give --style phrase");
    if (isGiven ("--look-ahead") && isGiven ("--ride-in"))
        return failure (
            "--look-ahead cannot go with --ride-in: a curve played back has no rider to hear ahead");
    // Defaulted only when not given: 0.5 s for a preset ridden in phrase style without --ride-in,
    // else 0; --style phrase without a preset stays at 0.
    if (! isGiven ("--look-ahead"))
        options.lookAheadSeconds =
            phrase && options.preset.isNotEmpty() && ! isGiven ("--ride-in") ? presetLookAheadSeconds : 0.0;

    // The format is settled by now, from -o, --format or its default, so checks that depend on it
    // come here.
    if (isLossyFormat (options.format) && options.bitsGiven)
        return failure ("--bits does not apply to ." + options.format
                        + ", which is encoded from floating point");
    if (options.format == "flac" && options.bits == 32)
        return failure (
            "FLAC holds 16 or 24-bit samples, not 32-bit float; give --bits 16 or 24, or write .wav");
    // bitrateKbps above zero means --bitrate was given, since its accepted range starts at 16.
    if (options.bitrateKbps > 0 && ! isLossyFormat (options.format))
        return failure ("--bitrate is for .ogg, .opus and .mp3 outputs");
    if (options.json && options.jsonLines)
        return failure ("give --json (one report at the end) or --jsonl (a line per file), not both");
    // Equal when both or neither are given; either way the run has no single place to write.
    if (haveOutput == (options.outputDir != juce::File()))
        return failure ("give either -o OUTPUT (one input) or --out-dir DIR");
    if (haveOutput && options.inputs.size() > 1)
        return failure ("-o takes one input; use --out-dir for several");
    if (options.plot != juce::File() && options.inputs.size() > 1)
        return failure ("--plot takes one input");
    if ((options.rideOut != juce::File() || options.rideIn != juce::File()) && options.inputs.size() > 1)
        return failure ("--ride-out and --ride-in take one input");
    if (options.music != juce::File() && options.inputs.size() > 1)
        return failure ("--music takes one input: the bed of that one take");
    if ((isGiven ("--music-follow") || isGiven ("--music-offset")) && options.music == juce::File())
        return failure ("--music-follow and --music-offset go with --music");
    if (options.skipExisting && (options.rideOut != juce::File() || options.plot != juce::File()))
        return failure ("--skip-existing cannot go with --ride-out or --plot: a file it skips has no ride to "
                        "write or draw");

    return { options, {} };
}

// Checked before any work: the output folder first, then that no output coincides with anything
// read or with another output, then that each output's own place is writable. Collisions return
// the refused status; a missing or unwritable place returns failed.
Refusal checkRenderPaths (const RenderOptions& options)
{
    const auto refused = [] (const juce::String& why) { return Refusal::because (why, ExitStatus::refused); };
    const auto failed = [] (const juce::String& why) { return Refusal::because (why, ExitStatus::failed); };

    // Only with --out-dir; with -o the output's folder is checked in the last loop.
    if (options.outputDir != juce::File())
    {
        if (options.outputDir.existsAsFile())
            return failed ("output folder " + options.outputDir.getFullPathName()
                           + " is a file, not a folder");
        if (! options.outputDir.isDirectory())
            return failed ("output folder " + options.outputDir.getFullPathName() + " does not exist");
        if (! options.outputDir.hasWriteAccess())
            return failed ("cannot write to output folder " + options.outputDir.getFullPathName());
    }

    // Everything the run reads and everything it writes, each with what a person calls it.
    struct Role
    {
        juce::File file;
        juce::String name;
    };
    // Every file read or written, with the name used in messages; entries still equal to
    // juce::File() are left out.
    std::vector<Role> read, written;
    for (const auto& input : options.inputs)
        read.push_back ({ input, "an input" });
    // Optional reads join only when set, juce::File() standing for unset.
    for (const auto& [file, name] : { std::pair { options.music, "the music bed (--music)" },
                                      std::pair { options.rideIn, "the curve it plays (--ride-in)" },
                                      std::pair { options.config, "the settings file (--config)" },
                                      std::pair { options.filesFrom, "the list of inputs (--files-from)" } })
        if (file != juce::File())
            read.push_back ({ file, name });
    // One output per input, from outputFor; with -o and one input this is the single file.
    for (size_t i = 0; i < options.inputs.size(); ++i)
        written.push_back ({ options.outputFor (i), "the output" });
    if (options.rideOut != juce::File())
        written.push_back ({ options.rideOut, "the ride curve (--ride-out)" });
    if (options.plot != juce::File())
        written.push_back ({ options.plot, "the plot (--plot)" });

    // Nothing written lands on what the run reads, nor on another file it writes: compared as
    // files, before any work.
    for (size_t w = 0; w < written.size(); ++w)
    {
        // Each output is compared with every file read, then with each output before it, so every
        // pair is tried once and the first clash found is reported.
        const auto& [file, name] = written[w];
        for (const auto& other : read)
            if (isSameFile (file, other.file))
                return refused (name + " " + file.getFullPathName() + " is also " + other.name
                                + ": it would be overwritten; choose another name");
        // Two entries both named "the output" mean two inputs map to one file, e.g. a/vox.wav and
        // b/vox.flac under --out-dir with format wav both become DIR/vox.wav.
        for (size_t before = 0; before < w; ++before)
            if (isSameFile (file, written[before].file))
                return refused (written[before].name == name
                                    ? "two inputs would both be written to " + file.getFullPathName()
                                    : written[before].name + " and " + name + " would both be written to "
                                          + file.getFullPathName() + "; choose another name");
    }

    // Reached only when no clash was found, so a clash is reported as refused even when its folder
    // is also missing.
    for (const auto& [file, name] : written)
    {
        if (file.isDirectory())
            return failed ("cannot write " + name + " " + file.getFullPathName()
                           + ": it is a folder; give a file name"
                           + (name == "the output" ? ", or use --out-dir for a folder" : ""));
        // The parent must already exist; it is not created here.
        if (! file.getParentDirectory().isDirectory())
            return failed ("cannot write " + name + ": folder " + file.getParentDirectory().getFullPathName()
                           + " does not exist");
        if (! file.getParentDirectory().hasWriteAccess())
            return failed ("cannot write " + name + " to " + file.getParentDirectory().getFullPathName());
    }
    return {};
}
