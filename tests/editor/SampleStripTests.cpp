// The sample slot strip headless: its layout, tabs, binding and texts, the trim and fade
// gestures on the wave area, the library menu with the choosers replaced, and file drops, on a
// real processor.

#include "editor/EditorTestSupport.h"

#include "content/BuiltinSounds.h"
#include "edition/Edition.h"
#include "editor/Dialogs.h"
#include "editor/pages/SampleLibraryMenu.h"
#include "editor/pages/SampleSlots.h"
#include "processor/ParameterLayout.h"
#include "processor/UserFolders.h"
#include "support/FakePlayHead.h"
#include "support/TestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace editor_testing;

namespace
{
    /** Choosers recorded instead of shown; a test answers them through their callbacks. */
    struct RecordedChoosers final : platform::Actions
    {
        struct Request
        {
            platform::ChooserRequest request;
            std::function<void (const juce::File&)> answer;
        };

        // Nothing opens: the request and its callback are stored and the returned chooser is null.
        // A test answers later by calling the stored callback, which still works because it was
        // moved into the list.
        std::unique_ptr<juce::FileChooser> openChooser (const platform::ChooserRequest& request,
                                                        std::function<void (const juce::File&)> onChosen) override
        {
            requests.push_back ({ request, std::move (onChosen) });
            return {};
        }

        std::vector<Request> requests;
        // Declared after the list, so the list exists before this object takes effect and outlives
        // it.
        platform::ScopedActions inForce { *this };
    };

    // The length is cut to whole frames, so 0.25 s at 48 kHz gives 12000. Every channel gets the
    // same wave, with a peak of 0.5.
    juce::AudioBuffer<float> sine (double frequency, double seconds, double rate = 48000.0, int channels = 1)
    {
        juce::AudioBuffer<float> audio (channels, (int) (seconds * rate));

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

        return audio;
    }

    // The rate is only noted on the sample; nothing is resampled, so it must be the rate the audio
    // was made at.
    std::shared_ptr<tvx::SampleData> sampleOf (juce::AudioBuffer<float> audio, const juce::String& name, double rate = 48000.0)
    {
        auto sample = std::make_shared<tvx::SampleData>();
        sample->buffer = std::move (audio);
        sample->sampleRate = rate;
        sample->name = name;
        return sample;
    }

    // Members are built in the order they are declared: the processor first, then the chooser and
    // popup recorders, then the strip, which needs the processor. Keep the strip last.
    struct StripFixture : ::testing::Test
    {
        StripFixture()
        {
            // The folder is named after the running test, so tests do not see each other's files,
            // and it is wiped first in case an earlier run left some behind.
            folder = testing_support::temporaryHome().getChildFile ("strip").getChildFile (testing::UnitTest::GetInstance()->current_test_info()->name());
            folder.deleteRecursively();
            folder.createDirectory();
            // Starts from an empty settings element, since the menu tests expect no library folder
            // and only the recent files they add themselves.
            writeSettings (juce::XmlElement ("TavelikSettings"));
            strip->setSize (330, 190);
            strip->refreshSlots();
        }

        ~StripFixture() override
        {
            // The strip goes first, while the processor and both recorders are alive and before
            // its files and settings are cleared.
            strip.reset();
            folder.deleteRecursively();
            writeSettings (juce::XmlElement ("TavelikSettings"));
        }

        juce::File wav (const juce::String& name, double frequency = 440.0)
        {
            const auto file = folder.getChildFile (name);
            testing_support::writeAudio (file, sine (frequency, 0.25), 48000.0);
            return file;
        }

        juce::File textFile (const juce::String& name, const juce::String& text = "not a sound")
        {
            const auto file = folder.getChildFile (name);
            file.replaceWithText (text);
            return file;
        }

        // Gives the value in the parameter's own units, such as seconds for a fade, not the
        // normalised 0 to 1. The id must exist, as the pointer is read without a check.
        float raw (const juce::String& id) const { return processor->apvts.getRawParameterValue (id)->load(); }
        bool locked() const { return processor->presetLocks[SampleSlots::soundsLock]; }
        // Tab 1, for example, starts at 10 + 53.2 and is 49.2 wide, so its centre is at x 87.8, y
        // 17. That is left of the tab's cross, so a click there selects.
        juce::Point<float> tabCentre (int i) const { return strip->tabBounds (i).getCentre(); }

        // Needed because a new processor already holds a built-in sound in slot 0. The refresh
        // comes last so that the strip reads the final count and selection.
        void emptyAllSlots()
        {
            for (int slot = 0; slot < TavelikAudioProcessor::numSlots; ++slot)
                processor->publishSampleData (slot, nullptr, {});

            processor->layerCount = 1;
            processor->selectedSlot = 0;
            strip->refreshSlots();
        }

        /** The menu the strip opened last, and the choice of one of its items. */
        const juce::PopupMenu& lastMenu() const { return popups.menus.back().menu; }
        // A menu must have been opened before. Item 0 stands for dismissing the menu without a
        // choice.
        void choose (int item) { popups.menus.back().choose (item); }

        juce::File folder;
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        RecordedChoosers choosers;
        ui::PopupCapture popups;
        std::unique_ptr<SampleSlots> strip = std::make_unique<SampleSlots> (*processor);
    };

    /** Every item of a menu, submenus searched. */
    std::vector<juce::PopupMenu::Item> itemsOf (const juce::PopupMenu& menu, bool recursive = true)
    {
        // The items are copied, so the list can be used after the menu has changed. Without
        // recursion a submenu is still reachable through its item's subMenu.
        std::vector<juce::PopupMenu::Item> items;

        for (juce::PopupMenu::MenuItemIterator it (menu, recursive); it.next();)
            items.push_back (it.getItem());

        return items;
    }

    // Returns null when no item has the id. The pointer leads into the given list, so the caller
    // has to keep that list in a variable while using the result.
    const juce::PopupMenu::Item* itemWithId (const std::vector<juce::PopupMenu::Item>& items, int id)
    {
        for (const auto& item : items)
            if (item.itemID == id)
                return &item;

        return nullptr;
    }
}

//==============================================================================
TEST_F (StripFixture, layoutAtFullSizeAndWhenFarTooSmall)
{
    processor->publishSampleData (0, sampleOf (sine (220.0, 0.1), "Tone"), "builtin:0");
    strip->refreshSlots();

    using R = juce::Rectangle<int>;
    // These bounds hold for the 330 by 190 size set by the fixture; another size there changes all
    // of them.
    const std::vector<std::pair<juce::Component*, R>> controls {
        { &strip->startSlider, { 10, 118, 82, 20 } },
        { &strip->levelSlider, { 10, 141, 100, 20 } },
        { &strip->attackSlider, { 10, 164, 72, 20 } },
        { &strip->releaseSlider, { 162, 164, 74, 20 } },
        { &strip->padButton, { 284, 118, 38, 20 } },
        { &strip->libraryButton, { 240, 141, 62, 20 } },
        { &strip->modeBox, { 242, 164, 80, 20 } },
        { &strip->lockToggle, { 280, 6, 26, 22 } },
    };

    for (const auto& [control, expected] : controls)
        EXPECT_EQ (control->getBounds(), expected) << control->getName();

    for (int i = 0; i < TavelikAudioProcessor::numSlots; ++i)
    {
        // Tabs repeat every 53.2 pixels and are 49.2 wide, leaving gaps of 4. Tab 4 runs from
        // 222.8 to 272, which keeps clear of the lock at 280.
        const auto tab = strip->tabBounds (i);
        EXPECT_NEAR (tab.getX(), 10.0f + 53.2f * (float) i, 1.0e-4f) << i;
        EXPECT_NEAR (tab.getWidth(), 49.2f, 1.0e-4f);
        EXPECT_EQ (tab.getY(), 6.0f);
        EXPECT_EQ (tab.getHeight(), 22.0f);
    }

    // The wave area starts 4 pixels under the tabs, which end at y 28, and spans x 10 to 320. The
    // drag test's positions rest on this width of 310.
    EXPECT_EQ (strip->waveformBounds(), R (10, 32, 310, 80));

    // Tab 0's cross takes clicks from x 41.2 to 59.2: inside it the only layer loses its sound.
    strip->mouseUp (mouseEvent (*strip, { 41.0f, 17.0f }, leftButton));
    EXPECT_NE (processor->slotSamples[0], nullptr);
    strip->mouseUp (mouseEvent (*strip, { 41.5f, 17.0f }, leftButton));
    EXPECT_EQ (processor->slotSamples[0], nullptr);
    // The count stays at 1: the last layer can be emptied but not taken away.
    EXPECT_EQ (processor->layerCount, 1);

    // Smaller than the margins alone: 10 pixels on each side leave a width of 15 - 20 = -5, which
    // has to end as empty bounds and not as negative or overlapping ones.
    strip->setSize (15, 11);

    for (auto* child : strip->getChildren())
        EXPECT_TRUE (child->getWidth() == 0 || child->getHeight() == 0) << child->getBounds().toString();

    EXPECT_TRUE (strip->tabBounds (0).isEmpty());
    EXPECT_TRUE (strip->waveformBounds().isEmpty());
    // Nothing is checked in the picture; the point is that painting with empty areas gets through.
    paintImage (15, 11, [this] (juce::Graphics& g) { strip->paint (g); });
}

TEST_F (StripFixture, tabsShowTheLayersAndClicksChooseAddAndOpen)
{
    // With one layer left, the "+" sits in cell 1, which the first click below relies on.
    emptyAllSlots();
    EXPECT_EQ (strip->tabLabel (0), "1 empty");
    EXPECT_TRUE (strip->hasPlusTab());

    // "+" adds a layer, selects it and opens the menu; the layer stays when it is dismissed.
    strip->mouseUp (mouseEvent (*strip, tabCentre (1), leftButton));
    EXPECT_EQ (processor->layerCount, 2);
    EXPECT_EQ (processor->selectedSlot, 1);
    ASSERT_EQ (popups.menus.size(), 1u);
    choose (0);
    EXPECT_EQ (processor->layerCount, 2);
    // No refresh is called here, so this also shows that the click itself binds the controls to
    // the new slot.
    EXPECT_EQ (strip->boundSlot, 1);

    // A left click only selects; a right click selects and opens the menu for that tab.
    strip->mouseUp (mouseEvent (*strip, tabCentre (0), leftButton));
    EXPECT_EQ (processor->selectedSlot, 0);
    // Still the one menu from "+", so the left click opened none.
    EXPECT_EQ (popups.menus.size(), 1u);
    strip->mouseUp (mouseEvent (*strip, tabCentre (1), rightButton));
    EXPECT_EQ (processor->selectedSlot, 1);
    EXPECT_EQ (popups.menus.size(), 2u);

    // A cell right of "+" does nothing.
    strip->mouseUp (mouseEvent (*strip, tabCentre (4), leftButton));
    // With two layers the "+" is in cell 2, so cell 4 belongs to neither a layer nor the "+".
    EXPECT_EQ (processor->layerCount, 2);
    EXPECT_EQ (processor->selectedSlot, 1);

    // The layer count is not set by hand: sounds in all slots are enough to fill every cell, which
    // leaves no place for "+".
    for (int slot = 0; slot < TavelikAudioProcessor::numSlots; ++slot)
        processor->publishSampleData (slot, sampleOf (sine (220.0, 0.1), "Tone " + juce::String (slot)), "builtin:" + juce::String (slot));

    strip->refreshSlots();
    // Labels count from 1 while slots count from 0, so slot 2 reads "3" before its name.
    EXPECT_EQ (strip->tabLabel (2), "3 Tone 2");
    EXPECT_FALSE (strip->hasPlusTab());

    // A file that has gone keeps its name on the tab and in the wave area.
    processor->publishSampleData (1, nullptr, "file:/samples/kick.wav");
    strip->refreshSlots();
    EXPECT_EQ (strip->tabLabel (1), "2 kick (missing)");
    // Slot 1 is still selected from the right click, so the wave area speaks of this file. Here
    // the name keeps its extension; the tab drops it.
    EXPECT_EQ (strip->missingFile, "kick.wav");
}

TEST_F (StripFixture, controlsFollowTheSelectedSlotAndShowShortTexts)
{
    // Slot 0's trim and reverse use ids without a slot number, while other controls carry one,
    // such as "s3Level" below.
    EXPECT_EQ (strip->startSlider.getProperties()["paramId"].toString(), "smpStart");
    EXPECT_EQ (strip->revToggle.getProperties()["paramId"].toString(), "reverse");

    // The raw pointers are kept to show that a refresh without a change of slot leaves the
    // attachments in place instead of building new ones.
    const auto* start = strip->sliderAttachments[0].get();
    const auto* mode = strip->modeAttachment.get();
    strip->refreshSlots();
    EXPECT_EQ (strip->sliderAttachments[0].get(), start);
    EXPECT_EQ (strip->modeAttachment.get(), mode);

    processor->selectedSlot = 3;
    strip->refreshSlots();
    EXPECT_EQ (strip->levelSlider.getProperties()["paramId"].toString(), "s3Level");
    EXPECT_EQ (strip->modeBox.getProperties()["paramId"].toString(), "s3Mode");

    // Moving a bar moves the slot's parameter.
    strip->levelSlider.setValue (0.3, juce::sendNotificationSync);
    EXPECT_NEAR (raw ("s3Level"), 0.3f, 1.0e-6f);

    struct Case
    {
        juce::Slider& slider;
        double value;
        const char* text;
    };

    // Several values are exact ties in binary and go to the even digit: 12.5% reads 12, 37.5%
    // reads 38, 62.5 ms reads 62 and 1.125 s reads 1.12. Times under one second are shown in ms
    // and longer ones in seconds. A decay just below 10 s already reads as off.
    const std::vector<Case> cases {
        { strip->startSlider, 0.25, "Start 25%" },
        { strip->startSlider, 0.125, "Start 12%" },
        { strip->startSlider, 0.375, "Start 38%" },
        { strip->lengthSlider, 0.5, "Length 50%" },
        { strip->pitchSlider, 3.0, "Pitch +3 st" },
        { strip->pitchSlider, 0.0, "Pitch 0 st" },
        { strip->pitchSlider, -5.0, "Pitch -5 st" },
        { strip->releaseSlider, 1.5, "Rel 1.50 s" },
        { strip->attackSlider, 0.0625, "Att 62 ms" },
        { strip->attackSlider, 1.125, "Att 1.12 s" },
        { strip->decaySlider, 9.985, "Decay Off" },
        { strip->decaySlider, 0.35, "Dec 350 ms" },
        { strip->decaySlider, 2.0, "Dec 2.00 s" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.slider.getTextFromValue (c.value), c.text) << c.value;
}

TEST_F (StripFixture, padLoopsTheSlotUnderOneLongHit)
{
    processor->setParameterById ("length", 3.0f);  // 8 bars
    processor->setParameterById ("dropGap", 2.0f); // half a beat
    processor->selectedSlot = 2;
    strip->refreshSlots();

    // Calls the button's handler directly, so no mouse event or message loop is needed.
    strip->padButton.onClick();

    EXPECT_EQ (raw ("s2Loop"), 1.0f);
    // The toggle has to follow the parameter at once, without another refresh.
    EXPECT_TRUE (strip->loopToggle.getToggleState());
    const auto hits = processor->currentHits();
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_EQ (hits[0].beat, 0.0);
    // 8 bars of 4 beats are 32 beats, less the half-beat gap: 31.5.
    EXPECT_DOUBLE_EQ (hits[0].gate, 31.5);
}

TEST (SlotWaveform, peaksAreNormalisedSlicesOfEveryChannel)
{
    // 1200 frames over 120 slices make 10 frames each, so frame 610 falls in slice 61 and frame 5
    // in slice 0.
    juce::AudioBuffer<float> audio (2, 1200);
    audio.clear();
    audio.setSample (1, 610, -0.5f); // slice 61, right channel only
    audio.setSample (0, 5, 0.25f);

    const auto peaks = slotwave::peaksOf (audio);
    ASSERT_EQ (peaks.size(), 120u);
    // The loudest value, 0.5 without its sign, is scaled to 1, so the 0.25 in slice 0 becomes 0.25
    // / 0.5 = 0.5.
    EXPECT_EQ (peaks[61], 1.0f);
    EXPECT_EQ (peaks[0], 0.5f);
    EXPECT_EQ (*std::max_element (peaks.begin(), peaks.end()), 1.0f);

    audio.clear();
    // Silence has no peak to scale by, so the slices must stay at zero and not turn into the
    // result of a division by zero.
    EXPECT_EQ (slotwave::peaksOf (audio), std::vector<float> (120, 0.0f));

    // Fewer frames than slices: each slice reads one frame at least.
    juce::AudioBuffer<float> shortOne (1, 3);
    shortOne.clear();
    shortOne.setSample (0, 2, 0.8f);
    const auto fewPeaks = slotwave::peaksOf (shortOne);
    // The last slice starts at 119 * 3 / 120 = 2.975, which is frame 2, the loud one; the first
    // reads the silent frame 0.
    EXPECT_EQ (fewPeaks.back(), 1.0f);
    EXPECT_EQ (fewPeaks.front(), 0.0f);
}

TEST_F (StripFixture, dragsOnTheWaveSetTrimAndFades)
{
    // At one second long, a fraction of the sample equals its time in seconds, so trims and fades
    // can be compared directly.
    processor->publishSampleData (0, sampleOf (sine (110.0, 1.0), "Tone"), "builtin:0"); // one second
    const auto xAt = [] (double fraction) { return 10.0f + 310.0f * (float) fraction; };

    // One drag: the values before it, the point where it is pressed, the x it is dragged to and
    // the values expected afterwards. Fades are in seconds.
    struct Case
    {
        const char* what;
        double start, length, attack, release;
        bool reversed;
        juce::Point<float> from;
        float toX;
        double startAfter, lengthAfter, attackAfter, releaseAfter;
    };

    // Length is a share of what follows the start: end = start + length * (1 - start). In the
    // first case the end is 0.2 + 0.5 * 0.8 = 0.6; the start stops at 0.58, and the length becomes
    // 0.02 / 0.42 so that the end stays. Fade handles are at the top, y 32: from start 0.2 the
    // trimmed part is 248 pixels for 0.8 s, so a 0.3 s fade-in sits 0.375 of the way along.
    // Reversed, the wave is mirrored: the end at 0.6 shows at 0.4, and dragging it to 0.3 means
    // 0.7, a length of 0.5 / 0.8.
    const std::vector<Case> cases {
        { "start stops 0.02 before the end", 0.2, 0.5, 0.0, 0.005, false, { xAt (0.2), 60 }, xAt (0.9), 0.58, 0.02 / 0.42, 0.0, 0.005 },
        { "start stops at 0.95", 0.0, 1.0, 0.0, 0.005, false, { xAt (0.0), 60 }, xAt (1.0), 0.95, 1.0, 0.0, 0.005 },
        { "end onto the start", 0.3, 1.0, 0.0, 0.005, false, { xAt (1.0), 60 }, xAt (0.2), 0.3, 0.02 / 0.7, 0.0, 0.005 },
        { "fade-in left of the start", 0.2, 1.0, 0.3, 0.005, false, { xAt (0.2) + 0.375f * 248.0f, 32 }, 50.0f, 0.2, 1.0, 0.0, 0.005 },
        { "fade-in to the middle", 0.2, 1.0, 0.0, 0.005, false, { xAt (0.2), 32 }, xAt (0.6), 0.2, 1.0, 0.4, 0.005 },
        { "fade-out right of the end", 0.2, 1.0, 0.0, 0.4, false, { 320.0f - 0.5f * 248.0f, 32 }, 325.0f, 0.2, 1.0, 0.0, 0.005 },
        { "reversed: the left marker is the end", 0.2, 0.5, 0.0, 0.005, true, { xAt (0.4), 60 }, xAt (0.3), 0.2, 0.625, 0.0, 0.005 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All five values are set in each pass, because the processor keeps what the previous drag
        // left.
        processor->setParameterById ("smpStart", (float) c.start);
        processor->setParameterById ("smpLength", (float) c.length);
        processor->setParameterById ("s0Att", (float) c.attack);
        processor->setParameterById ("s0Rel", (float) c.release);
        processor->setParameterById ("reverse", c.reversed ? 1.0f : 0.0f);
        strip->refreshSlots();

        MouseGesture gesture (*strip);
        gesture.press (c.from);
        // Shows that the press really took a handle; otherwise a case whose values hardly change
        // could pass without a drag.
        EXPECT_NE (strip->dragHandle, slotwave::none);
        gesture.drag ({ c.toX, c.from.y });
        gesture.release ({ c.toX, c.from.y });

        EXPECT_NEAR (raw ("smpStart"), c.startAfter, 1.0e-5);
        EXPECT_NEAR (raw ("smpLength"), c.lengthAfter, 1.0e-5);
        // The 2 ms allowed for fades is less than one pixel, which is 1 s / 310 or about 3.2 ms
        // here.
        EXPECT_NEAR (raw ("s0Att"), c.attackAfter, 2.0e-3);
        EXPECT_NEAR (raw ("s0Rel"), c.releaseAfter, 2.0e-3);
        EXPECT_EQ (strip->dragHandle, slotwave::none);
        EXPECT_TRUE (popups.menus.empty()); // the release after a drag opens no menu
    }

    // The tab row keeps its clicks: a press there at a fade handle's x still selects the tab,
    // while just below the tab row the handle is taken by its x alone.
    const auto tabX = tabCentre (1).x;
    processor->setParameterById ("smpStart", 0.0f);
    processor->setParameterById ("smpLength", 1.0f);
    processor->setParameterById ("reverse", 0.0f);
    // With the whole one-second sample in use, this attack puts the fade-in handle exactly at tab
    // 1's centre: (87.8 - 10) / 310 is about 0.25 s.
    processor->setParameterById ("s0Att", (tabX - 10.0f) / 310.0f);
    processor->layerCount = 2;
    strip->refreshSlots();
    // Five pixels beside the handle and 8 below the top of the wave area is still within its
    // reach.
    strip->mouseMove (mouseEvent (*strip, { tabX + 5.0f, 40 }, {}));
    EXPECT_EQ (strip->getTooltip(), "Fade in (Attack): drag right");
    strip->mouseMove (mouseEvent (*strip, { tabX, 17 }, {}));
    EXPECT_EQ (strip->getTooltip(), "");

    MouseGesture gesture (*strip);
    gesture.click ({ tabX, 17.0f });
    EXPECT_EQ (processor->selectedSlot, 1);

    // Without a sample no handle can be taken and a click on the wave opens the library.
    processor->publishSampleData (1, nullptr, {});
    strip->refreshSlots();
    // With a sample and no trim or fade, the start marker and the fade-in handle would be at this
    // corner.
    gesture.click ({ 10.0f, 32.0f });
    EXPECT_EQ (strip->dragHandle, slotwave::none);
    // The first menu of the whole test, so neither the drags nor the tab click opened one.
    EXPECT_EQ (popups.menus.size(), 1u);
}

//==============================================================================
TEST_F (StripFixture, libraryMenuListsTheSoundsFoldersAndRecentFiles)
{
    emptyAllSlots();
    // The newest entry is listed first, so these two appear in reverse. Only the last extension is
    // cut from a name, which leaves "kick.bright".
    addRecentSample (folder.getChildFile ("kick.bright.wav").getFullPathName());
    addRecentSample ("/samples/noext");
    strip->showLibrary (0);

    const auto top = itemsOf (lastMenu(), false);
    ASSERT_FALSE (top.empty());
    EXPECT_TRUE (top[0].isSectionHeader);
    // The total is the sum of the categories below: 20 + 15 + 18 + 13 + 22 + 9 + 10 = 107.
    EXPECT_EQ (top[0].text, "Tavelik sounds (107)");

    const std::vector<std::pair<const char*, int>> categories { { "Snares", 20 }, { "Claps", 15 }, { "Drums", 18 }, { "Synth", 13 }, { "Vox", 22 }, { "FX", 9 }, { "Keys", 10 } };
    const auto names = builtinSoundNames();

    for (size_t i = 0; i < categories.size(); ++i)
    {
        // Item 0 is the heading, so category i is item i + 1. This needs the list made without
        // recursion, where sounds do not come in between.
        const auto& submenu = top[i + 1];
        EXPECT_EQ (submenu.text, categories[i].first);
        ASSERT_NE (submenu.subMenu, nullptr);
        const auto sounds = itemsOf (*submenu.subMenu);
        EXPECT_EQ ((int) sounds.size(), categories[i].second) << categories[i].first;

        for (const auto& sound : sounds)
        {
            // The item id less the first built-in id is the sound's index; it is checked against
            // the range before it is used to look up the name.
            const auto kind = sound.itemID - samplelibrary::firstBuiltin;
            ASSERT_TRUE (kind >= 0 && kind < numBuiltinSounds);
            EXPECT_EQ (sound.text, names[kind]);
            EXPECT_EQ (juce::String (builtinSounds[(size_t) kind].category), categories[i].first);
        }
    }

    const auto all = itemsOf (lastMenu());
    EXPECT_EQ (itemWithId (all, samplelibrary::firstRecent)->text, "noext");
    EXPECT_EQ (itemWithId (all, samplelibrary::firstRecent + 1)->text, "kick.bright");
    EXPECT_EQ (itemWithId (all, samplelibrary::browseLibrary)->text, "Browse my samples...");
    EXPECT_EQ (itemWithId (all, samplelibrary::chooseLibraryFolder)->text, "Set my library folder...");
    EXPECT_TRUE (itemWithId (all, samplelibrary::loadFile)->isEnabled);
    // The slot is empty and its layer is the only one, so there is nothing to empty or remove.
    EXPECT_FALSE (itemWithId (all, samplelibrary::emptySlot)->isEnabled);
    EXPECT_FALSE (itemWithId (all, samplelibrary::removeLayer)->isEnabled);

    // Setting the folder opens the file chooser in it at once; the next menu names it.
    choose (samplelibrary::chooseLibraryFolder);
    ASSERT_EQ (choosers.requests.size(), 1u);
    EXPECT_TRUE (choosers.requests[0].request.folder);
    EXPECT_EQ (choosers.requests[0].request.title, "Your sample folder");
    choosers.requests[0].answer (folder);
    EXPECT_EQ (libraryFolder(), folder);
    // The second chooser arrives through the message queue and not inside the answer, so messages
    // have to run before it can be read.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return choosers.requests.size() == 2; }));
    EXPECT_FALSE (choosers.requests[1].request.folder);
    EXPECT_EQ (choosers.requests[1].request.start, folder);
    EXPECT_EQ (choosers.requests[1].request.title, "Choose a one-shot");
    EXPECT_EQ (choosers.requests[1].request.patterns, "*.wav;*.aif;*.aiff;*.flac;*.mp3");

    strip->showLibrary (0);
    const auto again = itemsOf (lastMenu());
    // The menu is built anew at each opening, which is how it picks up the folder just set.
    EXPECT_EQ (itemWithId (again, samplelibrary::browseLibrary)->text, "Browse " + folder.getFileName() + "...");
    EXPECT_EQ (itemWithId (again, samplelibrary::chooseLibraryFolder)->text, "Change my library folder...");

    // Browse opens the chooser in the folder; a pick that is no file is ignored.
    choose (samplelibrary::browseLibrary);
    ASSERT_EQ (choosers.requests.size(), 3u);
    EXPECT_EQ (choosers.requests[2].request.start, folder);
    choosers.requests[2].answer (folder);
    EXPECT_EQ (processor->slotSamples[0], nullptr);
    EXPECT_TRUE (popups.messages.empty());
}

TEST_F (StripFixture, menuItemsLoadEmptyAndRemoveAndOnlyUserFilesLock)
{
    emptyAllSlots();
    ASSERT_FALSE (locked());

    // A built-in pick never locks.
    strip->showLibrary (0);
    // The offset from the first built-in id is the number in the slot's reference, so this picks
    // "builtin:5".
    choose (samplelibrary::firstBuiltin + 5);
    EXPECT_EQ (processor->slotReference (0), "builtin:5");
    EXPECT_FALSE (locked());
    EXPECT_EQ (strip->tabLabel (0), "1 " + processor->slotSamples[0]->name);

    // "<" and ">" neither.
    strip->nextButton.onClick();
    EXPECT_EQ (processor->slotReference (0), "builtin:6");
    EXPECT_FALSE (locked());

    // A file from the chooser does.
    const auto kick = wav ("kick.wav");
    strip->showLibrary (0);
    choose (samplelibrary::loadFile);
    ASSERT_EQ (choosers.requests.size(), 1u);
    // No library folder is set in this test, so the chooser gets no starting place.
    EXPECT_EQ (choosers.requests[0].request.start, juce::File());
    choosers.requests[0].answer (kick);
    EXPECT_EQ (processor->slotReference (0), "file:" + kick.getFullPathName());
    EXPECT_TRUE (locked());
    EXPECT_TRUE (strip->lockToggle.getToggleState());
    EXPECT_EQ (strip->sampleName, "kick");

    // A recent entry that has gone says so and stays listed.
    processor->presetLocks[SampleSlots::soundsLock] = false;
    // The file is made, listed as recent and then deleted. As the newest entry it comes before the
    // kick and is the first recent item.
    const auto gone = wav ("gone.wav");
    addRecentSample (gone.getFullPathName());
    gone.deleteFile();
    strip->showLibrary (0);
    choose (samplelibrary::firstRecent);
    ASSERT_EQ (popups.messages.size(), 1u);
    EXPECT_EQ (popups.messages[0].text, "Sample not found: gone.wav");
    EXPECT_EQ (processor->slotReference (0), "file:" + kick.getFullPathName());
    EXPECT_FALSE (locked());
    EXPECT_TRUE (recentSamples().contains (gone.getFullPathName()));

    // Emptying the highest sound counts its layer out.
    processor->publishSampleData (2, sampleOf (sine (220.0, 0.1), "two"), "builtin:2");
    processor->selectedSlot = 2;
    strip->refreshSlots();
    strip->showLibrary (2);
    choose (samplelibrary::emptySlot);
    EXPECT_EQ (processor->layerCount, 1);
    EXPECT_EQ (processor->selectedSlot, 0);
    EXPECT_EQ (strip->boundSlot, 0);

    // Stepping from a file in a folder that holds no sound says so, and keeps the slot.
    const auto nowhere = "file:" + folder.getChildFile ("none").getChildFile ("x.wav").getFullPathName();
    processor->publishSampleData (0, nullptr, nowhere);
    strip->prevButton.onClick();
    EXPECT_EQ (processor->slotReference (0), nowhere);
    // Messages add up over the test: this is the second, after the missing recent file.
    ASSERT_EQ (popups.messages.size(), 2u);
    EXPECT_EQ (popups.messages[1].text, "No other sample could be loaded");

    strip->showLibrary (0);
    choose (samplelibrary::removeLayer);
    EXPECT_EQ (processor->slotSamples[0], nullptr);
    // The sample was already null, so the label is the real proof: with the reference still there
    // it would end in "(missing)".
    EXPECT_EQ (strip->tabLabel (0), "1 empty");
}

//==============================================================================
TEST_F (StripFixture, dropsFillTheSlotsFromTheTabUnderThem)
{
    for (int slot = 0; slot < 4; ++slot)
        processor->publishSampleData (slot, sampleOf (sine (220.0, 0.1), "layer"), "builtin:" + juce::String (slot));

    // The selected slot differs from the tab dropped on, which shows that the tab decides where
    // the files go.
    processor->selectedSlot = 1;
    strip->refreshSlots();

    // A text file is skipped (and named), the next sound goes where it would have gone, and
    // files beyond slot 4 are left.
    const auto a = wav ("a.wav"), b = wav ("b.wav"), c = wav ("c.wav");
    const auto notes = textFile ("notes.txt");
    const auto at = tabCentre (3).toInt();
    strip->filesDropped ({ notes.getFullPathName(), a.getFullPathName(), b.getFullPathName(), c.getFullPathName() }, at.x, at.y);

    // The text file uses up no slot: a replaces the sound in slot 3, b becomes the fifth layer,
    // and c has no slot left.
    EXPECT_EQ (processor->slotReference (3), "file:" + a.getFullPathName());
    EXPECT_EQ (processor->slotReference (4), "file:" + b.getFullPathName());
    EXPECT_EQ (processor->layerCount, 5);
    EXPECT_EQ (processor->selectedSlot, 1);
    EXPECT_TRUE (locked());
    ASSERT_EQ (popups.messages.size(), 1u);
    EXPECT_EQ (popups.messages[0].text, "Not a sample file: notes.txt");

    // A corrupt file shows why and changes nothing; the lock stays as it was.
    processor->presetLocks[SampleSlots::soundsLock] = false;
    const auto broken = folder.getChildFile ("broken.wav");
    // A fixed seed gives the same junk in each run. The file's extension is that of a sample, so
    // it is refused only when it is read.
    juce::MemoryBlock junk (4000);
    juce::Random (3).fillBitsRandomly (junk.getData(), junk.getSize());
    broken.replaceWithData (junk.getData(), junk.getSize());
    const auto before = processor->slotReference (1);
    // This point is in the wave area and not on a tab; the slot checked is the selected one, 1.
    strip->filesDropped ({ broken.getFullPathName() }, 100, 60);
    EXPECT_EQ (processor->slotReference (1), before);
    EXPECT_FALSE (locked());
    ASSERT_EQ (popups.messages.size(), 2u);
    EXPECT_EQ (popups.messages[1].text, "Sample could not be read: broken.wav");

    // Only drags with a file that is no MIDI file are the strip's.
    EXPECT_FALSE (strip->isInterestedInFileDrag ({ "/x/a.MID", "/x/b.midi", "/x/c.Midi" }));
    EXPECT_TRUE (strip->isInterestedInFileDrag ({ "/x/a.mid", "/x/b.wav" }));

    strip->fileDragEnter ({ a.getFullPathName() }, 10, 10);
    EXPECT_TRUE (strip->dragHover);
    strip->fileDragExit ({});
    EXPECT_FALSE (strip->dragHover);
}

TEST_F (StripFixture, aDroppedSoundIsWhatTheNextHitPlaysAndPresetsKeepIt)
{
    if (edition::isEffect)
        GTEST_SKIP() << "the effect plays no slot sounds and takes no drops";

    constexpr double rate = 48000.0;
    testing_support::FakePlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (rate, 512);
    processor->prepareToPlay (rate, 512);
    testing_support::setNeutralLanes (*processor);
    processor->setParameterById ("pattern", 20.0f); // "Steady 1/4" at the play head's 120 BPM
    ASSERT_EQ (processor->slotReference (0), "builtin:0");

    const auto tone = wav ("tone.wav", 1000.0);
    // Rounds down to x 34, well left of the cross that starts at 41.2.
    const auto at = tabCentre (0).toInt();
    strip->filesDropped ({ tone.getFullPathName() }, at.x, at.y);
    ASSERT_EQ (processor->slotReference (0), "file:" + tone.getFullPathName());

    // The transport starts only after the drop, so the very first hit has to use the new sound.
    playHead.playing = true;
    std::vector<float> out;

    // 20 blocks are 10240 frames, about 0.21 s. Quarter notes at 120 BPM are 0.5 s apart, so only
    // the first hit is in the output.
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        // The play head does not move by itself; each block adds 512 * 120 / 60 / 48000, about
        // 0.021 beats.
        playHead.ppq += 512 * playHead.bpm / 60.0 / rate;
    }

    // The first hit plays the 1 kHz tone: two sign changes per millisecond.
    const auto first = (size_t) processor->getLatencySamples();
    const auto window = (size_t) (0.1 * rate);
    ASSERT_GT (out.size(), first + window);
    int crossings = 0;

    // Starts one frame in, because each frame is compared with the one before it.
    for (size_t i = first + 1; i < first + window; ++i)
        crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f) ? 1 : 0;

    // 1000 cycles a second, two sign changes each, over 0.1 s make 200; the 4 allow for the edges
    // of the window and the start of the hit.
    EXPECT_NEAR (crossings, 200, 4);

    // The drop set the lock, so a factory preset keeps the user's sound.
    ASSERT_TRUE (locked());
    ASSERT_TRUE (processor->loadPreset (3));
    EXPECT_EQ (processor->slotReference (0), "file:" + tone.getFullPathName());
    // The play head is local and is destroyed when the test ends, before the fixture's processor,
    // which must not keep a pointer to it.
    processor->setPlayHead (nullptr);
}
