/*
 * Runs a chunk's audio effects: filter sweep, stereo width, echo and reverb, with the curves that
 * turn knob amounts into frequencies and gains. effectCallFor() condenses the settings into an
 * EffectCall that the width, echo and reverb stages read. These share an EffectBus: splitChunk()
 * fills its bands, the width stage changes signal and bands alike, and makeSends() copies the
 * signal or chosen bands into the sends. So bands come before width when a split is wanted, sends
 * before echo, and echo before reverb, which also hears the repeats. Stages carry lines and filter
 * memory between chunks, so chunks must arrive in playing order after prepare().
 */
#include "engine/Effects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if JUCE_USE_SSE_INTRINSICS
    #include <xmmintrin.h>
#endif

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** Below this level (-120 dB) an echo or reverb tail is taken as rung out. */
    constexpr float inaudibleLevel = 1.0e-6f;

    // The coefficient for a low-pass of the form y += (x - y) * coef. It lies between 0 and 1 for
    // a positive frequency, is 0 at 0 Hz (the memory then stands still) and turns negative below
    // that. 600 Hz at 48000 gives 1 - exp (-0.0785), about 0.0755.
    float onePoleCoef (double hz, double sampleRate) noexcept
    {
        return (float) (1.0 - std::exp (-twoPi * hz / sampleRate));
    }

    bool allBandsOn (const std::array<bool, effectTables::numBands>& bands) noexcept
    {
        return bands[0] && bands[1] && bands[2];
    }

    /** sin and cos of a phase that advances by a fixed step each sample, by rotation: exact at
        the start of each chunk, a complex multiply per sample instead of two library calls. */
    struct Rotor
    {
        // Both arguments are in cycles, not radians. s and c hold the values for the starting
        // phase until the first advance().
        Rotor (double phase, double step) noexcept
            : s (std::sin (twoPi * phase)), c (std::cos (twoPi * phase)), stepSin (std::sin (twoPi * step)), stepCos (std::cos (twoPi * step))
        {
        }

        void advance() noexcept
        {
            // The angle-sum formulas. The new sine waits in a local because the new cosine still
            // needs the old sine.
            const double nextSin = s * stepCos + c * stepSin;
            c = c * stepCos - s * stepSin;
            s = nextSin;
        }

        double s, c, stepSin, stepCos;
    };

    // Reads a ring buffer between two samples by linear interpolation. The position must lie in
    // 0..length. With length 100 and position 99.25 the neighbours are 99 and 0, and the result is
    // 0.75 of the first plus 0.25 of the second.
    float readLine (const std::vector<float>& line, int length, double readPosition) noexcept
    {
        auto i0 = (int) readPosition;
        // Taken before the wrap below, so that it stays the fraction of the position asked for.
        const auto frac = (float) (readPosition - i0);

        // A position a rounding error below zero lands on the line's length once wrapped.
        if (i0 >= length)
            i0 -= length;

        const int i1 = i0 + 1 < length ? i0 + 1 : 0;
        return line[(size_t) i0] + (line[(size_t) i1] - line[(size_t) i0]) * frac;
    }

    /** Scales the side of a left-right pair, keeping its mid. */
    void scaleSide (float& left, float& right, float sideGain) noexcept
    {
        // A side gain of 1 leaves the pair as it is and 0 makes both channels the mid: 1 and 0
        // become 0.5 and 0.5.
        const float mid = (left + right) * 0.5f;
        const float side = (left - right) * 0.5f * sideGain;
        left = mid + side;
        right = mid - side;
    }
}

//==============================================================================
float hpCutoffHz (float amount) noexcept
{
    // Two exponential pieces that meet at 8000 Hz: 0 gives 20 Hz, 0.425 gives 400 Hz, 0.85 gives
    // 8000 Hz and 1 gives 20000 Hz. When changing one piece, keep the meeting point, or the sweep
    // jumps at 0.85.
    const float x = juce::jlimit (0.0f, 1.0f, amount);

    if (x <= 0.85f)
        return 20.0f * std::pow (400.0f, x / 0.85f);

    return 8000.0f * std::pow (2.5f, (x - 0.85f) / 0.15f);
}

// Falls from 20000 Hz at 0 through 400 Hz at 0.85 to 20 Hz at 1, again in two exponential pieces
// that agree where they meet. Amounts outside 0..1 are clamped.
float lpCutoffHz (float closing) noexcept
{
    const float x = juce::jlimit (0.0f, 1.0f, closing);

    if (x <= 0.85f)
        return 20000.0f * std::pow (0.02f, x / 0.85f);

    return 400.0f * std::pow (0.05f, (x - 0.85f) / 0.15f);
}

// The gain that takes a sweep to silence at its very end: 1 up to 0.95, then a smoothstep down to
// 0 at 1. At 0.975, t is 0.5 and the gain is 0.5.
float filterFade (float amount) noexcept
{
    const float t = juce::jlimit (0.0f, 1.0f, (amount - 0.95f) / 0.05f);
    return 1.0f - (3.0f - 2.0f * t) * t * t;
}

// Picks the gain from the length of the hit sounding at the position: longer hits are louder,
// within 0.7 to 2.5. No hits count as length 1, which gives 2. A length of 0.25 gives 2 * 0.574,
// about 1.15, and a length of 0 lands on the lower bound.
float voiceBusGainFor (const std::vector<HitEvent>& hits, double position) noexcept
{
    double length = 1.0;

    if (! hits.empty())
    {
        // Finds the first hit after the position, so the one before it is the latest to have
        // begun; a hit exactly at the position counts as begun. The search needs hits sorted by
        // beat.
        auto after = std::upper_bound (hits.begin(), hits.end(), position,
                                       [] (double p, const HitEvent& hit) { return p < hit.beat; });

        // Before the first hit, the first one stands in.
        const auto& current = after == hits.begin() ? hits.front() : *std::prev (after);
        // A negative length would make the fractional power below a NaN.
        length = std::max (current.length, 0.0);
    }

    return 2.0f * juce::jlimit (0.35f, 1.25f, (float) std::pow (length, 0.4));
}

//==============================================================================
EffectCall effectCallFor (const EngineSettings& settings, double beatsPerSample, double sampleRate) noexcept
{
    using namespace effectTables;

    EffectCall call;
    // Splitting costs three filters per channel, so it is asked for when at least one of the three
    // effects has a band switched off. Otherwise the full signal serves them all.
    call.split = ! (allBandsOn (settings.revBands) && allBandsOn (settings.echoBands) && allBandsOn (settings.widthBands));
    call.widthType = juce::jlimit (0, numWidthTypes - 1, settings.widthType);
    call.echoType = juce::jlimit (0, numEchoTypes - 1, settings.echoType);
    // process() of the reverb indexes its type table with this value unchecked, so the clamp has
    // to happen here.
    call.reverbType = juce::jlimit (0, (int) reverbTypes.size() - 1, settings.revType);

    const double beats = echoTimeBeats[(size_t) juce::jlimit (0, (int) echoTimeBeats.size() - 1, settings.echoTime)];
    // Beats to samples: half a beat at 120 beats per minute and 48000 Hz is 0.5 / (2 / 48000) =
    // 12000 samples. The floor on the divisor turns a standing or backward position into a huge
    // delay, which the next line caps.
    const double delay = beats / std::max (beatsPerSample, 1.0e-12);
    // At least one sample, because the echo reads its line before writing the current sample. The
    // cap keeps the read position and its interpolation neighbour inside the line, so long echoes
    // at slow tempos stop growing at just under four seconds.
    call.echoDelay = delay < 1.0 ? 1.0 : std::min (delay, (double) (EchoStage::lineLengthFor (sampleRate) - 4));

    // Keeps the filter frequencies below half the sample rate, with some room to spare.
    const double nyquistLimit = 0.45 * sampleRate;

    if (settings.echoTone < 0.995f)
    {
        call.echoToneOn = true;
        // The knob sweeps exponentially from 600 Hz at 0 over about 3286 Hz at 0.5 towards 18000
        // Hz. From 0.995 on this branch is skipped and the filter drops out, except for tape.
        call.echoToneCoef = onePoleCoef (std::min (600.0 * std::pow (30.0, (double) settings.echoTone), nyquistLimit),
                                         sampleRate);
    }
    else if (call.echoType == tapeEcho)
    {
        // Tape darkens its repeats even with the tone knob fully open.
        call.echoToneOn = true;
        // A coefficient instead of a frequency, so the cutoff follows the sample rate: about 3.3
        // kHz at 48000 Hz.
        call.echoToneCoef = 0.35f;
    }

    // A low cut at the bottom of its range is left out altogether rather than run at 20 Hz.
    call.echoLowCutOn = settings.echoHp > 21.0f;
    call.echoLowCutCoef = onePoleCoef (juce::jlimit (20.0, 2000.0, (double) settings.echoHp), sampleRate);

    // A high cut at or below 0 Hz would give the one-pole a negative coefficient and let it run away.
    call.echoHighCutOn = settings.echoLp < 19900.0f;
    // The inner maximum keeps the upper bound from falling below the lower one at a very low
    // sample rate.
    call.echoHighCutCoef = onePoleCoef (juce::jlimit (20.0, std::max (20.0, nyquistLimit), (double) settings.echoLp),
                                        sampleRate);

    // Milliseconds to samples: 20 ms at 48000 Hz is 960.
    const double preDelay = (double) settings.revPre * 0.001 * sampleRate;
    const int longestPreDelay = ReverbStage::preDelayLengthFor (sampleRate) - 2;
    // Zero or less becomes 0, which makes the reverb bypass its pre-delay lines. The cap keeps the
    // read position from wrapping round onto the sample just written.
    call.preDelay = preDelay > 0.0 ? (int) std::min (preDelay, (double) longestPreDelay) : 0;
    call.reverbTone = settings.revTone;
    return call;
}

// Overwrites both sends for count samples, so nothing of the chunk before is left in them. With
// split true the bus must already hold this chunk's bands; with split false they are not read. The
// sends are copies, so later changes to left and right do not reach them.
void EffectBus::makeSends (const float* left, const float* right, int count, bool split,
                           const std::array<bool, effectTables::numBands>& echoBands,
                           const std::array<bool, effectTables::numBands>& reverbBands) noexcept
{
    // The band choice is the same for the whole chunk, so it is made once per send.
    const auto fill = [this, split, count] (Line& send, const float* full, size_t source,
                                            const std::array<bool, effectTables::numBands>& enabled) {
        // With every band enabled the bands would add up to the full signal anyway, so a plain
        // copy does the job.
        if (! split || allBandsOn (enabled))
        {
            std::copy (full, full + count, send.begin());
            return;
        }

        // The bands are added on top of this, and a send with no band enabled stays silent.
        std::fill (send.begin(), send.begin() + count, 0.0f);

        for (size_t b = 0; b < bands.size(); ++b)
            if (enabled[b])
                for (int i = 0; i < count; ++i)
                    send[(size_t) i] += bands[b][source][(size_t) i];
    };

    for (size_t c = 0; c < 2; ++c)
    {
        // A mono signal feeds both sides of each send from channel 0, since the echo and the
        // reverb work in stereo throughout.
        const size_t source = right != nullptr ? c : 0;
        const float* full = source == 0 ? left : right;
        fill (echoSend[c], full, source, echoBands);
        fill (reverbSend[c], full, source, reverbBands);
    }
}

//==============================================================================
BandSplitter::BandSplitter()
{
    highAllPass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
}

void BandSplitter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // A block size of 1 for two channels: samples go through the filters one at a time.
    const juce::dsp::ProcessSpec spec { sampleRate, 1, 2 };

    for (auto* filter : { &lowCrossover, &highCrossover, &highAllPass })
        filter->prepare (spec);

    highAllPass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
    // No real frequency is within half a hertz of -1, so the call below is sure to set every
    // filter. Without this, unchanged frequencies would be skipped and the filters would keep the
    // tuning of the old sample rate.
    lastLow = lastHigh = -1.0f;
    setCrossovers (150.0f, 2500.0f);
}

// Clears the filters' memory; their frequencies stay.
void BandSplitter::reset() noexcept
{
    for (auto* filter : { &lowCrossover, &highCrossover, &highAllPass })
        filter->reset();
}

// Makes any pair of knob values usable: the lower one goes into 30..2000 Hz, the upper one is at
// least 1.5 times that and normally at most 16000 Hz. 1000 and 1200 become 1000 and 1500. The
// limit of 0.45 times the rate is applied last, so at very low rates it wins over the spacing.
std::pair<float, float> BandSplitter::crossoverFrequencies (float low, float high, double rate) noexcept
{
    const auto limit = (float) (0.45 * rate);
    const float lo = std::min (juce::jlimit (30.0f, 2000.0f, low), limit);
    const float hi = high < 1.5f * lo ? 1.5f * lo : std::min ({ high, limit, 16000.0f });
    return { lo, std::min (hi, limit) };
}

void BandSplitter::setCrossovers (float low, float high) noexcept
{
    const auto [lo, hi] = crossoverFrequencies (low, high, sampleRate);

    // Compared with the last frequency applied, not the last one asked for, so a slow drift in
    // tiny steps adds up and takes effect once it passes half a hertz.
    if (std::abs (lo - lastLow) > 0.5f)
    {
        lowCrossover.setCutoffFrequency (lo);
        lastLow = lo;
    }

    if (std::abs (hi - lastHigh) > 0.5f)
    {
        highCrossover.setCutoffFrequency (hi);
        // A Linkwitz-Riley split sums to an all-pass, so the all-pass at the same frequency turns
        // the phase just as the upper split does. The two must be tuned together, or the three
        // bands no longer add up evenly.
        highAllPass.setCutoffFrequency (hi);
        lastHigh = hi;
    }
}

// Fills the bus with the three bands of each channel and puts their sum back into the signal. For
// a mono signal the second channel's bands keep their old content, which makeSends() does not read
// in that case.
void BandSplitter::splitChunk (float* left, float* right, int count, EffectBus& bus) noexcept
{
    for (int c = 0; c < (right != nullptr ? 2 : 1); ++c)
    {
        float* samples = c == 0 ? left : right;
        auto& lo = bus.bands[EffectBus::low][(size_t) c];
        auto& mi = bus.bands[EffectBus::mid][(size_t) c];
        auto& hi = bus.bands[EffectBus::high][(size_t) c];

        for (int i = 0; i < count; ++i)
        {
            splitSample (c, samples[i], lo[(size_t) i], mi[(size_t) i], hi[(size_t) i]);
            // The crossovers turn the phase, so the bands do not add up to the untouched input.
            // Replacing the signal by the sum makes "full signal equals sum of bands" hold
            // exactly, and the later stages rely on that.
            samples[i] = lo[(size_t) i] + mi[(size_t) i] + hi[(size_t) i];
        }
    }

    // Clears tiny leftovers in the filter memory, which could otherwise decay into denormal
    // numbers and slow the processor down.
    for (auto* filter : { &lowCrossover, &highCrossover, &highAllPass })
        filter->snapToZero();
}

//==============================================================================
void SweepFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // The coefficients depend on the rate as well as on the cutoff. SweepFilters::setAmounts()
    // skips a cutoff that has not changed, so they have to be renewed here.
    coefficients = coefficientsFor (cutoff, sampleRate);
    reset();
}

SweepFilter::Coefficients SweepFilter::coefficientsFor (float cutoffHz, double rate) noexcept
{
    // juce::dsp::StateVariableTPTFilter::update() at the default resonance, type for type.
    const auto resonance = static_cast<float> (1.0 / std::sqrt (2.0));
    Coefficients c;
    // The tangent grows without bound towards half the sample rate and turns negative above it, so
    // the cutoff must stay below that; setAmounts() caps it at 0.45 of the rate. At a quarter of
    // the rate g is 1.
    c.g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz / rate));
    c.R2 = static_cast<float> (1.0 / resonance);
    // Solves the filter's feedback loop within the same sample, with no extra delay in it. For g =
    // 1 this is 1 / (2 + 1.414), about 0.293.
    c.h = static_cast<float> (1.0 / (1.0 + c.R2 * c.g + c.g * c.g));
    return c;
}

void SweepFilter::setCutoffFrequency (float cutoffHz) noexcept
{
    // The states are left alone, so a moving sweep continues from the running filter. No range
    // check is made here.
    cutoff = cutoffHz;
    coefficients = coefficientsFor (cutoff, sampleRate);
}

void SweepFilter::snapToZero() noexcept
{
    for (auto& s : states)
    {
        juce::dsp::util::snapToZero (s.s1);
        juce::dsp::util::snapToZero (s.s2);
    }
}

//==============================================================================
void SweepFilters::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    juce::ignoreUnused (maxBlock);

    highPass.prepare (sampleRate);
    lowPass.prepare (sampleRate);

    // Ramp lengths in seconds: at 48000 Hz these are 3840, 1440 and 960 samples. The lengths come
    // first, then the starting values. The voice gain starts at 0, so the samples already in the
    // buffer are silent until a target is set.
    voiceBusGain.reset (sampleRate, 0.08);
    filterMix.reset (sampleRate, 0.03);
    filterFadeGain.reset (sampleRate, 0.02);
    voiceBusGain.setCurrentAndTargetValue (0.0f);
    filterMix.setCurrentAndTargetValue (0.0f);
    filterFadeGain.setCurrentAndTargetValue (1.0f);
}

// Empties the filters and lifts the fade. The voice gain and the filter mix keep their values; the
// setters make them jump when called with firstChunk.
void SweepFilters::reset() noexcept
{
    highPass.reset();
    lowPass.reset();
    filterFadeGain.setCurrentAndTargetValue (1.0f);
}

void SweepFilters::setVoiceBusTarget (float gain, bool firstChunk) noexcept
{
    // On the first chunk there is nothing to glide from, and a ramp would fade in the opening hit.
    // Later changes take 80 ms.
    if (firstChunk)
        voiceBusGain.setCurrentAndTargetValue (gain);
    else
        voiceBusGain.setTargetValue (gain);
}

void SweepFilters::setAmounts (float hpAmount, float lpClosing, bool firstChunk) noexcept
{
    const auto limit = (float) (0.45 * sampleRate);
    // With the low-pass fully open the curve asks for 20000 Hz, which at 44100 Hz is cut to 19845
    // Hz.
    const float lowCutoff = std::min (lpCutoffHz (lpClosing), limit);
    const float highCutoff = std::min (hpCutoffHz (hpAmount), limit);

    // An exact comparison is enough: a knob at rest gives the same float again and saves the
    // tangent.
    if (lowCutoff != lowPass.getCutoffFrequency())
        lowPass.setCutoffFrequency (lowCutoff);

    if (highCutoff != highPass.getCutoffFrequency())
        highPass.setCutoffFrequency (highCutoff);

    // The lower of the two gains, so either sweep reaching its end silences the output by itself.
    const float fade = std::min (filterFade (hpAmount), filterFade (lpClosing));

    // With both sweeps at rest the filters fade out of the path; they keep running so that
    // bringing them back does not start from a cold state.
    const float mix = hpAmount > 0.0005f || lpClosing > 0.0005f ? 1.0f : 0.0f;

    if (firstChunk)
    {
        filterFadeGain.setCurrentAndTargetValue (fade);
        filterMix.setCurrentAndTargetValue (mix);
    }
    else
    {
        filterFadeGain.setTargetValue (fade);
        filterMix.setTargetValue (mix);
    }
}

namespace
{
    /** The next count values of a ramp; a ramp at rest gives its target throughout, just as
        getNextValue() would. */
    void fillRamp (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& ramp, float* values, int count) noexcept
    {
        // While one ramp moves, the others may be at rest; they still need a full row of values,
        // because the ramped loop reads all three per sample.
        if (! ramp.isSmoothing())
        {
            std::fill (values, values + count, ramp.getTargetValue());
            return;
        }

        for (int i = 0; i < count; ++i)
            values[i] = ramp.getNextValue();
    }

    // Chosen as a template argument, so the sample loop carries no test for the kind of input.
    enum class SweepInput
    {
        none,
        oneSide,   // the input side that matches the output channel
        bothSides, // a mono output takes the mean of both input sides
    };

    /** One channel of a run through the low-pass, then the high-pass. Coefficients and states
        are copied to locals for the run, so that the stores to the samples, which might alias
        them, do not force a reload for every sample. With ramped false the ramps are at rest
        and only their first values are read. */
    template <SweepInput input, bool ramped>
    void sweepChannel (float* samples, int count, const float* inputA, const float* inputB, float inputLevel,
                       SweepFilter& lowPass, SweepFilter& highPass, int channel, const float* voiceGain,
                       const float* mix, const float* fade) noexcept
    {
        const auto low = lowPass.getCoefficients();
        const auto high = highPass.getCoefficients();
        // Constant over the run, so the sum is formed once instead of at each sample.
        const float lowGR = low.g + low.R2, highGR = high.g + high.R2;
        auto& lowState = lowPass.state (channel);
        auto& highState = highPass.state (channel);
        float lowS1 = lowState.s1, lowS2 = lowState.s2, highS1 = highState.s1, highS2 = highState.s2;
        const float steadyGain = voiceGain[0], steadyMix = mix[0], steadyFade = fade[0];

        for (int i = 0; i < count; ++i)
        {
            float in = 0.0f;

            if constexpr (input == SweepInput::oneSide)
                in = inputA[i] * inputLevel;
            else if constexpr (input == SweepInput::bothSides)
                in = (inputA[i] + inputB[i]) * 0.5f * inputLevel;

            // The voice gain scales what is already in the buffer. The extra input has its own
            // level and joins after it, untouched by the voice gain.
            const float x = samples[i] * (ramped ? voiceGain[i] : steadyGain) + in;
            // The inner call runs first: the low-pass output is the high-pass input.
            const float y = SweepFilter::highPassSample (high, highGR, highS1, highS2,
                                                         SweepFilter::lowPassSample (low, lowGR, lowS1, lowS2, x));
            // Mix 0 passes x and mix 1 the filtered y. With x = 0.8, y = 0.2 and a mix of 0.5 the
            // result is 0.5. The fade comes last and therefore also silences the unfiltered part.
            samples[i] = (x + (y - x) * (ramped ? mix[i] : steadyMix)) * (ramped ? fade[i] : steadyFade);
        }

        // Hands the memory back to the filters; without this the next run would start from stale
        // states and click.
        lowState = { lowS1, lowS2 };
        highState = { highS1, highS2 };
    }

    template <bool ramped>
    void sweepChannel (float* samples, int count, const float* inputA, const float* inputB, float inputLevel,
                       bool mono, SweepFilter& lowPass, SweepFilter& highPass, int channel, const float* voiceGain,
                       const float* mix, const float* fade) noexcept
    {
        // Without inputA the level and inputB go unread. A mono output with an inputA reads inputB
        // as well, so both sides of the input must then be given.
        if (inputA == nullptr)
            sweepChannel<SweepInput::none, ramped> (samples, count, nullptr, nullptr, inputLevel, lowPass, highPass,
                                                    channel, voiceGain, mix, fade);
        else if (! mono)
            sweepChannel<SweepInput::oneSide, ramped> (samples, count, inputA, nullptr, inputLevel, lowPass, highPass,
                                                       channel, voiceGain, mix, fade);
        else
            sweepChannel<SweepInput::bothSides, ramped> (samples, count, inputA, inputB, inputLevel, lowPass,
                                                         highPass, channel, voiceGain, mix, fade);
    }

#if JUCE_USE_SSE_INTRINSICS
    /** Both channels through both filters at once, with the operations of sweepChannel lane by
        lane, so with its results. The lanes hold the low-pass of the left and the right channel
        and the high-pass of the left and the right, the high-pass one sample behind: each step
        takes a sample into the low-pass while the high-pass takes the low-pass output of the
        sample before. A first step without a high-pass input and a last one without a low-pass
        input keep the states of their idle lanes. */
    template <bool withInput, bool ramped>
    void sweepStereo (float* left, float* right, int count, const float* inputLeft, const float* inputRight,
                      float inputLevel, SweepFilter& lowPass, SweepFilter& highPass, const float* voiceGain,
                      const float* mix, const float* fade) noexcept
    {
        // Needs at least one sample: the first step reads sample 0 and the last one writes sample
        // count - 1. Three samples take four steps, with output starting in the second.
        const auto& low = lowPass.getCoefficients();
        const auto& high = highPass.getCoefficients();
        const __m128 g = _mm_setr_ps (low.g, low.g, high.g, high.g);
        const __m128 h = _mm_setr_ps (low.h, low.h, high.h, high.h);
        const float lowGR = low.g + low.R2, highGR = high.g + high.R2;
        const __m128 gR = _mm_setr_ps (lowGR, lowGR, highGR, highGR);

        auto& lowLeft = lowPass.state (0);
        auto& lowRight = lowPass.state (1);
        auto& highLeft = highPass.state (0);
        auto& highRight = highPass.state (1);
        __m128 s1 = _mm_setr_ps (lowLeft.s1, lowRight.s1, highLeft.s1, highRight.s1);
        __m128 s2 = _mm_setr_ps (lowLeft.s2, lowRight.s2, highLeft.s2, highRight.s2);

        const __m128 level = _mm_set1_ps (inputLevel);
        const __m128 steadyGain = _mm_set1_ps (voiceGain[0]), steadyMix = _mm_set1_ps (mix[0]),
                     steadyFade = _mm_set1_ps (fade[0]);

        // The filters' input for sample i in the two low lanes.
        const auto input = [&] (int i) {
            // Left goes to lane 0 and right to lane 1; the upper two lanes are zero.
            const __m128 samples = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
            __m128 in = _mm_setzero_ps();

            if constexpr (withInput)
                in = _mm_mul_ps (_mm_unpacklo_ps (_mm_load_ss (inputLeft + i), _mm_load_ss (inputRight + i)), level);

            return _mm_add_ps (_mm_mul_ps (samples, ramped ? _mm_set1_ps (voiceGain[i]) : steadyGain), in);
        };

        // SweepFilter::tick in every lane; the low-pass outputs, and the high-pass ones in the
        // high lanes.
        const auto tick = [&] (__m128 x, __m128& lowOut) {
            // The order matters: the band-pass value needs the old s1 and the low-pass value the
            // old s2, and each state is replaced only after that.
            const __m128 yHP = _mm_mul_ps (h, _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (s1, gR)), s2));
            const __m128 yBP = _mm_add_ps (_mm_mul_ps (yHP, g), s1);
            s1 = _mm_add_ps (_mm_mul_ps (yHP, g), yBP);
            const __m128 yLP = _mm_add_ps (_mm_mul_ps (yBP, g), s2);
            s2 = _mm_add_ps (_mm_mul_ps (yBP, g), yLP);
            lowOut = yLP;
            return yHP;
        };

        // Lanes 0 and 1 from a, 2 and 3 from b.
        const auto lowFromHighFrom = [] (__m128 a, __m128 b) { return _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 2, 1, 0)); };

        const auto output = [&] (int i, __m128 x, __m128 highOut) {
            // Brings the high-pass results from lanes 2 and 3 down to 0 and 1, beside the matching
            // x.
            const __m128 y = _mm_movehl_ps (highOut, highOut);
            const __m128 wet = _mm_mul_ps (_mm_sub_ps (y, x), ramped ? _mm_set1_ps (mix[i]) : steadyMix);
            const __m128 out = _mm_mul_ps (_mm_add_ps (x, wet), ramped ? _mm_set1_ps (fade[i]) : steadyFade);
            _mm_store_ss (left + i, out);
            _mm_store_ss (right + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
        };

        // First step: the low-pass alone.
        __m128 previousX = input (0), lowOut;
        {
            const __m128 heldS1 = s1, heldS2 = s2;
            tick (previousX, lowOut);
            // The tick has moved all four lanes, but the high-pass has had no real input yet, so
            // its lanes go back to the held states.
            s1 = lowFromHighFrom (s1, heldS1);
            s2 = lowFromHighFrom (s2, heldS2);
        }

        for (int i = 1; i < count; ++i)
        {
            const __m128 x = input (i);
            // Lanes 2 and 3 get the low-pass output of the previous sample. The argument is built
            // before tick() overwrites lowOut, so the same variable can serve as input and result.
            const __m128 highOut = tick (_mm_movelh_ps (x, lowOut), lowOut);
            // Sample i - 1 is written after sample i has been read, so working in place loses
            // nothing.
            output (i - 1, previousX, highOut);
            previousX = x;
        }

        // Last step: the high-pass alone.
        {
            const __m128 heldS1 = s1, heldS2 = s2;
            __m128 unused;
            const __m128 highOut = tick (_mm_movelh_ps (_mm_setzero_ps(), lowOut), unused);
            // The mirror image of the first step: now the low-pass lanes are idle and keep their
            // states.
            s1 = lowFromHighFrom (heldS1, s1);
            s2 = lowFromHighFrom (heldS2, s2);
            output (count - 1, previousX, highOut);
        }

        // _mm_store_ps needs addresses aligned to 16 bytes.
        alignas (16) float s1s[4], s2s[4];
        _mm_store_ps (s1s, s1);
        _mm_store_ps (s2s, s2);
        lowLeft = { s1s[0], s2s[0] };
        lowRight = { s1s[1], s2s[1] };
        highLeft = { s1s[2], s2s[2] };
        highRight = { s1s[3], s2s[3] };
    }
#endif
}

// Works in place on the voice signal and adds the optional input to it. A null right means a mono
// output and a null inputLeft no input; with an inputLeft, inputRight must be valid too. A count
// of 0 leaves the samples and ramps as they are.
void SweepFilters::process (float* left, float* right, int count, const float* inputLeft, const float* inputRight,
                            float inputLevel) noexcept
{
    const bool mono = right == nullptr;
    Ramps ramps;

    // The channels share nothing but the ramps, so each goes through a whole run of samples on
    // its own: the same arithmetic in the same order as sample by sample.
    for (int start = 0; start < count; start += Ramps::maxSamples)
    {
        const int n = std::min (Ramps::maxSamples, count - start);
        // Decided once per run. A ramp that ends within the run gives its target for the rest of
        // it, and the next run can take the steady path.
        const bool ramped = voiceBusGain.isSmoothing() || filterMix.isSmoothing() || filterFadeGain.isSmoothing();
        // At rest the loops read just the first value of each ramp, so one is enough.
        const int rampLength = ramped ? n : 1;
        fillRamp (voiceBusGain, ramps.voiceGain.data(), rampLength);
        fillRamp (filterMix, ramps.mix.data(), rampLength);
        fillRamp (filterFadeGain, ramps.fade.data(), rampLength);

#if JUCE_USE_SSE_INTRINSICS
        if (! mono)
        {
            const bool withInput = inputLeft != nullptr;
            const auto run = withInput ? (ramped ? sweepStereo<true, true> : sweepStereo<true, false>)
                                       : (ramped ? sweepStereo<false, true> : sweepStereo<false, false>);
            run (left + start, right + start, n, withInput ? inputLeft + start : nullptr,
                 withInput ? inputRight + start : nullptr, inputLevel, lowPass, highPass, ramps.voiceGain.data(),
                 ramps.mix.data(), ramps.fade.data());
            continue;
        }
#endif

        for (int c = 0; c < (mono ? 1 : 2); ++c)
        {
            float* samples = (c == 0 ? left : right) + start;
            const float* inputA = inputLeft == nullptr ? nullptr : (c == 0 ? inputLeft : inputRight) + start;
            const float* inputB = mono && inputRight != nullptr ? inputRight + start : nullptr;

            if (ramped)
                sweepChannel<true> (samples, n, inputA, inputB, inputLevel, mono, lowPass, highPass, c,
                                    ramps.voiceGain.data(), ramps.mix.data(), ramps.fade.data());
            else
                sweepChannel<false> (samples, n, inputA, inputB, inputLevel, mono, lowPass, highPass, c,
                                     ramps.voiceGain.data(), ramps.mix.data(), ramps.fade.data());
        }
    }

    highPass.snapToZero();
    lowPass.snapToZero();
}

//==============================================================================
void WidthStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // Room for 60 ms, plus a few samples for the interpolation. The longest delay asked for below
    // is 20 ms at a full width of 1, and tap() clamps anything beyond the line.
    lineLength = (int) (0.06 * sampleRate) + 4;

    for (auto& line : lines)
        line.assign ((size_t) lineLength, 0.0f);

    reset();
}

void WidthStage::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    writePosition = 0;
    lfoPhase = 0.0;
    // From 0 the delay of the right channel grows in smoothly after a reset.
    haasWidth = 0.0f;
}

float WidthStage::tap (int channel, float milliseconds) const noexcept
{
    // Callers write the current sample first and move writePosition on afterwards, so the delay
    // counts back from the sample being worked on. 10 ms at 48000 Hz is 480 samples; from write
    // position 100 that is -380, which wraps to 2504 in a line of 2884.
    const double delay = juce::jlimit (1.0, (double) (lineLength - 3), milliseconds * 0.001 * sampleRate);
    double readPosition = writePosition - delay;

    if (readPosition < 0.0)
        readPosition += lineLength;

    return readLine (lines[(size_t) channel], lineLength, readPosition);
}

void WidthStage::process (float* left, float* right, int count, float width, const EffectCall& call,
                          const std::array<bool, effectTables::numBands>& widthBands, EffectBus& bus) noexcept
{
    using namespace effectTables;

    // Width needs two channels. Lines, LFO and write position stand still meanwhile.
    if (right == nullptr)
        return;

    // One signed knob: above 0 it widens, below 0 it narrows, so at most one of these two is above
    // zero.
    const float widen = std::max (width, 0.0f);
    const float narrow = std::max (-width, 0.0f);
    const bool split = call.split;
    auto& bands = bus.bands;

    // Gives the input of the effect for one channel. Both sides have to be read before left[i],
    // right[i] or the bands are changed, or the right side would be worked out from altered
    // values.
    const auto widthInput = [&] (int c, int i) {
        const float full = c == 0 ? left[i] : right[i];
        return bandSum (split, widthBands, full, bands[EffectBus::low][(size_t) c][(size_t) i],
                        bands[EffectBus::mid][(size_t) c][(size_t) i], bands[EffectBus::high][(size_t) c][(size_t) i]);
    };

    // Runs at width 0 as well, so the lines stay filled and the LFO keeps moving. For the chorus,
    // width 0 means depth 0 and norm 1, which leaves the signal unchanged.
    if (call.widthType != midSide && lineLength > 8)
    {
        // The changes go to the full signal and to one band, which keeps the full signal the sum of its bands.
        int changedBand = -1;

        for (int b = 0; b < numBands && changedBand < 0; ++b)
            if (widthBands[(size_t) b])
                changedBand = b;

        const double step = 0.6 / sampleRate;
        // Starts one step ahead because lfoPhase is moved on before each use. lfoPhase itself
        // carries the exact phase to the next chunk, which keeps rounding errors of the rotation
        // from piling up.
        Rotor lfo (lfoPhase + step, step);
        const float chorusDepth = 0.7f * widen;
        // Holds the level down as the delayed part grows: at full width the depth is 0.7 and the
        // norm 1 / 1.245, about 0.8.
        const float chorusNorm = 1.0f / (1.0f + 0.35f * chorusDepth);

        for (int i = 0; i < count; ++i)
        {
            const float inL = widthInput (0, i);
            const float inR = widthInput (1, i);
            lines[0][(size_t) writePosition] = inL;
            lines[1][(size_t) writePosition] = inR;

            lfoPhase += step;
            if (lfoPhase >= 1.0)
                lfoPhase -= 1.0;

            const auto s = (float) lfo.s;
            const auto c = (float) lfo.c;
            lfo.advance();

            float outL = inL, outR = inR;

            if (call.widthType == haas)
            {
                // Follows the knob with a time constant of 2000 samples, about 42 ms at 48000 Hz.
                // A jump in the delay time would click.
                haasWidth += (widen - haasWidth) * 0.0005f;
                outR = tap (1, 0.5f + 19.5f * haasWidth);
            }
            else if (call.widthType == chorus)
            {
                // The two delays swing in opposite directions between 5.5 and 12.5 ms, which sets
                // the channels apart.
                outL = (chorusDepth * tap (0, 9.0f + 3.5f * s) + inL) * chorusNorm;
                outR = (chorusDepth * tap (1, 9.0f - 3.5f * s) + inR) * chorusNorm;
            }
            else
            {
                // The same signal is added on the left and taken away on the right, so it cancels
                // when the two channels are summed to mono.
                const float e = (tap (0, 14.0f + 2.0f * c) + tap (1, 17.0f - 2.0f * s)) * 0.5f * 0.55f * widen;
                outL = inL + e;
                outR = inR - e;
            }

            if (++writePosition >= lineLength)
                writePosition = 0;

            // Just the difference is added, so bands that are switched off for width pass through
            // unchanged within the full signal.
            const float changeL = outL - inL;
            const float changeR = outR - inR;
            left[i] += changeL;
            right[i] += changeR;

            if (split && changedBand >= 0)
            {
                bands[(size_t) changedBand][0][(size_t) i] += changeL;
                bands[(size_t) changedBand][1][(size_t) i] += changeR;
            }
        }
    }
    else if (call.widthType == midSide && widen > 0.001f)
    {
        const float sideGain = 1.0f + 1.5f * widen;

        for (int i = 0; i < count; ++i)
        {
            const float inL = widthInput (0, i);
            const float inR = widthInput (1, i);
            const float mid = (inL + inR) * 0.5f;
            const float side = (inL - inR) * 0.5f * sideGain;
            // Adds what widening changed. With inputs 1 and 0 at full width the side gain is 2.5:
            // mid 0.5, side 1.25, so left gains 0.75 and right loses 0.75.
            left[i] += mid + side - inL;
            right[i] += mid - side - inR;

            // Scaling the side is linear, so scaling every enabled band on its own keeps the sum
            // of the bands equal to the full signal.
            if (split)
                for (int b = 0; b < numBands; ++b)
                    if (widthBands[(size_t) b])
                        scaleSide (bands[(size_t) b][0][(size_t) i], bands[(size_t) b][1][(size_t) i], sideGain);
        }
    }

    // Narrowing ignores the band switches: below 0 the whole image folds towards mono.
    if (narrow > 0.001f)
    {
        // Width -0.5 halves the side and -1 removes it, leaving mono.
        const float sideGain = 1.0f - narrow;

        for (int i = 0; i < count; ++i)
        {
            scaleSide (left[i], right[i], sideGain);

            if (split)
                for (auto& band : bands)
                    scaleSide (band[0][(size_t) i], band[1][(size_t) i], sideGain);
        }
    }
}

//==============================================================================
int EchoStage::lineLengthFor (double sampleRate) noexcept
{
    // Four seconds plus one sample. effectCallFor() derives its longest delay from this same
    // function, so the two cannot drift apart.
    return (int) (4.0 * sampleRate) + 1;
}

void EchoStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lineLength = lineLengthFor (sampleRate);
    filteredCoef = onePoleCoef (600.0, sampleRate);

    for (auto& line : lines)
        line.assign ((size_t) lineLength, 0.0f);

    reset();
}

void EchoStage::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    writePosition = 0;
    wowPhase = 0.0;
    toneMemory = {};
    filteredMemory = {};
    lowCutMemory = {};
    highCutMemory = {};
    previousWet = 0.0f;
    // The lines have just been cleared, so they count as silent from the start and process() can
    // take its short way out at once.
    quietSamples = lineLength;
}

void EchoStage::process (float* left, float* right, int count, float send, float feedbackAmount,
                         const EffectCall& call, EffectBus& bus) noexcept
{
    using namespace effectTables;

    const float a = juce::jlimit (0.0f, 1.0f, send);
    // The fourth power leaves low settings nearly linear and adds a push near the top: a send of
    // 0.5 gives a wet gain of about 0.26 and 1 gives 0.8.
    const float a4 = a * a * a * a;
    const float startWet = previousWet;
    const float targetWet = a * 0.5f * (1.0f + 0.6f * a4);
    // Stored before the early return, so the next chunk ramps on from where this one ends.
    previousWet = targetWet;

    const bool tape = call.echoType == tapeEcho;
    const double wowStep = 0.55 / sampleRate;

    // Nothing goes in and the lines hold nothing audible: the stage would pass the signal as it is.
    if (startWet == 0.0f && targetWet == 0.0f && quietSamples >= lineLength)
    {
        // Position and wow phase move on as if the samples had been processed. Nothing needs
        // writing, and as the send is 0 the dry factor would be 1.
        writePosition = (writePosition + count) % lineLength;

        if (tape)
        {
            wowPhase += wowStep * count;
            wowPhase -= std::floor (wowPhase);
        }

        return;
    }

    const float dry = 1.0f - 0.35f * a - 0.2f * a4;
    // The cap keeps the loop gain below 1, so repeats die away. With the send at 0, feedbackAmount
    // alone decides how long the tail rings.
    const float feedback = std::min (0.6f * a + feedbackAmount, 0.9f);
    const bool mono = call.echoType == monoEcho;
    const double longestDelay = lineLength - 2;

    Rotor wow (wowPhase + wowStep, wowStep);
    float peak = 0.0f;

    for (int j = 0; j < count; ++j)
    {
        // A straight ramp from the last chunk's gain that reaches the target exactly on the last
        // sample, so the two chunks join without a step.
        const float wet = startWet + (targetWet - startWet) * (float) (j + 1) / (float) count;
        double delay = call.echoDelay;

        if (tape)
        {
            wowPhase += wowStep;
            if (wowPhase >= 1.0)
                wowPhase -= 1.0;

            // The wow may not carry the longest delay past the line.
            delay = juce::jlimit (1.0, longestDelay, delay * (1.0 + 0.004 * wow.s));
            wow.advance();
        }

        double readPosition = writePosition - delay;
        if (readPosition < 0.0)
            readPosition += lineLength;

        float readL = readLine (lines[0], lineLength, readPosition);
        float readR = readLine (lines[1], lineLength, readPosition);

        // What is fed back, as opposed to what is heard. Ping-pong swaps the sides here, so each
        // repeat changes over to the other channel.
        std::array<float, 2> source { readL, readR };

        if (call.echoType == pingPong)
            source = { readR, readL };
        else if (mono)
            source[0] = source[1] = (readL + readR) * 0.5f;

        std::array<float, 2> sends { bus.echoSend[0][(size_t) j], bus.echoSend[1][(size_t) j] };

        if (mono)
            sends[0] = sends[1] = (sends[0] + sends[1]) * 0.5f;

        for (size_t c = 0; c < 2; ++c)
        {
            float s = source[c];

            if (call.echoToneOn)
            {
                // Tone, filter and saturation act on the fed-back signal alone: the first echo is
                // free of them and every further repeat goes through them once more.
                toneMemory[c] += (s - toneMemory[c]) * call.echoToneCoef;
                s = toneMemory[c];
            }

            if (call.echoType == filteredEcho)
            {
                // Taking a 600 Hz low-pass away from the signal leaves its highs, so the repeats
                // get thinner each time round.
                filteredMemory[c] += (s - filteredMemory[c]) * filteredCoef;
                s -= filteredMemory[c];
            }
            else if (tape)
            {
                // Close to unity for quiet repeats, while loud ones are held below 1 / 1.3, about
                // 0.77: an input of 1 comes out near 0.66.
                s = std::tanh (1.3f * s) / 1.3f;
            }

            float in = sends[c] * wet + s * feedback;

            if (call.echoLowCutOn)
            {
                // Unlike the tone filter, the two cuts act on everything entering the line, so the
                // first echo already has them.
                lowCutMemory[c] += (in - lowCutMemory[c]) * call.echoLowCutCoef;
                in -= lowCutMemory[c];
            }

            if (call.echoHighCutOn)
            {
                highCutMemory[c] += (in - highCutMemory[c]) * call.echoHighCutCoef;
                in = highCutMemory[c];
            }

            lines[c][(size_t) writePosition] = in;
            peak = std::max (peak, std::abs (in));
        }

        if (++writePosition >= lineLength)
            writePosition = 0;

        // Takes the left line for both sides, so the echo sits in the centre even while the lines
        // still hold a stereo tail from another echo type.
        if (mono)
            readR = readL;

        if (right != nullptr)
        {
            left[j] = left[j] * dry + readL;
            right[j] = right[j] * dry + readR;
        }
        else
        {
            left[j] = left[j] * dry + (readL + readR) * 0.5f;
        }

        // The reverb hears the echoes.
        bus.reverbSend[0][(size_t) j] = bus.reverbSend[0][(size_t) j] * dry + readL;
        bus.reverbSend[1][(size_t) j] = bus.reverbSend[1][(size_t) j] * dry + readR;
    }

    // Counts how long only inaudible samples have been written. At lineLength every sample in the
    // lines is inaudible and the stage can rest. The cap keeps the count from overflowing, and one
    // audible sample starts it again from 0.
    quietSamples = peak < inaudibleLevel ? std::min (quietSamples + count, lineLength) : 0;
}

//==============================================================================
int ReverbStage::preDelayLengthFor (double sampleRate) noexcept
{
    return (int) (0.2 * sampleRate) + 1;
}

void ReverbStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    preLength = preDelayLengthFor (sampleRate);

    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.5f;
    parameters.damping = 0.5f;
    // Wet and dry start at 0; process() sets the real parameters on each call.
    parameters.wetLevel = 0.0f;
    parameters.dryLevel = 0.0f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
    reverb.setSampleRate (sampleRate);

    for (auto& line : preLines)
        line.assign ((size_t) preLength, 0.0f);

    reset();
}

void ReverbStage::reset() noexcept
{
    reverb.reset();

    for (auto& line : preLines)
        std::fill (line.begin(), line.end(), 0.0f);

    writePosition = 0;
    previousWet = 0.0f;
    // After a reset the reverb counts as long since silent, so it rests until a send arrives.
    // process() limits this value before adding to it.
    quietSamples = std::numeric_limits<int>::max();
    resting = true;
}

void ReverbStage::process (float* left, float* right, int count, float amount, float size, const EffectCall& call,
                           EffectBus& bus) noexcept
{
    const float a = juce::jlimit (0.0f, 1.0f, amount);
    const float a4 = a * a * a * a;
    const float startWet = previousWet;
    // Gives 0.5 a gain of about 0.52 and 1 a gain of 1.5.
    const float targetWet = a * (1.0f + 0.5f * a4);
    previousWet = targetWet;

    const auto& type = effectTables::reverbTypes[(size_t) call.reverbType];
    juce::Reverb::Parameters parameters;
    // Size 0.5 gives the type's own room, and each end of the knob shifts it by 0.4. The upper
    // bound stays below 1 so that the tail still decays.
    parameters.roomSize = juce::jlimit (0.05f, 0.995f, (size - 0.5f) * 0.8f + type.room);
    // Turned round: a brighter tone means less damping. A tone of 0.5 leaves the type's own value.
    parameters.damping = juce::jlimit (0.0f, 1.0f, (0.5f - call.reverbTone) * 0.8f + type.damping);
    parameters.wetLevel = type.wet * 0.3f;
    // The reverb returns pure wet signal; the dry part is mixed in at the end, with its own
    // factor.
    parameters.dryLevel = 0.0f;
    parameters.width = type.width;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);

    // With no send and the tail rung out (the pre-delay emptied, and time for the longest comb
    // to come round) the reverb would add nothing, and the dry factor is 1.
    const bool silentSends = startWet == 0.0f && targetWet == 0.0f;
    // At 48000 Hz this is 9601 + 4800 = 14401 samples, about 0.3 s.
    const int restAfter = preLength + (int) (0.1 * sampleRate);

    if (silentSends && quietSamples >= restAfter)
    {
        // What is left may be a tiny limit cycle of the reverb's rounding; it goes, so that the
        // next send starts from a clean reverb.
        if (! resting)
            reverb.reset();

        resting = true;
        return;
    }

    resting = false;

    auto& sendL = bus.reverbSend[0];
    auto& sendR = bus.reverbSend[1];

    for (int j = 0; j < count; ++j)
    {
        // The ramp is applied to what goes into the reverb, not to what comes out, so turning the
        // amount down lets the tail already sounding ring out naturally.
        const float wet = startWet + (targetWet - startWet) * (float) (j + 1) / (float) count;
        sendL[(size_t) j] *= wet;
        sendR[(size_t) j] *= wet;
    }

    if (call.preDelay > 0)
    {
        for (int j = 0; j < count; ++j)
        {
            // Written before the read. The delay is at least 1 here and at most preLength - 2, so
            // the read lands on an older sample.
            preLines[0][(size_t) writePosition] = sendL[(size_t) j];
            preLines[1][(size_t) writePosition] = sendR[(size_t) j];

            int readPosition = writePosition - call.preDelay;
            if (readPosition < 0)
                readPosition += preLength;

            sendL[(size_t) j] = preLines[0][(size_t) readPosition];
            sendR[(size_t) j] = preLines[1][(size_t) readPosition];

            if (++writePosition >= preLength)
                writePosition = 0;
        }
    }

    // Works in place: from here on the sends hold the reverb's output, and what the echo left in
    // them is gone.
    reverb.processStereo (sendL.data(), sendR.data(), count);

    // The dry signal gives way as the amount rises, down to 0.25 at full.
    const float dry = 1.0f - 0.5f * a - 0.25f * a4;
    float peak = 0.0f;

    for (int j = 0; j < count; ++j)
    {
        const float wetL = sendL[(size_t) j];
        const float wetR = sendR[(size_t) j];
        peak = std::max ({ peak, std::abs (wetL), std::abs (wetR) });

        if (right != nullptr)
        {
            left[j] = left[j] * dry + wetL;
            right[j] = right[j] * dry + wetR;
        }
        else
        {
            left[j] = left[j] * dry + (wetL + wetR) * 0.5f;
        }
    }

    // Silence counts only once the sends are closed too. The minimum comes before the addition
    // because the count starts at the largest int after a reset, and adding to that would
    // overflow.
    quietSamples = silentSends && peak < inaudibleLevel ? std::min (quietSamples, restAfter) + count : 0;
}
