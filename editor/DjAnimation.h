#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** A decorative club scene (light beams, a figure at the decks, a crowd) whose motion follows
    an energy level and the beat, with the level as "ENERGY n%". Drawn from paths scaled to
    the component, no images; the window's timer drives it through advance. */
class DjAnimation final : public juce::Component
{
public:
    DjAnimation() = default;

    /** One timer tick: the level moves toward targetLevel (all the way after 1/6 s), the time
        runs on, and the phase follows the beat, or 0.9 cycles a second while stopped. */
    void advance (float targetLevel, double beatPosition, bool playing, double dt);

    float getLevel() const noexcept { return level; }
    double getTime() const noexcept { return time; }
    double getPhase() const noexcept { return phase; }
    bool isPlaying() const noexcept { return playing; }

    /** Where the figure's arms are, for a scene of that size and state; side 0 is the left. */
    struct Arms
    {
        float raise = 0.0f; // 0 hands on the deck, 1 fully raised
        std::array<juce::Point<float>, 2> shoulder, elbow, hand;
    };

    static Arms armsAt (float width, float height, float energy, double time, double phase, bool playing);

    /** Whether member k (0..10) of the crowd has an arm up at that energy. */
    static bool crowdArmRaised (int k, float energy) noexcept;

    static juce::String energyText (float energy);

    void paint (juce::Graphics& g) override;

private:
    float level = 0.0f; // smoothed energy, 0..1
    double time = 0.0;  // seconds
    double phase = 0.0; // position inside the current beat, 0..1
    bool playing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DjAnimation)
};
