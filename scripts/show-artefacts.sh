#!/usr/bin/env bash
# Prints where the built plug-in formats are and how to install them.
set -euo pipefail
build_dir="${1:-build}"
artefacts="$(cd "$build_dir" && pwd)/Taviro_artefacts/Release"

echo
echo "TAVIRO is built:"
echo "  VST3        $artefacts/VST3/TAVIRO.vst3"
echo "  LV2         $artefacts/LV2/TAVIRO.lv2"
echo "  Standalone  $artefacts/Standalone/TAVIRO"
echo
echo "Install:"
echo "  sudo cmake --install $build_dir                        (under /usr/local)"
echo "  cmake -S . -B $build_dir -DTAVIRO_INSTALL_FOR_USER=ON && cmake --install $build_dir   (for this user)"
echo "  make package                                       (a .deb of the same)"
