#pragma once

#include "engine/SampleData.h"

#include <juce_core/juce_core.h>

// The shared frame and signal-processing steps of the built-in sound recipes. Every recipe
// draws its random values from the generator it is handed, in a fixed order, so a sound is
// sample-identical on every run.

namespace synthkit
{
    /** 2 x nextFloat - 1: a noise value in -1..1. */
    float nextNoise (juce::Random& random);

    /** Sizes the sound's buffer to trunc(seconds x rate) zeroed samples of the given channel
        count and returns that count. A recipe with a count below 1 writes nothing. */
    int allocateSound (tvx::SampleData& sound, double seconds, int channels);

    /** State of one trapezoidal state-variable filter, with its last three outputs. */
    struct SvfState
    {
        double s1 = 0.0, s2 = 0.0;
        double low = 0.0, band = 0.0, high = 0.0;
    };

    /** One step of the state-variable filter; the cutoff is limited to 10 Hz .. 0.45 x rate. */
    void svfStep (SvfState& state, double x, double cutoff, double q, double rate);

    double polyBlep (double t, double dt);
    double polyBlepSaw (double t, double dt);
    double polyBlepSquare (double t, double dt);

    /** Band-limited saw from up to 48 sine partials. */
    double additiveSaw (double phase, double frequency, double rate);

    /** A two-pole resonator's coefficients and state (the state starts at zero). */
    struct Resonator
    {
        double a1 = 0.0, a2 = 0.0, gain = 0.0;
        double y1 = 0.0, y2 = 0.0;
    };

    /** Sets the coefficients from a centre and a bandwidth in Hz; the state is kept. */
    void resonatorCoefficients (Resonator& resonator, double centre, double bandwidth, double rate);
    double resonatorStep (Resonator& resonator, double x);

    double midiToHz (double note);

    /** (L - t) / d once t > L - d, else 1. */
    double releaseFade (double t, double length, double d);

    /** min (1, t / d). */
    double attackFade (double t, double d);
}

/** The recipes, grouped by family. Each fills a fresh sample whose sampleRate is already set,
    drawing from the sound's generator (seeded with kind + 1000) unless its recipe derives
    other seeds. */
namespace recipes
{
    using Recipe = void (*) (int kind, tvx::SampleData& sound, juce::Random& random);

    // Drums and percussion
    void basicSnare (int, tvx::SampleData&, juce::Random&);
    void basicClap (int, tvx::SampleData&, juce::Random&);
    void rimClick (int, tvx::SampleData&, juce::Random&);
    void metalHat (int, tvx::SampleData&, juce::Random&);
    void woodPerc (int, tvx::SampleData&, juce::Random&);
    void toneDrum (int, tvx::SampleData&, juce::Random&);
    void handDrum (int, tvx::SampleData&, juce::Random&);
    void cowbell (int, tvx::SampleData&, juce::Random&);
    void rimshot (int, tvx::SampleData&, juce::Random&);
    void kick (int, tvx::SampleData&, juce::Random&);
    void snap (int, tvx::SampleData&, juce::Random&);
    void metalNoise (int, tvx::SampleData&, juce::Random&);

    // Table-driven snares and claps
    void renderSnare (int, tvx::SampleData&, juce::Random&);
    void renderClap (int, tvx::SampleData&, juce::Random&);

    // Keys and synthesisers
    void synthStab (int, tvx::SampleData&, juce::Random&);
    void synthPluck (int, tvx::SampleData&, juce::Random&);
    void supersaw (int, tvx::SampleData&, juce::Random&);
    void renderPiano (int, tvx::SampleData&, juce::Random&);
    void ePiano (int, tvx::SampleData&, juce::Random&);
    void organ (int, tvx::SampleData&, juce::Random&);
    void modal (int, tvx::SampleData&, juce::Random&);
    void renderSynthVoice (int, tvx::SampleData&, juce::Random&);

    // Voices
    void sungVowel (int, tvx::SampleData&, juce::Random&);
    void renderVowel (int, tvx::SampleData&, juce::Random&);
    void renderVox (int, tvx::SampleData&, juce::Random&);

    /** sqrt (pitchStart x pitchEnd) of a voice's row (kinds 93..105), from which its key is named. */
    double voxKeyFrequency (int kind);

    // Effects
    void noiseSweep (int, tvx::SampleData&, juce::Random&);
    void zap (int, tvx::SampleData&, juce::Random&);
    void sweep (int, tvx::SampleData&, juce::Random&);
    void impact (int, tvx::SampleData&, juce::Random&);
    void laser (int, tvx::SampleData&, juce::Random&);
    void noiseHit (int, tvx::SampleData&, juce::Random&);
    void glitchBlip (int, tvx::SampleData&, juce::Random&);
    void vinylTick (int, tvx::SampleData&, juce::Random&);
}
