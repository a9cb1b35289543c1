#!/usr/bin/env bash
# Installs the Debian packages TAVIRO needs. Safe to run again: packages already present are
# skipped, and apt is only touched when something is missing.
#   scripts/setup.sh demo   what `make demo` needs: building taviro-render and the plug-in
#                           formats, and the speech and sox the demo rides
#   scripts/setup.sh test   all of that and what the tests, the checked builds, the benchmarks,
#                           the Debian package and taviro-ride-sound need (the default)
set -euo pipefail

set_name="${1:-test}"

# juce-modules-source brings the framework's own build dependencies (GTK and WebKit headers among
# them); the libraries below are the ones the plug-in and the renderer link or compile against.
demo_packages=(
    build-essential cmake pkg-config
    juce-modules-source
    libasound2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libebur128-dev libsndfile1-dev libmpg123-dev libcli11-dev
    fonts-dejavu-core
    sox alsa-utils asterisk-core-sounds-en-wav
)

test_packages=(
    "${demo_packages[@]}"
    git
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev llvm
    dpkg-dev file serdi xdotool
    xvfb xauth
    parallel
    espeak-ng ffmpeg fluidsynth fluid-soundfont-gm
)

case "$set_name" in
    demo) packages=("${demo_packages[@]}") ;;
    test) packages=("${test_packages[@]}") ;;
    *)
        echo "usage: scripts/setup.sh [demo|test]" >&2
        exit 2
        ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages of the $set_name set are installed"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

# dpkg syncs every file it unpacks to the disk before moving it into place; for the few hundred
# packages of a first install that is a fifth of the time (measured: 282 s beside 351 s for the
# demo's), and an install cut short by a crash is repeated anyway.
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-unsafe-io "${missing[@]}"
