/*
 * Shows the sample slots as tabs above a waveform with draggable trim and fade handles, and ties
 * one set of controls to whichever slot is selected. The processor holds the slots and the
 * selection; the strip keeps copies of the peaks, name and length, which refreshSlots() reads
 * again after a change. bindSlot() moves the parameter attachments to the selected slot, so
 * painting and mouse handling can take the trim straight from the controls. User files from drops,
 * choosers and the recent list all pass through loadSample(), which also locks the sounds against
 * presets. A mouse press picks a handle, a drag writes to the sliders, and a release without a
 * handle counts as a click.
 */
#include "editor/pages/SampleSlots.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/Platform.h"
#include "editor/pages/SampleLibraryMenu.h"
#include "processor/ChoiceLists.h"
#include "processor/ParameterLayout.h"
#include "processor/UserFolders.h"

#include <algorithm>

namespace
{
    constexpr int numSlots = TavelikAudioProcessor::numSlots;
    constexpr float tabRowTop = 6.0f, tabRowX = 8.0f, lockWidth = 42.0f, plusGap = 48.0f;
    constexpr float waveX = 10.0f, waveY = 32.0f;
    constexpr float crossReach = 3.0f; // the close cross takes clicks this far around it

    const char* const hint = "Drop a one-shot here or click for the\n"
                             "built-in library (snares, claps, vox, synths...)\n"
                             "+ layers up to 5 sounds on every hit";

    /** The file a dropped or recent path names; a relative path names none, so it fails to
        load as a missing file. */
    juce::File fileOfPath (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }
}

// Judges by the extension alone, in any case, so "BEAT.MID" counts. isInterestedInFileDrag() and
// filesDropped() both ask here, which keeps what is accepted and what is skipped in step.
bool isMidiFilePath (const juce::String& path)
{
    return path.endsWithIgnoreCase (".mid") || path.endsWithIgnoreCase (".midi");
}

//==============================================================================
SampleSlots::SampleSlots (TavelikAudioProcessor& p)
    : processor (p)
{
    const auto track = ui::currentTheme().accent.withAlpha ((juce::uint8) 0x66);

    // The waveform's markers and fades are drawn from these sliders' values, so a changed value
    // has to repaint the strip as well as the bar itself.
    for (auto* slider : sliders())
    {
        ui::styleAsBar (*slider, track);
        slider->onValueChange = [this] { repaint(); };
        addAndMakeVisible (*slider);
    }

    // The items go in before bindSlot() attaches the box, because the attachment selects among the
    // items it finds. Ids start at 1 since a ComboBox keeps 0 for "nothing selected".
    modeBox.addItemList (pitchModeNames(), 1);
    modeBox.setTooltip ("Repitch: lower = slower (classic). Warp: the length stays (pads, loops). Formant: length + voice character stay (vocals)");
    addAndMakeVisible (modeBox);

    lockToggle.setTooltip ("Lock the sounds: presets keep them. Off = every preset brings its own one-shot. Your own dropped file locks them");
    // The lock is a plain flag in the processor, with no attachment to sync it. A click writes it
    // here, and refreshSlots() brings it back to the toggle when something else has changed it.
    lockToggle.onClick = [this] {
        processor.presetLocks[soundsLock] = lockToggle.getToggleState();
        repaint();
    };
    addAndMakeVisible (lockToggle);

    revToggle.onClick = [this] { repaint(); };
    addAndMakeVisible (revToggle);

    loopToggle.setTooltip ("Loop: the one-shot loops (crossfaded) as long as the hit lasts - up to the next hit, or a drawn / long hit");
    loopToggle.onClick = [this] { repaint(); };
    addAndMakeVisible (loopToggle);

    padButton.setTooltip ("Make it a pad: Loop on + ONE LONG HIT (the sound holds the whole build)");
    padButton.onClick = [this] { padAction(); };
    addAndMakeVisible (padButton);

    libraryButton.onClick = [this] { showLibrary (processor.selectedSlot); };
    addAndMakeVisible (libraryButton);

    prevButton.setTooltip ("Previous sound");
    prevButton.onClick = [this] { stepSample (-1); };
    nextButton.setTooltip ("Next sound");
    nextButton.onClick = [this] { stepSample (1); };
    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);

    decaySlider.setTooltip ("Decay: shortens the one-shot (it fades to silence in this time). Top = off");
    releaseSlider.setTooltip ("Release: fades the end of the one-shot (set Length shorter to hear it) and every cut hit");

    // Connects the controls only. The peaks, the sample name and the lock state are not read until
    // refreshSlots() runs.
    bindSlot();
}

SampleSlots::~SampleSlots()
{
    // An open chooser closes without a result; the attachments go before their controls.
    chooser.reset();
}

// The order is a contract with the field names in bindSlot(), which pairs the two lists by index:
// start, length, level, pitch, attack, release, decay. Swapping two entries here would tie those
// sliders to each other's parameters.
std::array<juce::Slider*, 7> SampleSlots::sliders() noexcept
{
    return { &startSlider, &lengthSlider, &levelSlider, &pitchSlider, &attackSlider, &releaseSlider, &decaySlider };
}

//==============================================================================
void SampleSlots::bindSlot()
{
    // Clamped, so boundSlot can be used as an array index after this call even if the selection is
    // out of range: -1 binds slot 0.
    const auto slot = juce::jlimit (0, numSlots - 1, processor.selectedSlot);

    // With the slot unchanged the attachments stay as they are, so refreshSlots() can call this
    // every time without rebuilding them.
    if (slot == boundSlot)
        return;

    boundSlot = slot;
    // The old attachments have to go before any new one is made. A new attachment sets its control
    // to the new slot's value, and an old one still listening would write that value into the
    // previous slot's parameter.
    modeAttachment.reset();
    loopAttachment.reset();
    revAttachment.reset();

    for (auto& attachment : sliderAttachments)
        attachment.reset();

    auto& tree = processor.apvts;
    static constexpr std::array<const char*, 7> fields { "Start", "Length", "Level", "Pitch", "Att", "Rel", "Dec" };
    const auto controls = sliders();

    for (size_t i = 0; i < fields.size(); ++i)
        sliderAttachments[i] = ui::attachSlider (tree, slotParamId (slot, fields[i]), *controls[i]);

    loopAttachment = ui::attachButton (tree, slotParamId (slot, "Loop"), loopToggle);
    revAttachment = ui::attachButton (tree, slotParamId (slot, "Rev"), revToggle);
    modeAttachment = ui::attachCombo (tree, slotParamId (slot, "Mode"), modeBox);

    // An attachment installs its parameter's own texts; the bars read shorter ones.
    attackSlider.textFromValueFunction = [] (double v) { return "Att " + slotwave::timeText (v); };
    releaseSlider.textFromValueFunction = [] (double v) { return "Rel " + slotwave::timeText (v); };
    decaySlider.textFromValueFunction = [] (double v) { return slotwave::decayText (v); };

    // Replacing the text function does not redraw the text already shown, so each bar is told to
    // update. Otherwise it would keep the attachment's wording until its value next changed.
    for (auto* slider : { &attackSlider, &releaseSlider, &decaySlider })
        slider->updateText();

    ui::percentText (startSlider, 1.0f, "%", "Start ");
    ui::percentText (lengthSlider, 1.0f, "%", "Length ");
    ui::percentText (levelSlider, 1.0f, "%", "Level ");
    pitchSlider.textFromValueFunction = [] (double v) { return slotwave::pitchText (v); };
    pitchSlider.updateText();
}

void SampleSlots::refreshSlots()
{
    // Sent without notification, so that showing the flag does not count as a click.
    lockToggle.setToggleState (processor.presetLocks[soundsLock], juce::dontSendNotification);
    bindSlot();

    // The copies are cleared first, so a slot that has lost its sample does not keep the last
    // one's waveform. paintWave() takes empty peaks as its sign to show text instead.
    peaks.clear();
    sampleName.clear();
    missingFile.clear();
    sampleFrames = 0;
    sampleRate = 0.0;

    // Read after bindSlot(), which has just clamped it to a valid index and matched it to the
    // selection. Before that call it could still be the previous slot.
    const auto slot = (size_t) boundSlot;

    if (const auto sample = processor.slotSamples[slot])
    {
        sampleName = sample->name;
        sampleFrames = sample->getNumFrames();
        sampleRate = sample->sampleRate;
        peaks = slotwave::peaksOf (sample->buffer);
    }
    else
    {
        missingFile = processor.missingSlotFile (boundSlot);
    }

    repaint();
}

// Builds the trim from the controls, so the handles follow a slider while it moves. It is called
// for empty slots too, where sampleFrames and sampleRate are both 0, so playedSeconds() has to
// accept zeros.
slotwave::Trim SampleSlots::currentTrim() const
{
    slotwave::Trim trim;
    trim.start = startSlider.getValue();
    trim.length = lengthSlider.getValue();
    trim.attack = attackSlider.getValue();
    trim.release = releaseSlider.getValue();
    trim.reversed = revToggle.getToggleState();
    trim.span = slotwave::playedSeconds (trim.start, trim.length, sampleFrames, sampleRate);
    return trim;
}

//==============================================================================
void SampleSlots::padAction()
{
    const auto slot = processor.selectedSlot;

    if (slot >= 0 && slot < numSlots)
    {
        // 1.0 is the "on" end of a toggle parameter. It goes through the parameter and not the
        // button, so the attachment updates loopToggle.
        processor.setParameterById (slotParamId (slot, "Loop"), 1.0f);
        processor.setOneLongHit();
    }

    if (auto* parent = getParentComponent())
        parent->repaint();

    repaint();
}

void SampleSlots::stepSample (int delta)
{
    // The hand-over raises the slot counter, and the editor's next tick refreshes the strip.
    processor.slotStatusText.clear();
    processor.stepSlotSample (processor.selectedSlot, delta);

    // The text was cleared before the step, so whatever is in it now comes from this step and not
    // from an earlier load.
    if (processor.slotStatusText.isNotEmpty())
        showFailure ({ processor.slotStatusText });
}

// The path for a single file: a failure is reported at once, and the strip is refreshed whether or
// not the load worked. filesDropped() uses loadSample() directly, to refresh once and report its
// failures together.
bool SampleSlots::loadFileIntoSlot (int slot, const juce::File& file)
{
    const bool loaded = loadSample (slot, file);

    if (! loaded)
        showFailure ({ processor.slotStatusText });

    refreshSlots();
    return loaded;
}

// Neither refreshes nor shows a message; both are left to the caller. The lock is set only after a
// successful load, so a bad file does not change it, and the toggle shows it at the next
// refreshSlots().
bool SampleSlots::loadSample (int slot, const juce::File& file)
{
    // The user's own file stays when presets change.
    if (! processor.loadSampleFile (slot, file))
        return false;

    processor.presetLocks[soundsLock] = true;
    return true;
}

// Joins the failures into one message box, a line for each. An empty list shows nothing, so
// filesDropped() can call this without checking.
void SampleSlots::showFailure (const juce::StringArray& failures)
{
    if (! failures.isEmpty())
        ui::showMessage (*this, "Sample not loaded", failures.joinIntoString ("\n"));
}

//==============================================================================
void SampleSlots::showLibrary (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    samplelibrary::MenuState state;
    state.folder = libraryFolder();
    state.recent = recentSamples();
    state.slotHoldsSample = processor.slotSamples[(size_t) slot] != nullptr;
    state.layerCount = processor.layerCount;

    // The menu keeps the slot, folder and recent list of the moment it opened; it goes with the
    // button, and so with the strip.
    ui::showMenu (
        samplelibrary::build (state), libraryButton,
        [this, slot, state] (int result) { handleLibraryResult (result, slot, state); },
        ui::MenuPlace::atOwner);
}

void SampleSlots::handleLibraryResult (int result, int slot, const samplelibrary::MenuState& state)
{
    using namespace samplelibrary;
    // The folder is tested again when the choice arrives, as it may have gone while the menu was
    // open. An empty File then takes its place as the chooser's start.
    const auto folder = state.hasFolder() ? state.folder : juce::File();

    // The ranges are tested from the highest down, because a recent id such as 1002 would also
    // pass the firstBuiltin test. A result of 0, JUCE's value for a dismissed menu, matches no
    // branch and leads only to the refresh at the end.
    if (result >= firstRecent)
    {
        // Id 1002 is entry 2, the third path in the list the menu was built from. The processor's
        // current list may have moved on, so the index must not be used on that one.
        if (const auto entry = result - firstRecent; entry < state.recent.size())
            loadFileIntoSlot (slot, fileOfPath (state.recent[entry]));
    }
    else if (result >= firstBuiltin)
    {
        // Goes straight to the processor and not through loadSample(), so the lock for the user's
        // own files is not set here.
        processor.loadBuiltinSample (slot, result - firstBuiltin);
    }
    else if (result == loadFile)
    {
        chooseFile (slot, {});
    }
    else if (result == emptySlot)
    {
        processor.emptySlot (slot);
    }
    else if (result == browseLibrary)
    {
        chooseFile (slot, folder);
    }
    else if (result == chooseLibraryFolder)
    {
        // The callback, and the call it posts later, can both run after the strip is gone. The
        // SafePointer turns null in that case, and each checks it before touching the strip. The
        // slot is captured by value, so the file goes to the slot the menu was opened for even if
        // another tab is selected by then.
        juce::Component::SafePointer<SampleSlots> safe (this);
        chooser.reset();
        chooser = platform::actions().openChooser ({ "Your sample folder", folder, {}, true },
                                                   [safe, slot] (const juce::File& picked) {
                                                       // An empty File is not a directory, so a chooser
                                                       // closed without a choice leaves the stored folder
                                                       // alone.
                                                       if (safe == nullptr || ! picked.isDirectory())
                                                           return;

                                                       setLibraryFolder (picked.getFullPathName());

                                                       // Opened after the folder chooser has finished, which must
                                                       // not be replaced from inside its own callback.
                                                       juce::MessageManager::callAsync ([safe, slot, picked] {
                                                           if (safe != nullptr)
                                                               safe->chooseFile (slot, picked);
                                                       });
                                                   });
    }
    else if (result == removeLayer)
    {
        processor.removeSlot (slot);
    }

    refreshSlots();
}

void SampleSlots::chooseFile (int slot, const juce::File& start)
{
    juce::Component::SafePointer<SampleSlots> safe (this);
    // An earlier chooser is closed before the new one opens, so the strip holds one at a time.
    chooser.reset();
    chooser = platform::actions().openChooser ({ "Choose a one-shot", start, samplelibrary::chooserPatterns, false },
                                               [safe, slot] (const juce::File& picked) {
                                                   if (safe != nullptr && picked.existsAsFile())
                                                       safe->loadFileIntoSlot (slot, picked);
                                               });
}

//==============================================================================
bool SampleSlots::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One file that is not MIDI is enough to accept the drag; filesDropped() skips any MIDI files
    // that come with it. A drag of MIDI files alone is declined, and JUCE then offers it to the
    // parent components.
    return std::any_of (files.begin(), files.end(), [] (const juce::String& path) { return ! isMidiFilePath (path); });
}

void SampleSlots::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    repaint();
}

void SampleSlots::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void SampleSlots::filesDropped (const juce::StringArray& files, int x, int y)
{
    // JUCE ends a drop without calling fileDragExit(), so the highlight has to be switched off
    // here too.
    dragHover = false;

    // One cell more than there are layers is tested, so the plus tab is a target as well: with 2
    // layers, cells 0, 1 and 2 count. A drop anywhere else goes to the selected slot.
    const auto cell = tabCellAt ({ (float) x, (float) y }, std::min (processor.layerCount + 1, numSlots));
    auto target = cell >= 0 ? cell : processor.selectedSlot;
    juce::StringArray failures;

    // The target moves on only after a successful load. If three files are dropped on slot 1 and
    // the second fails, the first lands in slot 1 and the third in slot 2. The status text is
    // collected right after each failure, before the next load can replace it.
    for (const auto& path : files)
    {
        // Files left over once the last slot is filled are dropped without a message. The check
        // also stops the loop when the selection itself is out of range.
        if (target < 0 || target >= numSlots)
            break;

        // MIDI files are the window's to import, not sounds that failed.
        if (isMidiFilePath (path))
            continue;

        if (loadSample (target, fileOfPath (path)))
            ++target;
        else
            failures.add (processor.slotStatusText);
    }

    refreshSlots();
    repaint();
    showFailure (failures);
}

//==============================================================================
float SampleSlots::rowHeight() const noexcept
{
    // Tabs are 22 high until the strip is shorter than 34, then shrink with it: a height of 30
    // gives 18, and 12 or less gives 0.
    return std::max (0.0f, std::min (22.0f, (float) getHeight() - 12.0f));
}

float SampleSlots::tabPitch() const noexcept
{
    // Divides by the number of slots and not by the current layers, so tabs keep their place when
    // one is added or removed. plusGap keeps the right end free for the lock, which takes
    // lockWidth of it.
    return std::max ((float) getWidth() - 2.0f * tabRowX - plusGap, 0.0f) / (float) numSlots;
}

juce::Rectangle<float> SampleSlots::tabBounds (int i) const
{
    const auto tw = tabPitch();
    // The drawn tab is 2 pixels narrower than its cell on each side. tabCellAt() tests the full
    // cell, so clicks in the gaps between tabs still count.
    return { tabRowX + 2.0f + (float) i * tw, tabRowTop, std::max (tw - 4.0f, 0.0f), rowHeight() };
}

juce::Rectangle<float> SampleSlots::closeBoxBounds (int i) const
{
    return { tabBounds (i).getRight() - 15.0f, 9.0f, 12.0f, std::max (rowHeight() - 6.0f, 0.0f) };
}

juce::Rectangle<int> SampleSlots::waveformBounds() const
{
    // 110 is the 32 above the waveform plus 78 below it, the same 78 that mouseUp() uses. At a
    // height of 200 the area runs from 32 to 122. Only the hint or the missing-file text is laid
    // out in it; the bars take their size from slotwave::View.
    return { (int) waveX, (int) waveY, std::max (getWidth() - 20, 0), std::max (getHeight() - 110, 0) };
}

int SampleSlots::tabCellAt (juce::Point<float> p, int cells) const
{
    // A rectangle's right edge is outside it, so a point on a shared border belongs to the cell on
    // the right and cannot match two.
    const auto tw = tabPitch();

    for (int i = 0; i < cells; ++i)
        if (juce::Rectangle<float> (tabRowX + (float) i * tw, tabRowTop, tw, rowHeight()).contains (p))
            return i;

    return -1;
}

void SampleSlots::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto rowH = (int) rowHeight();

    // Same origin as tabRowX and tabRowTop. The lock's 42 pixels split into 26 for the toggle and
    // 16 for the padlock, which paintPadlock() draws in lockIconArea.
    auto tabRow = juce::Rectangle<int> (8, 6, std::max (w - 16, 0), rowH);
    auto lock = tabRow.removeFromRight ((int) lockWidth);
    lockToggle.setBounds (lock.removeFromLeft (26));
    lockIconArea = lock.removeFromRight (16).toFloat();

    const auto row = [w] (int y) { return juce::Rectangle<int> (8, y, std::max (w - 16, 0), 20); };
    const auto placeSlider = [] (juce::Slider& slider, juce::Rectangle<int> cell) { slider.setBounds (cell.reduced (2, 0)); };

    // The three control rows hang from the bottom edge: 20 high, 3 apart, with 6 left below the
    // last. Each removeFromRight() takes from what is left, so the order of calls is the order
    // from right to left. At a width of 500 the row is 484, the buttons and gaps take 142, and
    // Start and Length get 171 each.
    auto top = row (h - 72);
    padButton.setBounds (top.removeFromRight (38));
    top.removeFromRight (2);
    loopToggle.setBounds (top.removeFromRight (52));
    revToggle.setBounds (top.removeFromRight (48));
    top.removeFromRight (2);
    placeSlider (startSlider, top.removeFromLeft (top.getWidth() / 2));
    placeSlider (lengthSlider, top);

    auto middle = row (h - 49);
    nextButton.setBounds (middle.removeFromRight (20));
    libraryButton.setBounds (middle.removeFromRight (62));
    prevButton.setBounds (middle.removeFromRight (20));
    middle.removeFromRight (4);
    placeSlider (levelSlider, middle.removeFromLeft (middle.getWidth() / 2));
    placeSlider (pitchSlider, middle);

    auto bottom = row (h - 26);
    modeBox.setBounds (bottom.removeFromRight (80));
    bottom.removeFromRight (4);
    // Whole-number division, so the release slider takes the remainder: 400 splits into 133, 133
    // and 134.
    const auto third = bottom.getWidth() / 3;
    placeSlider (attackSlider, bottom.removeFromLeft (third));
    placeSlider (decaySlider, bottom.removeFromLeft (third));
    placeSlider (releaseSlider, bottom);
}

//==============================================================================
void SampleSlots::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto panel = juce::Rectangle<float> (1.0f, 1.0f, std::max ((float) getWidth() - 2.0f, 0.0f), std::max ((float) getHeight() - 2.0f, 0.0f));

    g.setColour (dragHover ? theme.panel.brighter (0.15f) : theme.panel);
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (dragHover ? theme.accent : theme.outline);
    g.drawRoundedRectangle (panel, 8.0f, 1.5f);

    paintPadlock (g);
    paintTabs (g);
    paintWave (g);
}

void SampleSlots::paintPadlock (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto area = lockIconArea;
    const auto bx = area.getX() + (area.getWidth() - 11.0f) / 2.0f, by = area.getY() + (area.getHeight() - 14.0f) / 2.0f;
    const bool locked = lockToggle.getToggleState();

    g.setColour (locked ? theme.accent : theme.dimText);
    g.fillRoundedRectangle (bx, by + 6.0f, 11.0f, 8.0f, 2.0f);

    // The left leg runs up into a half circle, whose angles JUCE measures clockwise from the top,
    // ending on the right. Only a closed lock gets the right leg down to the body, which is what
    // makes the open one look open.
    juce::Path shackle;
    shackle.startNewSubPath (bx + 2.5f, by + 6.5f);
    shackle.lineTo (bx + 2.5f, by + 4.0f);
    shackle.addCentredArc (bx + 5.5f, by + 4.0f, 3.0f, 3.0f, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi);

    if (locked)
        shackle.lineTo (bx + 8.5f, by + 6.5f);

    g.strokePath (shackle, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::String SampleSlots::tabLabel (int slot) const
{
    const auto number = juce::String (slot + 1) + " ";

    if (const auto& sample = processor.slotSamples[(size_t) slot])
        return number + sample->name;

    // The stored path may not count as absolute on this system. This call accepts it unchecked,
    // which is enough because only the name is shown, as in "2 kick (missing)".
    if (const auto missing = processor.missingSlotFile (slot); missing.isNotEmpty())
        return number + juce::File::createFileWithoutCheckingPath (missing).getFileNameWithoutExtension() + " (missing)";

    return number + "empty";
}

void SampleSlots::paintTabs (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto layers = juce::jlimit (1, numSlots, processor.layerCount.load());
    const auto selected = processor.selectedSlot;
    const auto rowH = rowHeight();

    // Runs one step past the last layer, to the plus tab. When each slot is in use, the first
    // condition ends the loop before that step.
    for (int i = 0; i < numSlots && i <= layers; ++i)
    {
        const auto tab = tabBounds (i);

        if (i == layers)
        {
            if (! hasPlusTab())
                break;

            g.setColour (theme.dimText);
            g.drawRoundedRectangle (tab, 5.0f, 1.0f);
            g.setFont (ui::condensedFont (17.0f));
            g.drawText ("+", tab, juce::Justification::centred, false);
            break;
        }

        const bool isSelected = i == selected;
        const bool hasSample = processor.slotSamples[(size_t) i] != nullptr;

        g.setColour (isSelected ? theme.accent : theme.bg.withAlpha (0.6f));
        g.fillRoundedRectangle (tab, 5.0f);
        g.setColour (isSelected ? theme.accent : theme.outline);
        g.drawRoundedRectangle (tab, 5.0f, 1.0f);

        // The selected tab gives up 12 pixels to its close cross: a tab 76 wide leaves 70 for
        // text, or 58 when selected.
        const auto textWidth = std::max (std::max (tab.getWidth() - 6.0f, 0.0f) - (isSelected ? 12.0f : 0.0f), 0.0f);
        g.setColour (isSelected ? juce::Colours::black : hasSample ? juce::Colours::white
                                                                   : theme.dimText);
        g.setFont (ui::bodyFont (10.0f, juce::Font::bold));
        g.drawFittedText (tabLabel (i), juce::Rectangle<float> (tab.getX() + 3.0f, tabRowTop, textWidth, rowH).toNearestInt(),
                          juce::Justification::centred, 1, 0.7f);

        if (isSelected)
        {
            const auto cross = closeBoxBounds (i);
            const auto cy = cross.getCentreY();
            g.setColour (juce::Colours::black.withAlpha (0.7f));
            g.drawLine (cross.getX() + 2.0f, cy - 3.0f, cross.getRight() - 2.0f, cy + 3.0f, 1.5f);
            g.drawLine (cross.getX() + 2.0f, cy + 3.0f, cross.getRight() - 2.0f, cy - 3.0f, 1.5f);
        }
    }
}

void SampleSlots::paintWave (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto area = waveformBounds();

    if (peaks.empty())
    {
        g.setColour (theme.dimText);
        g.setFont (ui::bodyFont (12.5f));
        g.drawFittedText (missingFile.isNotEmpty() ? TavelikAudioProcessor::missingSampleText (missingFile) : juce::String (hint), area,
                          juce::Justification::centred, 3);
        return;
    }

    // Built from the same trim and size as in the mouse handlers, so the handles are drawn where
    // hitTest() looks for them.
    const slotwave::View view (currentTrim(), getWidth(), getHeight());
    const auto h = view.overviewHeight;
    const auto n = (int) peaks.size();
    const auto cw = view.width / (float) n;
    juce::RectangleList<float> bright, dim;

    for (int i = 0; i < n; ++i)
    {
        // Reversed, the peaks are read from the end while the bars keep their places, so with 100
        // peaks the first bar shows peak 99.
        const auto peak = peaks[(size_t) (view.trim.reversed ? n - 1 - i : i)];
        const auto bh = std::max (h * peak, 1.0f);
        // The bar's place as a fraction of the whole sound, compared with the trimmed range. The
        // slack of 0.001 keeps a bar that sits right on a marker from being dimmed by rounding.
        const auto position = (double) i / (double) n;
        const juce::Rectangle<float> bar (waveX + (float) i * cw, waveY + h / 2.0f - bh / 2.0f, std::max (cw - 1.0f, 1.0f), bh);
        (position >= view.lo - 0.001 && position <= view.hi + 0.001 ? bright : dim).addWithoutMerging (bar);
    }

    g.setColour (theme.accent.withAlpha (0.85f));
    g.fillRectList (bright);
    g.setColour (theme.accent.withAlpha (0.18f));
    g.fillRectList (dim);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.fillRect (view.xLo - 1.0f, waveY, 2.0f, h);
    g.fillRect (view.xHi - 1.0f, waveY, 2.0f, h);

    const auto fadeIn = view.fadeInPoint, fadeOut = view.fadeOutPoint;
    // A fade of half a pixel or less gets no shading and no line. Its dot is still drawn below, so
    // there is something to grab.
    const bool hasFadeIn = fadeIn.x > view.xLo + 0.5f, hasFadeOut = view.xHi - 0.5f > fadeOut.x;
    juce::Path shading;

    // The triangle covers the corner above the fade line and is filled with a mostly opaque panel
    // colour, so the bars look cut down to the fade.
    if (hasFadeIn)
        shading.addTriangle (view.xLo, waveY, fadeIn.x, waveY, view.xLo, waveY + h);

    if (hasFadeOut)
        shading.addTriangle (view.xHi, waveY, fadeOut.x, waveY, view.xHi, waveY + h);

    if (! shading.isEmpty())
    {
        g.setColour (theme.panel.withAlpha ((juce::uint8) 0xb2));
        g.fillPath (shading);
    }

    g.setColour (juce::Colours::white);

    if (hasFadeIn)
        g.drawLine (view.xLo, waveY + h, fadeIn.x, fadeIn.y, 1.5f);

    if (hasFadeOut)
        g.drawLine (fadeOut.x, fadeOut.y, view.xHi, waveY + h, 1.5f);

    for (const auto point : { fadeIn, fadeOut })
    {
        const auto dot = juce::Rectangle<float> (8.0f, 8.0f).withCentre (point);
        g.setColour (juce::Colours::white);
        g.fillEllipse (dot);
        g.setColour (theme.accent);
        g.drawEllipse (dot, 1.2f);
    }

    const juce::Rectangle<float> labels (waveX, waveY + view.height - view.labelHeight, view.width, view.labelHeight);

    if (loopToggle.getToggleState())
    {
        g.setColour (theme.accent);
        g.setFont (ui::bodyFont (10.5f, juce::Font::bold));
        g.drawText ("LOOP", labels, juce::Justification::centred, true);
    }

    const auto labelFont = ui::bodyFont (11.5f, juce::Font::bold);
    g.setFont (labelFont);
    g.setColour (juce::Colours::white);
    g.drawText (sampleName, labels, juce::Justification::centredLeft, true);

    if (revToggle.getToggleState())
    {
        // The faces lack "◀", so the arrow is drawn before the word.
        const auto word = juce::String ("REVERSED");
        // The word is aligned right, so trimming its width plus 3 pixels from that side leaves the
        // arrow's box ending just before it. The width has to be measured in the font the word is
        // drawn with.
        const auto wordWidth = labelFont.getStringWidthFloat (word);
        const auto arrowWidth = ui::arrowGlyphWidth (11.5f);
        g.setColour (theme.accent);
        g.drawText (word, labels, juce::Justification::centredRight, true);
        ui::drawArrowGlyph (g, ui::ArrowGlyph::left,
                            labels.withTrimmedRight (wordWidth + 3.0f).removeFromRight (arrowWidth), 11.5f, juce::Justification::centred);
    }
}

//==============================================================================
void SampleSlots::mouseMove (const juce::MouseEvent& e)
{
    const auto handle = slotwave::View (currentTrim(), getWidth(), getHeight()).hitTest (e.position.x, e.position.y, ! peaks.empty());
    const bool isFade = handle == slotwave::fadeIn || handle == slotwave::fadeOut;
    const bool isMarker = handle == slotwave::leftMarker || handle == slotwave::rightMarker;

    setMouseCursor (isFade ? juce::MouseCursor::PointingHandCursor : isMarker ? juce::MouseCursor::LeftRightResizeCursor
                                                                              : juce::MouseCursor::NormalCursor);
    setTooltip (handle == slotwave::fadeIn    ? "Fade in (Attack): drag right"
                : handle == slotwave::fadeOut ? "Fade out (Release): drag left"
                                              : "");
}

void SampleSlots::mouseDown (const juce::MouseEvent& e)
{
    // The right button never takes a handle, so a right click on one reaches mouseUp() as an
    // ordinary click.
    dragHandle = e.mods.isRightButtonDown()
                     ? slotwave::none
                     : slotwave::View (currentTrim(), getWidth(), getHeight()).hitTest (e.position.x, e.position.y, ! peaks.empty());
}

void SampleSlots::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle == slotwave::none)
        return;

    // Made anew for each move, because the last one changed the sliders. The handle is placed from
    // the pointer's absolute x, so rounding errors do not add up over a drag.
    const slotwave::View view (currentTrim(), getWidth(), getHeight());
    const auto x = e.position.x;

    if (dragHandle == slotwave::fadeIn)
    {
        attackSlider.setValue (view.dragFadeIn (x), juce::sendNotificationSync);
    }
    else if (dragHandle == slotwave::fadeOut)
    {
        releaseSlider.setValue (view.dragFadeOut (x), juce::sendNotificationSync);
    }
    else
    {
        // Either marker yields a full start and length, worked out before a slider is touched.
        // Setting the start first therefore cannot disturb the length that follows.
        const auto trim = view.dragMarker ((slotwave::Handle) dragHandle, x);
        startSlider.setValue (trim.start, juce::sendNotificationSync);
        lengthSlider.setValue (trim.length, juce::sendNotificationSync);
    }

    repaint();
}

void SampleSlots::mouseUp (const juce::MouseEvent& e)
{
    // Letting go of a handle ends here even if the mouse never moved. Without the return, the
    // release would go on to the click tests and could open the library menu.
    if (dragHandle != slotwave::none)
    {
        dragHandle = slotwave::none;
        return;
    }

    const auto p = e.position;
    // All cells are tested, used or not; cellClicked() sorts out tab, plus tab and empty space.
    const auto cell = tabCellAt (p, numSlots);

    if (cell >= 0)
    {
        cellClicked (cell, e.mods.isRightButtonDown(), p);
        return;
    }

    const auto w = (float) getWidth(), h = (float) getHeight();

    if (p.x >= waveX && p.x < w - waveX && p.y >= waveY && p.y < h - 78.0f)
        showLibrary (processor.selectedSlot);
}

void SampleSlots::cellClicked (int cell, bool rightButton, juce::Point<float> p)
{
    const auto layers = processor.layerCount.load();

    if (cell < layers)
    {
        const auto cross = closeBoxBounds (cell);
        // The zone is 18 wide, the 12 of the cross plus 3 on each side, and as high as the row. It
        // reaches exactly to the tab's right edge.
        const juce::Rectangle<float> zone (cross.getX() - crossReach, tabRowTop, cross.getWidth() + 2.0f * crossReach, rowHeight());

        // Only the selected tab shows a cross, so the same spot on another tab selects that tab
        // and removes nothing.
        if (cell == processor.selectedSlot && zone.contains (p))
        {
            processor.removeSlot (cell);
            refreshSlots();
            return;
        }

        processor.selectedSlot = cell;
        // Refreshed before the menu opens, so the strip already shows the slot the menu will act
        // on.
        refreshSlots();

        if (rightButton)
            showLibrary (cell);

        return;
    }

    if (cell == layers && layers < numSlots)
    {
        const auto added = processor.addSampleLayer();
        refreshSlots();

        // A negative result means no layer was added, and then no menu opens. The new slot is
        // passed on directly, so the menu does not depend on the selection.
        if (added >= 0)
            showLibrary (added);

        return;
    }

    refreshSlots();
}
