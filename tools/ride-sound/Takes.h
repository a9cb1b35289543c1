#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// The takes the sound tool rides: recorded and synthetic speech put together with room noise,
// breaths, level steps, sibilant phrases, a whisper-to-shout ride and a song-like bed, and sung
// takes (SungTakes.h), with everything the figures need to know about where what lies.
namespace RideSound
{
constexpr double sampleRate = 48000.0;
constexpr int frameLength = 960; // 20 ms: the unit every figure is measured in

struct Span
{
    juce::int64 start, end; // samples
};

struct Phrase
{
    Span span;
    // Per 20 ms frame of the phrase (from span.start): how it sounded before noise was added.
    std::vector<float> cleanDb;
    std::vector<bool> sibilant, vowel; // frames classified on the clean speech
};

// A sung take's held note: the part of it that is held, from 250 ms after it starts to its end
// (before the singer lets go), and how its level moves there.
struct HeldNote
{
    enum class Shape
    {
        vibrato, // a steady level, the pitch moving ±45 cents at 5.5 Hz
        decay,   // falling 8 dB (with the vibrato)
        swell    // rising 8 dB (with the vibrato)
    };
    Shape shape;
    Span held;
    int line; // the phrase it ends
};

// What a sung take holds beyond its lines (its phrases), breaths and gaps (its pauses).
struct Song
{
    enum class Mix
    {
        dry,                   // the vocal, its breaths and room noise
        bleedMusicFollowed,    // and the band's bleed; the band on the Music input, followed 100 %
        bleedMusicNotFollowed, // the same at Music Follow 0 % (the music connected, not followed)
        bleedNoMusicInput      // the bleed alone, without a Music input
    };
    Mix mix = Mix::dry;
    int variant = 0;
    std::vector<bool> chorusLine; // per phrase: sung in a chorus (12 dB over the verse)
    std::vector<HeldNote> heldNotes;
    Span intro { 0, 0 };       // before the first line and its breath: the band alone, or the room
    juce::StringArray details; // what was built, measured on its parts
};

struct Take
{
    juce::String name;
    std::vector<float> samples; // mono, 48 kHz: what the rider gets
    std::vector<float> music;   // the bed on the music input, or empty
    std::vector<Phrase> phrases;
    std::vector<Span> breaths;
    std::vector<Span> pauses;          // silence between phrases (room noise only), breaths left out
    std::optional<float> noiseDb;      // a take of room noise alone: its level
    juce::int64 chorusStart = -1;      // song takes: the bed's louder part starts here (verse before)
    float musicFollowPercent = 100.0f; // with music: how much the ride follows it
    std::optional<Song> song;          // sung takes
};

// Where the material comes from, and the programs that make it.
struct Sources
{
    juce::File work; // a folder for converted speech and rendered songs
    juce::StringArray problems;

    // Recorded speech: prompts of 1.5 to 4.5 s, at 48 kHz. Empty if none could be read.
    std::vector<std::vector<float>> recordedPhrases;
    // Synthetic speech (espeak-ng) at 48 kHz, or nothing.
    std::vector<float> speak (const juce::String& text, const juce::String& voice);
};

// Reads the recorded prompts (converted with sox) into `sources`.
void loadRecordedSpeech (Sources& sources, int count);

std::vector<Take> buildTakes (Sources& sources);
} // namespace RideSound
