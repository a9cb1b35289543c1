/*
 * Turns the render tool's command line into a RenderOptions, checks it, and supplies the usage
 * text. parseRenderOptions makes one pass over the arguments, range-checking numbers through
 * strictNumber, and then checks how the options fit together, returning either options or a single
 * error message. checkFormatFor and checkRenderPaths are separate steps that take the parsed
 * options and return an error text or an empty string. checkFormatFor needs the input's sample
 * rate, and checkRenderPaths looks at the file system. outputFor is the one rule for naming
 * outputs, and the path checks call it, so collisions are judged on the same names the render
 * uses.
 */
#include "RenderOptions.h"

#include "AudioInput.h"

#include <algorithm>
#include <cmath>

juce::String renderUsage()
{
    using namespace Parameters;
    // Formats one parameter's limits for the help text, e.g. (-6, 6, 0) gives "-6 ... 6 (default
    // 0)"; the values come from Parameters, so the help follows any change to the ranges.
    auto range = [] (float minimum, float maximum, float defaultValue)
    {
        return juce::String (minimum) + " ... " + juce::String (maximum) + " (default "
               + juce::String (defaultValue) + ")";
    };

    return "usage: taviro-render INPUT... (-o OUTPUT | --out-dir DIR) [--target DB] [--zone DB] [--push DB]\n"
           "                     [--block N] [--bits 16|24|32] [--plot FILE.png] [--true-peak] [--json] "
           "[--quiet]\n"
           "                     [--ride-out FILE.csv] [--ride-in FILE.csv]\n"
           "                     [--loudness LUFS] [--ceiling-tp DBTP] [--preset "
           "podcast|broadcast|streaming]\n"
           "                     [--format wav|flac|ogg|opus|mp3] [--bitrate KBPS]\n"
           "                     [--files-from FILE|-] [--jsonl] [--skip-existing]\n"
           "\n"
           "Rides the level of vocal recordings with TAVIRO and writes files of the same length,\n"
           "aligned sample for sample with their inputs; optionally delivers them to a loudness\n"
           "target under a true-peak ceiling.\n"
           "\n"
           "  -o OUTPUT        the output file (one input only); its extension chooses the format:\n"
           "                   .wav, .flac, .ogg (Vorbis), .opus or .mp3\n"
           "  --out-dir DIR    folder for the outputs, named after the inputs (several inputs run in "
           "parallel)\n"
           "  --target DB      target level, "
           + range (target::minimum, target::maximum, target::defaultValue)
           + "\n"
             "  --zone DB        zone width, "
           + range (zoneWidth.minimum, zoneWidth.maximum, zoneWidth.defaultValue)
           + "\n"
             "  --push DB        push gain, "
           + range (push.minimum, push.maximum, push.defaultValue)
           + "\n"
             "  --block N        host block size, 1 ... 65536 (default 512)\n"
             "  --bits B         WAV: 16, 24 (default) or 32 (float); FLAC: 16 or 24\n"
             "  --format F       the format written with --out-dir: wav (default), flac, ogg, opus, mp3\n"
             "  --bitrate KBPS   for .ogg, .opus and .mp3: 16 ... 320 (default: the encoder's)\n"
             "  --loudness LUFS  bring the ridden output to this integrated loudness (EBU R 128),\n"
             "                   -40 ... -5, with one static gain, then hold the true peak under\n"
             "                   --ceiling-tp\n"
             "  --ceiling-tp DB  true-peak ceiling, -9 ... 0 dBTP (default -1 with --loudness)\n"
             "  --preset P       podcast (-16 LUFS, -1 dBTP), broadcast (-23, -1), streaming (-14, -1);\n"
             "                   --loudness and --ceiling-tp given as well take precedence\n"
             "  --files-from F   read input paths from F, one a line (- for standard input)\n"
             "  --jsonl          print one JSON object per file as each finishes\n"
             "  --skip-existing  leave an output that is newer than its input alone (reported as skipped)\n"
             "  --plot FILE.png  draw the ride over time (one input only)\n"
             "  --true-peak      also measure true peak (slower)\n"
             "  --ride-out FILE.csv  write the applied ride, one row per block: \"seconds,gain_db\"\n"
             "                   (the block's end and the gain its ramp reaches there; one input only)\n"
             "  --ride-in FILE.csv   render with this ride instead of the rider (linear between rows,\n"
             "                   ramped per block as the plug-in's Read mode; one input only)\n"
             "  --json           print the report as JSON on standard output\n"
             "  --quiet          no progress bar and no text report\n"
             "  --version        print the version and stop\n"
             "\n"
             "Exit status: 0 when every file was rendered (or skipped); 1 when something could not be read "
             "or\n"
             "written (nothing is left behind); 2 for a command line it does not understand; 3 when an\n"
             "input held fewer frames than its header claims (what it held is rendered and reported);\n"
             "130 or 143 when stopped by SIGINT or SIGTERM (no file is left half-written).\n";
}

// Accepts a number only if strtod consumes the whole trimmed text and the result is finite: "1e1"
// gives 10, while "4dB" fails the character whitelist and "--5" leaves characters strtod did not
// consume.
std::optional<double> strictNumber (const juce::String& text)
{
    // Trimming first lets " 4 " pass, since strtod would otherwise stop before the trailing space.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtod (trimmed.toRawUTF8(), &end);
    // isfinite rejects an overflowing value such as "1e999", which strtod turns into infinity;
    // "nan" and "inf" never get this far because their letters fail the whitelist.
    if (end == nullptr || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// With --out-dir, input /a/take.flac and format "mp3" map to DIR/take.mp3; with -o, every index
// gets the one output file, so the index only matters for --out-dir.
juce::File RenderOptions::outputFor (size_t index) const
{
    if (outputDir != juce::File())
        return outputDir.getChildFile (inputs[index].getFileNameWithoutExtension() + "." + format);
    return output;
}

namespace
{
// Extensions are listed in lower case; callers lowercase before comparing.
const juce::StringArray outputFormats { "wav", "flac", "ogg", "opus", "mp3" };
} // namespace

bool isKnownOutputFormat (const juce::String& extension)
{
    // Lowercasing makes the match case-insensitive: "WAV" and "Flac" both count as known.
    return outputFormats.contains (extension.toLowerCase());
}

bool isLossyFormat (const juce::String& format)
{
    // Compares exactly, so it expects the lowercased format that the parser stores.
    return format == "ogg" || format == "opus" || format == "mp3";
}

juce::String checkFormatFor (const RenderOptions& options, double sampleRate)
{
    // The rate is truncated to int before it is looked up, so only the integer part of a
    // fractional rate is compared.
    const auto rate = (int) sampleRate;
    auto among = [rate] (std::initializer_list<int> rates)
    { return std::find (rates.begin(), rates.end(), rate) != rates.end(); };
    // One decimal in the message, e.g. 44100 Hz reads "44.1 kHz".
    const auto kHz = juce::String (sampleRate / 1000.0, 1) + " kHz";
    if (options.format == "opus" && ! among ({ 8000, 12000, 16000, 24000, 48000 }))
        return "Opus is written at 8, 12, 16, 24 or 48 kHz, not " + kHz
               + "; write .wav or .flac, or resample first";
    if (options.format == "mp3" && ! among ({ 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 }))
        return "MP3 is written at 8 to 48 kHz, not " + kHz + "; write .wav or .flac, or resample first";
    // Only opus and mp3 have rate limits here; every rate passes for wav, flac and ogg.
    return {};
}

namespace
{
// A relative argument resolves against the current working directory.
juce::File fileFromArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

// A failure carries no options, only the message.
ParsedOptions failure (const juce::String& message) { return { std::nullopt, message }; }
} // namespace

// Later options override earlier ones, e.g. the last of two --target values wins. Some errors
// return at once and the rest are caught at the end of each iteration, so an unknown option fails
// even when --help is also given. A lone "-" is not an option and becomes an input path.
ParsedOptions parseRenderOptions (const juce::StringArray& arguments)
{
    RenderOptions options;
    // Tracks whether -o appeared, for the either/or check against --out-dir after the loop.
    bool haveOutput = false;
    bool formatGiven = false;
    // Kept apart from options so that a preset, applied after the loop, fills only the one that
    // was not given, in whatever order the arguments came.
    std::optional<double> loudness, ceiling;
    // Appended after the positional inputs once the loop ends, wherever --files-from stood.
    std::vector<juce::File> listed; // --files-from

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Consumes the next argument whatever it looks like: in "--target --zone", "--zone"
        // becomes the value of --target and then fails as a number.
        auto value = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };

        // The bounds are inclusive; target's own type decides the cast, e.g. the parsed double
        // becomes float for targetDb.
        auto numberInRange = [&] (const char* name, double low, double high, auto& target) -> juce::String
        {
            const auto text = value();
            if (! text)
                return juce::String (name) + " needs a value";
            const auto number = strictNumber (*text);
            if (! number || *number < low || *number > high)
                return juce::String (name) + " must be a number from " + juce::String (low) + " to "
                       + juce::String (high) + ", not \"" + *text + "\"";
            target = static_cast<std::decay_t<decltype (target)>> (*number);
            return {};
        };

        // Parses as a double and then rejects fractions: "1e3" gives a block size of 1000, and
        // "2.5" fails. target is written even on error, but the caller stops on the returned
        // error.
        auto wholeNumberInRange = [&] (const char* name, double low, double high, int& target) -> juce::String
        {
            double number = 0;
            auto error = numberInRange (name, low, high, number);
            // Whole-number checks run only after the range check passed, so the range message
            // takes priority.
            if (error.isEmpty() && number != std::floor (number))
                error = juce::String (name) + " must be a whole number";
            target = (int) number;
            return error;
        };

        // Handlers that fail without returning leave their message here, and it is checked after
        // the branch.
        juce::String error;
        if (argument == "-h" || argument == "--help")
            options.help = true;
        else if (argument == "--version")
            options.version = true;
        else if (argument == "-o" || argument == "--output")
        {
            const auto text = value();
            if (! text || text->isEmpty())
                return failure ("-o needs an output file");
            options.output = fileFromArgument (*text);
            haveOutput = true;
            // Drops the dot and lowercases, e.g. "Take.WAV" gives "wav".
            const auto extension =
                options.output.getFileExtension().trimCharactersAtStart (".").toLowerCase();
            // An existing folder skips the extension error, and checkRenderPaths later reports it
            // as a folder; format then holds whatever extension the folder name had.
            if (! isKnownOutputFormat (extension) && ! options.output.isDirectory()) // a folder: said later
                return failure ("cannot write \"" + options.output.getFileName()
                                + "\": give -o a .wav, .flac, .ogg, .opus or .mp3 file");
            options.format = extension;
        }
        else if (argument == "--out-dir")
        {
            const auto text = value();
            if (! text || text->isEmpty())
                return failure ("--out-dir needs a folder");
            options.outputDir = fileFromArgument (*text);
        }
        else if (argument == "--target")
            error = numberInRange ("--target", Parameters::target::minimum, Parameters::target::maximum,
                                   options.targetDb);
        else if (argument == "--zone")
            error = numberInRange ("--zone", Parameters::zoneWidth.minimum, Parameters::zoneWidth.maximum,
                                   options.zoneDb);
        else if (argument == "--push")
            error =
                numberInRange ("--push", Parameters::push.minimum, Parameters::push.maximum, options.pushDb);
        else if (argument == "--block")
            error = wholeNumberInRange ("--block", 1.0, 65536.0, options.blockSize);
        else if (argument == "--bits")
        {
            // Only the exact strings pass, so "024" or " 24" is rejected.
            const auto text = value();
            if (! text || (*text != "16" && *text != "24" && *text != "32"))
                return failure ("--bits must be 16, 24 or 32");
            options.bits = text->getIntValue();
            // Recorded separately because bits defaults to 24, and the lossy and FLAC checks must
            // tell an explicit choice from the default.
            options.bitsGiven = true;
        }
        else if (argument == "--format")
        {
            const auto text = value();
            // isKnownOutputFormat is case-insensitive, so "FLAC" is accepted and stored lowercased
            // on the next line.
            if (! text || ! isKnownOutputFormat (*text))
                return failure ("--format must be wav, flac, ogg, opus or mp3");
            options.format = text->toLowerCase();
            formatGiven = true;
        }
        else if (argument == "--bitrate")
            error = wholeNumberInRange ("--bitrate", 16.0, 320.0, options.bitrateKbps);
        else if (argument == "--loudness")
        {
            double lufs = 0;
            // The if-initializer stores the message in error for the shared check and records the
            // value only when it is empty.
            if (error = numberInRange ("--loudness", -40.0, -5.0, lufs); error.isEmpty())
                loudness = lufs;
        }
        else if (argument == "--ceiling-tp")
        {
            double dbtp = 0;
            if (error = numberInRange ("--ceiling-tp", -9.0, 0.0, dbtp); error.isEmpty())
                ceiling = dbtp;
        }
        else if (argument == "--preset")
        {
            const auto text = value();
            // Case-sensitive: "Podcast" is rejected.
            if (! text || ! juce::StringArray ({ "podcast", "broadcast", "streaming" }).contains (*text))
                return failure ("--preset must be podcast, broadcast or streaming");
            options.preset = *text;
        }
        else if (argument == "--files-from")
        {
            // May be given more than once; each list is appended to the one before.
            const auto text = value();
            if (! text || text->isEmpty())
                return failure ("--files-from needs a file, or - for standard input");
            juce::String list;
            if (*text == "-")
            {
                juce::MemoryOutputStream all;
                // A length of -1 reads standard input to its end before parsing goes on.
                all.writeFromInputStream (
                    *std::make_unique<juce::FileInputStream> (juce::File ("/dev/stdin")), -1);
                list = all.toString();
            }
            else
            {
                const auto file = fileFromArgument (*text);
                if (! file.existsAsFile())
                    return failure ("--files-from: " + file.getFullPathName() + " does not exist");
                list = file.loadFileAsString();
            }
            juce::StringArray lines;
            // Splits on line breaks; blank lines are skipped and each name is trimmed, so leading
            // or trailing spaces in a file name are lost.
            lines.addLines (list);
            for (const auto& line : lines)
                if (line.trim().isNotEmpty())
                    listed.push_back (fileFromArgument (line.trim()));
        }
        else if (argument == "--jsonl")
            options.jsonLines = true;
        else if (argument == "--skip-existing")
            options.skipExisting = true;
        else if (argument == "--plot")
        {
            const auto text = value();
            if (! text || text->isEmpty())
                return failure ("--plot needs a PNG file name");
            options.plot = fileFromArgument (*text);
            // Checked after the path is resolved, so only the final name's extension matters.
            if (! options.plot.hasFileExtension ("png"))
                return failure ("--plot writes PNG: give it a file name ending in .png");
        }
        else if (argument == "--ride-out" || argument == "--ride-in")
        {
            const auto text = value();
            if (! text || text->isEmpty())
                return failure (argument + " needs a CSV file");
            (argument == "--ride-out" ? options.rideOut : options.rideIn) = fileFromArgument (*text);
        }
        else if (argument == "--true-peak")
            options.truePeak = true;
        else if (argument == "--json")
            options.json = true;
        else if (argument == "--quiet" || argument == "-q")
            options.quiet = true;
        else if (argument.startsWith ("-") && argument != "-")
            return failure ("unknown option " + argument);
        else
            options.inputs.push_back (fileFromArgument (argument));

        // The first failing value ends parsing with its message.
        if (error.isNotEmpty())
            return failure (error);
    }

    // --help or --version succeeds without inputs and skips every consistency check below.
    if (options.help || options.version)
        return { options, {} };
    options.inputs.insert (options.inputs.end(), listed.begin(), listed.end());
    if (options.inputs.empty())
        return failure ("no input file given");

    // A preset fills in what was not given on its own.
    if (options.preset.isNotEmpty())
    {
        // Only the three names accepted at --preset can reach here, so anything other than podcast
        // or broadcast is streaming.
        const auto presetLoudness = options.preset == "podcast"     ? -16.0
                                    : options.preset == "broadcast" ? -23.0
                                                                    : -14.0;
        // An explicit --loudness or --ceiling-tp keeps its value over the preset's.
        loudness = loudness.value_or (presetLoudness);
        ceiling = ceiling.value_or (-1.0);
    }
    options.loudnessLufs = loudness;
    // --loudness -18 alone gives a ceiling of -1; --ceiling-tp -2 without a loudness is stored
    // with loudnessLufs left empty.
    options.ceilingTpDb = loudness && ! ceiling ? std::optional<double> (-1.0) : ceiling;

    // Rejected even when --format names the same format as the -o extension.
    if (formatGiven && haveOutput)
        return failure ("--format goes with --out-dir; with -o the file's extension chooses the format");
    // Only an explicit --bits triggers this, since the default 24 is not counted.
    if (isLossyFormat (options.format) && options.bitsGiven)
        return failure ("--bits does not apply to ." + options.format
                        + ", which is encoded from floating point");
    if (options.format == "flac" && options.bits == 32)
        return failure (
            "FLAC holds 16 or 24-bit samples, not 32-bit float; give --bits 16 or 24, or write .wav");
    // A given bitrate is at least 16, so a value above 0 means --bitrate was given.
    if (options.bitrateKbps > 0 && ! isLossyFormat (options.format))
        return failure ("--bitrate is for .ogg, .opus and .mp3 outputs");
    if (options.json && options.jsonLines)
        return failure ("give --json (one report at the end) or --jsonl (a line per file), not both");
    // Fails when both are given and also when neither is: true == true, or false == false.
    if (haveOutput == (options.outputDir != juce::File()))
        return failure ("give either -o OUTPUT (one input) or --out-dir DIR");
    if (haveOutput && options.inputs.size() > 1)
        return failure ("-o takes one input; use --out-dir for several");
    if (options.plot != juce::File() && options.inputs.size() > 1)
        return failure ("--plot takes one input");
    if ((options.rideOut != juce::File() || options.rideIn != juce::File()) && options.inputs.size() > 1)
        return failure ("--ride-out and --ride-in take one input");
    // Writing the curve over its own input would destroy the curve being read.
    if (options.rideOut != juce::File() && options.rideOut == options.rideIn)
        return failure ("--ride-out would overwrite the --ride-in curve");

    return { options, {} };
}

// Returns the first problem found, in order: inputs, the output folder, each output, the ride
// curve, then the plot. An empty string means all passed.
juce::String checkRenderPaths (const RenderOptions& options)
{
    for (const auto& input : options.inputs)
        if (const auto reason = AudioInput::unreadableReason (input); reason.isNotEmpty())
            return reason;

    if (options.outputDir != juce::File())
    {
        if (! options.outputDir.isDirectory())
            return "output folder " + options.outputDir.getFullPathName() + " does not exist";
        if (! options.outputDir.hasWriteAccess())
            return "cannot write to output folder " + options.outputDir.getFullPathName();
    }

    // Outputs seen so far, for collision checks: with --out-dir and format wav, a/take.wav and
    // b/take.flac both map to DIR/take.wav and are refused.
    std::vector<juce::File> outputs;
    for (size_t i = 0; i < options.inputs.size(); ++i)
    {
        // Uses the same naming rule as the render, so the checks apply to the files that will
        // actually be written.
        const auto output = options.outputFor (i);
        for (const auto& input : options.inputs)
            if (output == input)
                return "output " + output.getFullPathName() + " is also an input; choose another name";
        for (const auto& earlier : outputs)
            if (earlier == output)
                return "two inputs would both be written to " + output.getFullPathName();
        // The plot is compared with every output here, so the plot block below only needs to check
        // the inputs.
        if (output == options.plot)
            return "the plot and the output are both " + output.getFullPathName();
        // Catches an -o pointing at an existing folder, which the parser let through.
        if (output.isDirectory())
            return "cannot write " + output.getFullPathName()
                   + ": it is a folder; give -o a file name, or use --out-dir for a folder";
        if (! output.getParentDirectory().isDirectory())
            return "output folder " + output.getParentDirectory().getFullPathName() + " does not exist";
        if (! output.getParentDirectory().hasWriteAccess())
            return "cannot write to " + output.getParentDirectory().getFullPathName();
        outputs.push_back (output);
    }

    if (options.rideOut != juce::File())
    {
        // The ride curve must not be the plot, any output or any input; parsing has already
        // refused the case where it equals --ride-in.
        if (options.rideOut == options.plot
            || std::find (outputs.begin(), outputs.end(), options.rideOut) != outputs.end()
            || std::find (options.inputs.begin(), options.inputs.end(), options.rideOut)
                   != options.inputs.end())
            return "the ride curve " + options.rideOut.getFullPathName()
                   + " would overwrite another file of this run";
        if (options.rideOut.isDirectory())
            return "cannot write the ride curve to " + options.rideOut.getFullPathName() + ": it is a folder";
        if (! options.rideOut.getParentDirectory().isDirectory()
            || ! options.rideOut.getParentDirectory().hasWriteAccess())
            return "cannot write the ride curve to " + options.rideOut.getParentDirectory().getFullPathName();
    }

    if (options.plot != juce::File())
    {
        // Overwriting an input with the plot image would destroy the source audio.
        for (const auto& input : options.inputs)
            if (options.plot == input)
                return "the plot " + options.plot.getFullPathName() + " is also an input";
        if (options.plot.isDirectory())
            return "cannot write the plot to " + options.plot.getFullPathName() + ": it is a folder";
        // Needs both an existing parent folder and write access to it; either failure gives the
        // same message.
        if (! options.plot.getParentDirectory().isDirectory()
            || ! options.plot.getParentDirectory().hasWriteAccess())
            return "cannot write the plot to " + options.plot.getParentDirectory().getFullPathName();
    }
    return {};
}
