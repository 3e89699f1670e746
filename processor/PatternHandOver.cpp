// Publishing pattern objects to the processor and both engines. The message thread builds
// each object, swaps the pointers under the pattern lock, and drops the old object after
// the lock, so the audio thread never waits long and never frees memory.

#include "processor/PluginProcessor.h"

namespace
{
    template <typename Pattern, typename Setter>
    void publish (juce::SpinLock& lock, std::shared_ptr<Pattern>& current, std::shared_ptr<Pattern> next,
                  BuildEngine& a, BuildEngine& b, Setter setter)
    {
        std::shared_ptr<Pattern> old;

        {
            const juce::SpinLock::ScopedLockType scoped (lock);
            old = current;
            current = next;
            (a.*setter) (next);
            (b.*setter) (next);
        }

        // old and next go out of scope here, after the lock: the last reference to a replaced
        // object is released on the message thread.
    }
}

void TavelikAudioProcessor::publishChopPattern (std::shared_ptr<tvx::ChopPattern> pattern)
{
    publish (patternLock, chopPattern, std::move (pattern), engineA, engineB, &BuildEngine::setChopPattern);
    chopChangeCount.fetch_add (1);
}

void TavelikAudioProcessor::publishNotePattern (std::shared_ptr<tvx::NotePattern> pattern)
{
    // No change counter: nothing polls for the melody alone. It changes through the editor's
    // own note operations, whose page redraws itself, and through whole-state changes (state
    // restore, preset load, undo, lock merge), which end by raising stateChangeCount; the
    // engines rebuild their hit lists from their own pattern change count.
    publish (patternLock, notePattern, std::move (pattern), engineA, engineB, &BuildEngine::setNotePattern);
}

void TavelikAudioProcessor::publishCustomPattern (std::shared_ptr<tvx::CustomPattern> pattern)
{
    publish (patternLock, customPattern, std::move (pattern), engineA, engineB, &BuildEngine::setCustomPattern);
    customChangeCount.fetch_add (1);
}

int TavelikAudioProcessor::parameterIndexForId (const juce::String& id) const
{
    const auto& parameters = getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters.getUnchecked (i)))
            if (withId->getParameterID() == id)
                return i;

    return -1;
}
