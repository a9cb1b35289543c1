#pragma once

#include "Takes.h"

// Sung takes: melodies written as MIDI here, sung by a General MIDI voice patch of Debian's
// FluidR3 sound font (fluidsynth renders them), with a band (bass, piano, pad and drums from the
// same sound font) that bleeds into the vocal and plays on the Music input.
namespace RideSound
{
// Each variant has its own patch, key, tempo and line order: tuning on one take should hold on
// the others.
constexpr int sungVariants = 4;

// Variant `variant` (0 to sungVariants - 1) of the sung takes, four takes of one performance:
// the dry vocal, and the vocal with the band's bleed ridden with the band on the Music input
// followed at 100 %, connected but not followed (0 %), and without a Music input. Nothing (and a
// problem noted) if fluidsynth or the sound font is missing.
std::vector<Take> buildSungTakes (Sources& sources, int variant);
} // namespace RideSound
