#pragma once

#include <juce_core/juce_core.h>

// The system's fixed vocabularies. A text's position in its list is the value a choice
// parameter stores, the value the engine receives and the number presets and states keep,
// so the orders never change. Every list is built fresh from literals.

juce::StringArray rateChoices();
juce::StringArray patternNames();
juce::StringArray lengthNames();
juce::StringArray offsetNames();
juce::StringArray pitchModeNames();
juce::StringArray lfoShapeNames();
juce::StringArray lfoTargetNames();
juce::StringArray tapeStopNames();
juce::StringArray endFillNames();
juce::StringArray chopRowNames();
juce::StringArray reverbTypeNames();
juce::StringArray echoTypeNames();
juce::StringArray echoTimeNames();
juce::StringArray scLengthNames();
juce::StringArray bomberTargetNames();
juce::StringArray laneDisplayNames();
juce::StringArray widthTypeNames();
juce::StringArray modTargetNames();
juce::StringArray chopPresetNames();
juce::StringArray chopStepActionNames();
juce::StringArray chopStepShortNames();
juce::StringArray bandNames();
juce::StringArray divisionNames();
juce::StringArray lineSourceNames();
juce::StringArray buildRunsNames();
juce::StringArray triggerModeNames();

/** The ID of a lane (clamped to 0..14), as joined into "on_" and "lfo_" parameter IDs. */
juce::String laneId (int lane);

/** The ID of a BOMBER target (clamped to 0..7), as joined into "tk_on_", "tk_lo_", "tk_hi_". */
juce::String bomberTargetId (int target);

/** Free-running lane LFO rate: 0.05 x 800^x Hz. */
double lfoRateHz (float x) noexcept;

/** Free-running global LFO, MOD LFO and hit rate: 0.02 x 100000^x Hz. */
double hitRateHz (float x) noexcept;

juce::String formatHz (double hz);
juce::String lfoRateText (float x, bool synced);
juce::String hitRateText (float x, bool synced);

/** True for the groove chop styles 13..22, which repeat every bar. */
bool isGrooveChopStyle (int style) noexcept;

/** The repeat length in beats of a REPEAT chop action; 0 for any other action. */
double repeatLengthBeats (int action) noexcept;
