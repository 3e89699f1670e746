#pragma once

#include "engine/ChunkValues.h"
#include "engine/EngineSettings.h"
#include "engine/Patterns.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <utility>
#include <vector>

namespace effectTables
{
    /** Echo times in beats, indexed by the "echoTime" choice. */
    static constexpr std::array<double, 8> echoTimeBeats { 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 1.0 / 3.0, 2.0 / 3.0 };

    /** The base values of one reverb type, which the size and tone knobs move. */
    struct ReverbType
    {
        float room, damping, width, wet;
    };

    /** Indexed by the "revType" choice. */
    static constexpr std::array<ReverbType, 7> reverbTypes { {
        { 0.55f, 0.5f, 0.85f, 1.15f }, // Room
        { 0.88f, 0.4f, 1.0f, 1.0f },   // Hall
        { 0.78f, 0.12f, 1.0f, 0.9f },  // Plate
        { 0.9f, 0.85f, 1.0f, 1.15f },  // Dark Hall
        { 0.9f, 0.05f, 1.0f, 0.85f },  // Bright Hall
        { 0.97f, 0.35f, 1.0f, 0.85f }, // Huge Space
        { 0.3f, 0.3f, 0.7f, 1.25f },   // Slap Room
    } };

    /** The "echoType" choices. */
    enum EchoType
    {
        pingPong = 0,
        stereoEcho,
        monoEcho,
        tapeEcho,
        filteredEcho,
        numEchoTypes
    };

    /** The "widthType" choices. */
    enum WidthType
    {
        midSide = 0,
        haas,
        chorus,
        dimension,
        numWidthTypes
    };

    static constexpr int numBands = EngineSettings::numBands;
}

/** High-pass cutoff in Hz for an hp amount 0..1: 20 Hz, 8 kHz at 0.85, 20 kHz at 1. */
float hpCutoffHz (float amount) noexcept;

/** Low-pass cutoff in Hz for an lp closing amount 0..1: 20 kHz (open), 400 Hz at 0.85, 20 Hz at 1. */
float lpCutoffHz (float closing) noexcept;

/** 1 up to an amount of 0.95, then a smooth fall to 0 at 1: a sweep pushed to its end fades out. */
float filterFade (float amount) noexcept;

/** The voice-bus gain for the hit playing at position (beats): dense rhythms play quieter per hit. */
float voiceBusGainFor (const std::vector<HitEvent>& hits, double position) noexcept;

/** The sum of the enabled bands, or the full signal when there is no split or every band is on. */
inline float bandSum (bool split, const std::array<bool, effectTables::numBands>& bands, float full, float low,
                      float mid, float high) noexcept
{
    if (! split || (bands[0] && bands[1] && bands[2]))
        return full;

    return (bands[0] ? low : 0.0f) + (bands[1] ? mid : 0.0f) + (bands[2] ? high : 0.0f);
}

//==============================================================================
/** What the effect stages take from the settings once per render call. */
struct EffectCall
{
    bool split = false;
    int widthType = 0;
    int echoType = 0;
    int reverbType = 1;

    double echoDelay = 1.0; // samples
    bool echoToneOn = false;
    float echoToneCoef = 1.0f;
    bool echoLowCutOn = false;
    float echoLowCutCoef = 0.0f;
    bool echoHighCutOn = false;
    float echoHighCutCoef = 1.0f;

    int preDelay = 0; // samples
    float reverbTone = 0.5f;
};

EffectCall effectCallFor (const EngineSettings& settings, double beatsPerSample, double sampleRate) noexcept;

/** The chunk's signal as the effects see it: the three bands of each channel while the split is
    on, and the sends that the echo and the reverb take. Band sums never include disabled bands. */
struct EffectBus
{
    static constexpr int maxSamples = maxChunkSamples;
    using Line = std::array<float, maxSamples>;

    enum Band
    {
        low = 0,
        mid,
        high
    };

    std::array<std::array<Line, 2>, effectTables::numBands> bands {}; // [band][channel]
    std::array<Line, 2> echoSend {};
    std::array<Line, 2> reverbSend {};

    /** Builds the echo and reverb sends from the signal after the width. A mono buffer (right
        null) feeds its one channel to both sides of each send. */
    void makeSends (const float* left, const float* right, int count, bool split,
                    const std::array<bool, effectTables::numBands>& echoBands,
                    const std::array<bool, effectTables::numBands>& reverbBands) noexcept;
};

//==============================================================================
/** A three-band Linkwitz-Riley splitter: a low crossover, a high crossover on the rest and an
    all-pass at the high crossover that keeps the low band in phase with the other two. Their
    sum is an all-pass of the input. The effect bus and the sidechain shaper each own one. */
class BandSplitter final
{
public:
    BandSplitter();

    /** Two channels; memories cleared; crossovers at 150 Hz and 2.5 kHz. */
    void prepare (double sampleRate);
    void reset() noexcept;

    /** Moves the crossovers; changes of 0.5 Hz or less leave the filters alone. */
    void setCrossovers (float low, float high) noexcept;

    /** The low and high crossover frequencies that setCrossovers uses for these requests. */
    static std::pair<float, float> crossoverFrequencies (float low, float high, double sampleRate) noexcept;

    float getLowCrossover() const noexcept { return lastLow; }
    float getHighCrossover() const noexcept { return lastHigh; }

    void splitSample (int channel, float input, float& low, float& mid, float& high) noexcept
    {
        float rest = 0.0f;
        lowCrossover.processSample (channel, input, low, rest);
        highCrossover.processSample (channel, rest, mid, high);
        low = highAllPass.processSample (channel, low);
    }

    /** Splits a chunk into the bus's bands; each channel becomes the sum of its bands. */
    void splitChunk (float* left, float* right, int count, EffectBus& bus) noexcept;

private:
    juce::dsp::LinkwitzRileyFilter<float> lowCrossover, highCrossover, highAllPass;
    double sampleRate = 44100.0;
    float lastLow = -1.0f, lastHigh = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandSplitter)
};

//==============================================================================
/** A two-channel state-variable TPT filter with the arithmetic of
    juce::dsp::StateVariableTPTFilter at its default resonance, kept as plain values so that a
    loop can hold the states in locals for a whole chunk instead of calling out per sample. */
class SweepFilter final
{
public:
    struct Coefficients
    {
        float g = 0.0f, h = 0.0f, R2 = 0.0f;
    };

    /** The states of one channel. */
    struct State
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    void prepare (double sampleRate) noexcept;
    void reset() noexcept { states = {}; }

    /** The coefficients juce computes for a cutoff at a sample rate. */
    static Coefficients coefficientsFor (float cutoffHz, double sampleRate) noexcept;

    void setCutoffFrequency (float cutoffHz) noexcept;
    float getCutoffFrequency() const noexcept { return cutoff; }

    const Coefficients& getCoefficients() const noexcept { return coefficients; }
    State& state (int channel) noexcept { return states[(size_t) channel]; }

    /** Rounds denormal states to zero, as juce's filter does after each block. */
    void snapToZero() noexcept;

    /** One sample through the filter with its states s1 and s2; returns the low-pass or the
        high-pass output. gR is g + R2, which juce adds afresh for every sample. */
    static float lowPassSample (const Coefficients& c, float gR, float& s1, float& s2, float x) noexcept
    {
        float low, high;
        tick (c, gR, s1, s2, x, low, high);
        return low;
    }

    static float highPassSample (const Coefficients& c, float gR, float& s1, float& s2, float x) noexcept
    {
        float low, high;
        tick (c, gR, s1, s2, x, low, high);
        return high;
    }

private:
    static void tick (const Coefficients& c, float gR, float& s1, float& s2, float x, float& low, float& high) noexcept
    {
        const float yHP = c.h * (x - s1 * gR - s2);
        const float yBP = yHP * c.g + s1;
        s1 = yHP * c.g + yBP;
        const float yLP = yBP * c.g + s2;
        s2 = yBP * c.g + yLP;
        low = yLP;
        high = yHP;
    }

    Coefficients coefficients = coefficientsFor (1000.0f, 44100.0);
    std::array<State, 2> states {};
    float cutoff = 1000.0f;
    double sampleRate = 44100.0;
};

//==============================================================================
/** The voice-bus gain, the high-pass and low-pass sweeps and their mix and fade. */
class SweepFilters final
{
public:
    SweepFilters() = default;

    void prepare (double sampleRate, int maxBlock);
    void reset() noexcept;

    /** The voice-bus gain to ramp to; taken at once on the first chunk after a reset. */
    void setVoiceBusTarget (float gain, bool firstChunk) noexcept;

    /** Cutoffs, fade and mix for this chunk from the hp amount and the lp closing amount. */
    void setAmounts (float hpAmount, float lpClosing, bool firstChunk) noexcept;

    /** Voices times the voice-bus gain, plus the chunk's input at its level (both sides, or
        none), through the filters, their mix and fade. right and inputRight may be null for a
        mono buffer. */
    void process (float* left, float* right, int count, const float* inputLeft, const float* inputRight,
                  float inputLevel) noexcept;

    float getHighPassCutoff() const noexcept { return highPass.getCutoffFrequency(); }
    float getLowPassCutoff() const noexcept { return lowPass.getCutoffFrequency(); }

private:
    /** The smoothed gains of one run of samples. */
    struct Ramps
    {
        static constexpr int maxSamples = maxChunkSamples;
        std::array<float, maxSamples> voiceGain, mix, fade;
    };

    SweepFilter highPass, lowPass;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> voiceBusGain, filterMix, filterFadeGain;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepFilters)
};

//==============================================================================
/** The four width types and the narrowing below width 0, on the full signal and its bands. */
class WidthStage final
{
public:
    WidthStage() = default;

    void prepare (double sampleRate);
    void reset() noexcept;

    /** Stereo only: a null right channel leaves everything as it is. */
    void process (float* left, float* right, int count, float width, const EffectCall& call,
                  const std::array<bool, effectTables::numBands>& widthBands, EffectBus& bus) noexcept;

private:
    float tap (int channel, float milliseconds) const noexcept;

    std::array<std::vector<float>, 2> lines;
    int lineLength = 0;
    int writePosition = 0;
    double lfoPhase = 0.0;
    float haasWidth = 0.0f;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidthStage)
};

//==============================================================================
/** The tempo-synced echo in its five types. */
class EchoStage final
{
public:
    EchoStage() = default;

    static int lineLengthFor (double sampleRate) noexcept;

    void prepare (double sampleRate);
    void reset() noexcept;

    /** Adds the echoes of the bus's echo send to the main signal and to the reverb send. */
    void process (float* left, float* right, int count, float send, float feedback, const EffectCall& call,
                  EffectBus& bus) noexcept;

private:
    std::array<std::vector<float>, 2> lines;
    int lineLength = 0;
    int writePosition = 0;
    double wowPhase = 0.0;
    std::array<float, 2> toneMemory {}, filteredMemory {}, lowCutMemory {}, highCutMemory {};
    float previousWet = 0.0f;
    float filteredCoef = 0.0f;
    int quietSamples = 0; // samples since a line last took an audible value
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoStage)
};

//==============================================================================
/** The pre-delayed reverb in its seven types. */
class ReverbStage final
{
public:
    ReverbStage() = default;

    static int preDelayLengthFor (double sampleRate) noexcept;

    void prepare (double sampleRate);
    void reset() noexcept;

    /** Runs the bus's reverb send through the pre-delay and the reverb into the main signal. */
    void process (float* left, float* right, int count, float amount, float size, const EffectCall& call,
                  EffectBus& bus) noexcept;

    const juce::Reverb::Parameters& getReverbParameters() const noexcept { return reverb.getParameters(); }

    /** True while the reverb is fed nothing and has rung out, so it is not run. */
    bool isResting() const noexcept { return resting; }

private:
    juce::Reverb reverb;
    std::array<std::vector<float>, 2> preLines;
    int preLength = 0;
    int writePosition = 0;
    float previousWet = 0.0f;
    int quietSamples = 0; // samples since the reverb last heard or gave an audible value
    bool resting = false;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbStage)
};
