#!/usr/bin/env bash
# The main job: builds a demo vocal from real recorded speech that Debian packages carry
# (voice prompts of asterisk-core-sounds-en-wav and alsa-utils), joined with deliberate level
# jumps of +/-10 dB and pauses, then rides it with taviro-render in both styles (and Phrase
# hearing half a second ahead, as offline renders may), prints a short report of each ride and
# the three side by side, and writes the ridden files and a plot of each ride.
# Nothing of these recordings is kept in the repository.
set -euo pipefail

build_dir="${1:-build}"
out_dir="${2:-out/demo}"
render="$build_dir/tools/taviro-render"
prompts=/usr/share/asterisk/sounds/en_US_f_Allison
alsa=/usr/share/sounds/alsa

# Speech segments in order, each with the gain it gets in the demo (dB).
segments=(
    "$prompts/demo-congrats.wav 0"
    "$alsa/Front_Center.wav -10"
    "$prompts/vm-options.wav +10"
    "$prompts/tt-monkeys.wav -10"
    "$alsa/Front_Left.wav +6"
    "$prompts/demo-abouttotry.wav -4"
    "$prompts/basic-pbx-ivr-main.wav +8"
    "$alsa/Rear_Right.wav -12"
    "$prompts/dir-intro.wav 0"
    "$prompts/demo-moreinfo.wav -10"
    "$prompts/conf-usermenu.wav +10"
    "$alsa/Side_Left.wav -6"
    "$prompts/demo-echotest.wav +4"
)

# The rides: a name (for the files), a title, and taviro-render's options.
rides=(
    "syllable|Syllable (the default)|"
    "phrase|Phrase|--style phrase"
    "phrase-ahead|Phrase, 0.5 s ahead|--style phrase --look-ahead 0.5"
)

mkdir -p "$out_dir"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Each phrase's place in the take, "start speech_end end" in seconds, one a line: the figures
# are measured over each phrase's speech.
places="$work/places.txt"
: >"$places"
list=()
index=0
start=0
for segment in "${segments[@]}"; do
    read -r file gain <<<"$segment"
    if [ ! -f "$file" ]; then
        echo "demo: missing $file (is $(dpkg -S "$file" 2>/dev/null | cut -d: -f1 || echo its package) installed?)" >&2
        exit 1
    fi
    index=$((index + 1))
    part="$work/$(printf '%02d' "$index").wav"
    # 48 kHz stereo, the level jump around -14 dB (the prompts peak near full scale), then a
    # pause of 0.3 to 1.1 s.
    pause=$(awk -v i="$index" 'BEGIN { printf "%.2f", 0.3 + (i * 37 % 9) / 10 }')
    sox -q "$file" -r 48000 -c 2 -b 24 "$part" gain $((gain - 14)) pad 0 "$pause" rate -v 48000
    length=$(soxi -D "$part")
    awk -v s="$start" -v l="$length" -v p="$pause" 'BEGIN { printf "%.6f %.6f %.6f\n", s, s + l - p, s + l }' >>"$places"
    start=$(awk -v s="$start" -v l="$length" 'BEGIN { printf "%.6f", s + l }')
    list+=("$part")
done

input="$out_dir/demo-vocal.wav"
sox -q "${list[@]}" "$input"

# A file's level in 20 ms frames (dB, one a line), measured on a mono copy at 8 kHz: enough for
# the level of speech, and quick to read in awk.
frame_levels() {
    sox "$1" -t dat -r 8000 -c 1 - |
        awk 'NR > 2 { sum += $2 * $2; if (++n == 160) { print 10 * log(sum / n + 1e-20) / log(10); sum = 0; n = 0 } }'
}

# From the input's and an output's frame levels, within each phrase's speech: the phrase spread
# (the standard deviation of the phrases' levels over their voice, the frames within 20 dB of the
# phrase's loudest) and what the ride did to the quiet parts inside the phrases (the gaps between
# words and sentences, breaths, the recording's room tone: frames more than 25 dB under the
# loudest, silence left out), as the mean of their gain less the gain of the voice around them.
figures() {
    awk 'FNR == 1 { file++ }
        file == 1 { from[++n] = $1; to[n] = $2; next }
        file == 2 { input[FNR] = $1; next }
        { output[FNR] = $1 }
        END {
            for (p = 1; p <= n; p++) {
                first = int(from[p] / 0.02) + 1; last = int(to[p] / 0.02); top = -200
                for (k = first; k <= last; k++) if (input[k] > top) top = input[k]
                power = 0; voiced = 0; gain = 0
                for (k = first; k <= last; k++)
                    if (input[k] >= top - 20) { power += 10 ^ (output[k] / 10); gain += output[k] - input[k]; voiced++ }
                level = 10 * log(power / voiced) / log(10); sum += level; squares += level * level
                for (k = first; k <= last; k++)
                    if (input[k] < top - 25 && input[k] > -100) { lift += output[k] - input[k] - gain / voiced; quiet++ }
            }
            mean = sum / n
            printf "%.1f %+.1f\n", sqrt(squares / n - mean * mean), lift / quiet
        }' "$places" "$@"
}

echo "demo: $(soxi -d "$input") of speech, ${#segments[@]} phrases from -12 to +10 dB with pauses between" \
    "them, in $input"

frame_levels "$input" >"$work/input.levels"
read -r spread _ < <(figures "$work/input.levels" "$work/input.levels")
ranges=()
spreads=("$spread")
quiet=("-")
titles=("input")
for ride in "${rides[@]}"; do
    IFS='|' read -r name title options <<<"$ride"
    output="$out_dir/demo-$name.wav"
    echo
    echo "$title: taviro-render $input -o $output${options:+ $options}"
    # shellcheck disable=SC2086 # the options are words
    "$render" "$input" -o "$output" --plot "$out_dir/demo-$name.png" $options >"$work/$name.txt"
    grep -E '^ +input +output$|^  (ride|loudness|range|output|rider gain|plot) ' "$work/$name.txt"
    read -r input_range output_range < <(awk '/^  range / { print $2, $4 }' "$work/$name.txt")
    [ ${#ranges[@]} -gt 0 ] || ranges=("$input_range")
    ranges+=("$output_range")
    frame_levels "$output" >"$work/$name.levels"
    read -r spread lift < <(figures "$work/input.levels" "$work/$name.levels")
    spreads+=("$spread")
    quiet+=("$lift")
    titles+=("$title")
done

echo
echo "Side by side:"
row() { printf '  %-47s %-7s %-24s %-8s %s\n' "$@"; }
row "" "${titles[@]}"
row "loudness range, EBU R 128 (LU)" "${ranges[@]}"
row "phrase spread, std of the phrases' levels (dB)" "${spreads[@]}"
row "gaps, breaths, room tone lifted (dB)" "${quiet[@]}"

cat <<EOF

Which style for which material (the plug-in's Ride Style switch, taviro-render's --style):
  Syllable  the classic fast ride: every syllable pulled into the zone, pauses and breaths lifted
            with it; a close-miked voice in a quiet booth.
  Phrase    sung vocals, and speech with room noise and breaths: it rides phrase by phrase, holds
            through pauses and does not move within a word or a held note. Hearing ahead
            (the plug-in's AHEAD lamp, --look-ahead 0.5 here) each phrase starts at its own gain.
The plots are $out_dir/demo-{syllable,phrase,phrase-ahead}.png.
Sung takes: \`make test\` also builds $build_dir/tools/taviro-ride-sound and installs fluidsynth and
a General MIDI sound font; \`$build_dir/tools/taviro-ride-sound --sung-only\` sings takes, rides them in
both styles and prints their figures, and leaves the takes in /tmp/taviro-ride-sound as WAV files.
EOF

scripts/show-artefacts.sh "$build_dir"
