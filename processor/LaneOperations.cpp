// Lane editing on the message thread. Every value goes into the live tables as its own
// atomic store: the audio thread copies them each block without a lock and may see a lane
// half written, which lasts one block.

#include "processor/PluginProcessor.h"

#include "engine/HitLists.h"

#include <cmath>

namespace
{
    using Processor = TavelikAudioProcessor;

    /** The amount parameter of each lane, in lane order; empty where a lane has none. */
    const char* const laneAmountIds[Processor::numLanes] { "", "pitchAmt", "hp", "lp", "reverb",
                                                           "delay", "volStart", "gate", "width", "",
                                                           "lfoDepth", "", "", "", "" };

    // The guard for the public methods below, which ignore a bad lane number or return an empty
    // result. The helpers that follow index the tables without a check.
    bool isLane (int lane) noexcept
    {
        return lane >= 0 && lane < Processor::numLanes;
    }

    // Tests a range of lane numbers, so it depends on the order of the lanes constants: a lane
    // inserted between pitch and lfoDepth is taken to have a switch.
    bool hasOnSwitch (int lane) noexcept
    {
        return (lane >= lanes::pitch && lane <= lanes::lfoDepth) || lane == lanes::bomber;
    }

    std::vector<float> copyOfLane (const Processor& p, int lane)
    {
        std::vector<float> values ((size_t) Processor::laneSize);
        const auto& table = p.laneValues[(size_t) lane];

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = table[i].load (std::memory_order_relaxed);

        return values;
    }

    // Stops at the shorter of the two sizes. A short vector leaves the end of the lane unchanged.
    void writeLane (Processor& p, int lane, const std::vector<float>& values)
    {
        auto& table = p.laneValues[(size_t) lane];

        for (size_t i = 0; i < table.size() && i < values.size(); ++i)
            table[i].store (clampLaneValue (values[i]));
    }

    void fillLane (Processor& p, int lane, float value)
    {
        for (auto& v : p.laneValues[(size_t) lane])
            v.store (clampLaneValue (value));
    }

    /** After a direct write the kept points no longer match, and no shape describes the lane. */
    void forgetLineOf (Processor& p, int lane)
    {
        p.lanePointsValid[(size_t) lane] = false;
        p.laneShapeId[(size_t) lane] = -1;

        if (lane == lanes::build)
            p.buildShapeId = -1;
    }

    int currentPattern (const Processor& p) noexcept
    {
        return p.rawParams.pattern != nullptr ? (int) p.rawParams.pattern->load() : 0;
    }
}

juce::String TavelikAudioProcessor::laneParameterId (int lane)
{
    return isLane (lane) ? juce::String (laneAmountIds[lane]) : juce::String();
}

// Points are fitted to the table on the first request after a direct write and then kept, so
// repeated calls return the same points until lanePointsValid is cleared.
std::vector<TavelikAudioProcessor::CurvePoint> TavelikAudioProcessor::lanePoints (int lane)
{
    if (! isLane (lane))
        return {};

    auto& kept = laneCurvePoints[(size_t) lane];

    if (! lanePointsValid[(size_t) lane])
    {
        kept = fitPoints (copyOfLane (*this, lane));
        lanePointsValid[(size_t) lane] = true;
    }

    return kept;
}

void TavelikAudioProcessor::setLanePoints (int lane, const std::vector<CurvePoint>& points)
{
    if (! isLane (lane) || points.empty())
        return;

    beginLaneEdit (lane);

    auto line = points;
    writeLane (*this, lane, renderPoints (line, laneSize));

    // This clears the valid flag, so it has to run before the new points are stored and marked
    // valid. Keeping the given points lets lanePoints return the line as drawn instead of a fresh
    // fit.
    forgetLineOf (*this, lane);
    laneCurvePoints[(size_t) lane] = std::move (line);
    lanePointsValid[(size_t) lane] = true;
}

void TavelikAudioProcessor::applyLaneShape (int lane, int shape, bool fullRange)
{
    if (! isLane (lane))
        return;

    beginLaneEdit (lane);
    const auto settings = snapshotParameters();

    float lo = 0.0f;
    float hi = 1.0f;

    // These two lanes hold rates, so a shape is squeezed into a working range unless fullRange
    // asks for 0 to 1. The LFO-rate range may fall: from 0.8 to 0.2 passes the width test below
    // and turns the shape upside down. With both ends at 0.5, the top becomes about 0.72.
    if (! fullRange && (lane == lanes::hitRate || lane == lanes::lfoRate))
    {
        lo = lane == lanes::hitRate ? 1.0f / 3.0f : settings.lfoFrom;
        hi = lane == lanes::hitRate ? 7.0f / 9.0f : settings.lfoTo;

        // A range too narrow to see would make every shape look flat.
        if (std::abs (hi - lo) < 0.05f)
            hi = std::min (lo + 2.0f / 9.0f, 1.0f);
    }

    // The pitch lane is bipolar around "no bend"; its flat shapes keep their own levels.
    const bool bipolar = lane == lanes::pitch && shape != 27 && shape != 28;
    auto& table = laneValues[(size_t) lane];

    for (int i = 0; i < laneSize; ++i)
    {
        const float v = shapeValue (shape, (float) i / (float) (laneSize - 1), settings.bars);
        // For the pitch lane a shape value of 0 lands on 0.5 and 1 stays at 1, so the shape bends
        // upwards from the centre.
        table[(size_t) i].store (clampLaneValue (bipolar ? v * 0.5f + 0.5f : v * (hi - lo) + lo));
    }

    lanePointsValid[(size_t) lane] = false;

    if (lane == lanes::build)
        buildShapeId = shape;
}

void TavelikAudioProcessor::resetLane (int lane)
{
    if (! isLane (lane))
        return;

    if (lane == lanes::build)
    {
        applyLaneShape (lane, 0, false);
        return;
    }

    // The hit-rate lane keeps a drawn flat line after a reset and does not return to its implicit
    // one. beginLaneEdit runs before the fill, since it could otherwise overwrite the reset value.
    if (lane == lanes::hitRate)
    {
        beginLaneEdit (lane);
        fillLane (*this, lane, laneResetValue (lane));
        laneCustom[(size_t) lane].store (true);
    }
    else if (lane == lanes::lfoRate || lane == lanes::glitch)
    {
        // Clearing the flag is enough here: the old table values stay, but beginLaneEdit replaces
        // them with the implicit line before the next edit.
        laneCustom[(size_t) lane].store (false);
    }
    else
    {
        // beginLaneEdit does not refill these lanes, so the table itself has to be reset, or the
        // next edit would start from the old drawing.
        fillLane (*this, lane, laneResetValue (lane));
        laneCustom[(size_t) lane].store (false);
    }

    lanePointsValid[(size_t) lane] = false;
}

// Prepares a lane for drawing and must run before its table is written. It switches the lane on,
// wakes a silent amount and, for a lane not yet drawn, fills the table with the line it was
// playing. Calling it again on a drawn lane leaves the table alone. The build lane needs none of
// this.
void TavelikAudioProcessor::beginLaneEdit (int lane)
{
    if (! isLane (lane) || lane == lanes::build)
        return;

    if (hasOnSwitch (lane) && ! laneOnRefs[(size_t) lane].isOn())
    {
        laneOnRefs[(size_t) lane].set (1.0f);
        wakeLaneParameter (lane);
    }

    if (laneCustom[(size_t) lane].load())
        return;

    // An implicit line is what the lane plays until it is drawn; the edit starts from it.
    if (lane == lanes::lfoRate || lane == lanes::glitch || lane == lanes::hitRate)
    {
        const auto settings = snapshotParameters();
        const bool followBuild = masterOnRef.isOn();
        const auto& build = laneValues[lanes::build];
        auto& table = laneValues[(size_t) lane];

        for (int i = 0; i < laneSize; ++i)
        {
            const float b = build[(size_t) i].load (std::memory_order_relaxed);
            // The glitch lane keeps this value, so its implicit line is the build curve itself.
            float v = b;

            if (lane == lanes::lfoRate)
                v = settings.lfoFrom + (settings.lfoTo - settings.lfoFrom) * b;
            else if (lane == lanes::hitRate)
                v = settings.hitFrom + (settings.hitTo - settings.hitFrom) * (followBuild ? b : (float) i / (float) (laneSize - 1));

            table[(size_t) i].store (clampLaneValue (v));
        }

        lanePointsValid[(size_t) lane] = false;
    }

    // Set after the table is filled, so the lane is not marked as drawn while it still holds old
    // values.
    laneCustom[(size_t) lane].store (true);
}

void TavelikAudioProcessor::setLaneOn (int lane, bool on)
{
    if (! isLane (lane))
        return;

    // This lane is switched through the pattern parameter. Coming from pattern 3, switching on
    // stores 3 and switching off restores it. Switching on twice does not overwrite the stored
    // pattern, because the second call finds lfoPattern already selected.
    if (lane == lanes::hitRate)
    {
        const int pattern = currentPattern (*this);

        if (on && pattern != hitTables::lfoPattern)
        {
            patternBeforeRateLane = pattern;
            setParameterById ("pattern", (float) hitTables::lfoPattern);
        }
        else if (! on && pattern == hitTables::lfoPattern)
        {
            // If the stored pattern is itself lfoPattern, restoring it would leave the lane on, so
            // pattern 1 is used.
            const int previous = patternBeforeRateLane == hitTables::lfoPattern ? 1 : patternBeforeRateLane;
            setParameterById ("pattern", (float) previous);
        }
    }
    else if (lane == lanes::build)
    {
        masterOnRef.set (on ? 1.0f : 0.0f);
    }
    else if (hasOnSwitch (lane))
    {
        laneOnRefs[(size_t) lane].set (on ? 1.0f : 0.0f);
    }

    if (on)
        wakeLaneParameter (lane);

    lanesChangeCount.fetch_add (1);
}

// Replaces each value by the mean of 33 neighbours, 16 on either side. Past an end the edge value
// is repeated, so the first cell counts itself 17 times and the ends are not pulled towards zero.
void TavelikAudioProcessor::smoothLane (int lane)
{
    if (! isLane (lane))
        return;

    beginLaneEdit (lane);

    static constexpr int reach = 16;
    // The sums read from a copy; reading the live table would mix in cells that are already
    // smoothed.
    const auto values = copyOfLane (*this, lane);
    auto& table = laneValues[(size_t) lane];

    for (int i = 0; i < laneSize; ++i)
    {
        float sum = 0.0f;

        for (int j = i - reach; j <= i + reach; ++j)
            sum += values[(size_t) juce::jlimit (0, laneSize - 1, j)];

        table[(size_t) i].store (clampLaneValue (sum / (float) (2 * reach + 1)));
    }

    forgetLineOf (*this, lane);
}

void TavelikAudioProcessor::transformLane (int lane, int transform)
{
    if (! isLane (lane))
        return;

    beginLaneEdit (lane);

    // The shifts move by one beat of the build.
    const int oneBeat = std::max (1, laneSize / std::max (snapshotParameters().bars * 4, 1));
    auto values = copyOfLane (*this, lane);
    transformCurve (values, transform, oneBeat);
    writeLane (*this, lane, values);

    forgetLineOf (*this, lane);
    lanesChangeCount.fetch_add (1);
}

void TavelikAudioProcessor::transformShaperBand (int band, int transform)
{
    static constexpr int sixteenthOfShape = shapeSize / 16;

    // A band out of range is moved to the nearest one, where setShaperStep ignores it.
    auto& shape = sidechainShapes[(size_t) juce::jlimit (0, numShapes - 1, band)];
    std::vector<float> values (shape.size());

    for (size_t i = 0; i < shape.size(); ++i)
        values[i] = shape[i].load (std::memory_order_relaxed);

    transformCurve (values, transform, sixteenthOfShape);

    for (size_t i = 0; i < shape.size(); ++i)
        shape[i].store (clampLaneValue (values[i]));

    currentSidechainPreset = -1;
    lanesChangeCount.fetch_add (1);
}

void TavelikAudioProcessor::setShaperStep (int band, int index, float value)
{
    if (band < 0 || band >= numShapes || index < 0 || index >= shapeSize)
        return;

    sidechainShapes[(size_t) band][(size_t) index].exchange (clampLaneValue (value));
    currentSidechainPreset = -1;
}

// Writes one cell without calling beginLaneEdit, so the caller has to do that first. Otherwise the
// next beginLaneEdit on a lane with an implicit line would overwrite the cell.
void TavelikAudioProcessor::setLaneValue (int lane, int index, float value)
{
    if (! isLane (lane) || index < 0 || index >= laneSize)
        return;

    laneValues[(size_t) lane][(size_t) index].store (clampLaneValue (value));
    forgetLineOf (*this, lane);
}

// Raises a lane's amount when it is practically zero, so that switching the lane on has an effect.
// An amount already in use, positive or negative, is left alone.
void TavelikAudioProcessor::wakeLaneParameter (int lane)
{
    const auto id = laneParameterId (lane);

    if (id.isEmpty())
        return;

    auto* param = apvts.getParameter (id);

    if (param == nullptr)
        return;

    static constexpr float nearZero = 0.001f;
    // Compared in plain units, because a normalised 0 is the bottom of the range and not always
    // zero: in a range from -12 to 12, zero is 0.5.
    const auto plain = param->convertFrom0to1 (param->getValue());

    if (std::abs (plain) > nearZero)
        return;

    auto target = param->convertFrom0to1 (param->getDefaultValue());

    // An amount whose default is itself 0 would stay silent; it gets an audible value.
    if (std::abs (target) <= nearZero)
        target = id == "volStart" ? -9.0f : 0.5f;

    setPlainValueNotifyingHost (*param, target);
}
