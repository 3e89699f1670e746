// The LFO page on a real processor: the lane LFO written and read back as a whole, its
// layout, copy, paste and bake, and the MOD LFO knobs selecting their lanes.

#include "editor/EditorTestSupport.h"

#include "editor/pages/LfoPage.h"
#include "processor/ChoiceLists.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using editor_testing::leftButton;
using editor_testing::mouseEvent;

namespace
{
    struct PageRig
    {
        // The lane is set before the pull, which copies that lane's LFO into the controls.
        // onSelectLane is attached last, so selections holds only what the tests cause.
        explicit PageRig (int lane = lanes::hp)
        {
            processor->selectedLane = lane;
            page.pullLaneLfo();
            page.setSize (1248, 210);
            page.onSelectLane = [this] (int selected) { selections.push_back (selected); };
        }

        /** A press on a knob, as a rotary drag starts. */
        static void press (juce::Slider& knob)
        {
            const auto centre = knob.getLocalBounds().getCentre().toFloat();
            knob.mouseDown (mouseEvent (knob, centre, leftButton));
            knob.mouseUp (mouseEvent (knob, centre, leftButton));
        }

        LaneLfo lfo() const { return processor->laneLfo (processor->selectedLane); }

        // Must stay above page: members are built in order of declaration, and page takes a
        // reference to the processor. They are destroyed in reverse, so the page goes first.
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        LfoPage page { *processor };
        std::vector<int> selections;
    };

    // Does by hand what a real click does: flips the state of a toggling button, leaves others as
    // they are, then runs the handler. The button must have an onClick, as calling an empty
    // std::function throws.
    void click (juce::Button& button)
    {
        button.setToggleState (button.getClickingTogglesState() ? ! button.getToggleState() : button.getToggleState(), juce::dontSendNotification);
        button.onClick();
    }
}

TEST (LfoPage, aLaneKnobPressSwitchesAnOffLfoOn)
{
    for (const auto member : { &LfoPage::rateKnob, &LfoPage::depthKnob })
    {
        // A new rig for each knob, since the first press leaves the LFO on and the second could no
        // longer show anything.
        PageRig r;
        ASSERT_FALSE (r.lfo().on);
        PageRig::press (r.page.*member);
        EXPECT_TRUE (r.lfo().on);
        EXPECT_TRUE (r.page.onButton.getToggleState());
    }
}

TEST (LfoPage, syncedRatesAreStoredOnDivisions)
{
    PageRig r;
    r.page.syncButton.setToggleState (true, juce::dontSendNotification);
    r.page.syncButton.onClick();
    // Synced, the rate goes to the nearest of the steps at n/9: 0.3 x 9 = 2.7 rounds to 3, so 3/9
    // = 1/3 is stored and the knob reads as division 3.
    r.page.rateKnob.setValue (0.3, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (r.lfo().rate, 1.0f / 3.0f);
    EXPECT_EQ (r.page.rateKnob.getTextFromValue (r.page.rateKnob.getValue()), divisionNames()[3]);

    r.page.syncButton.setToggleState (false, juce::dontSendNotification);
    r.page.syncButton.onClick();
    // Free, the knob runs exponentially from 0.05 Hz at 0 to 0.05 x 800 = 40 Hz at 1; 0.3 gives
    // about 0.37 Hz.
    EXPECT_EQ (r.page.rateKnob.getTextFromValue (0.3), formatHz (0.05 * std::pow (800.0, 0.3)));
    EXPECT_FALSE (r.lfo().sync);

    // A pull shows what the processor holds, and writes nothing back.
    auto stored = r.lfo();
    stored.shape = 4;
    stored.depth = 0.25f;
    r.processor->setLaneLfo (lanes::hp, stored);
    r.page.pullLaneLfo();
    EXPECT_EQ (r.page.shapeBox.getSelectedItemIndex(), 4);
    EXPECT_DOUBLE_EQ (r.page.depthKnob.getValue(), 0.25);
    EXPECT_EQ (r.page.depthKnob.getTextFromValue (0.25), "25%");
    EXPECT_EQ (r.page.laneBox.getSelectedItemIndex(), lanes::hp);
    EXPECT_TRUE (r.selections.empty()) << "filling the lane box selects no lane";
}

TEST (LfoPage, fromToWidensTheKnobBlockAndNarrowsItsKnobs)
{
    PageRig r;
    auto& p = r.page;
    ASSERT_FALSE (p.rampButton.getToggleState());
    EXPECT_FALSE (p.toKnob.isVisible());
    EXPECT_FALSE (p.curveKnob.isVisible());
    EXPECT_EQ (p.rateKnob.getWidth(), 75);
    // Two knobs of 75 side by side make 150. With the ramp on, four knobs of 62 make 248, so the
    // block grows although each knob shrinks.
    EXPECT_EQ (p.depthKnob.getRight() - p.rateKnob.getX(), 150);

    click (p.rampButton);
    EXPECT_TRUE (r.lfo().ramp);
    EXPECT_TRUE (p.toKnob.isVisible());
    EXPECT_TRUE (p.curveKnob.isVisible());

    for (auto* knob : { &p.rateKnob, &p.toKnob, &p.curveKnob, &p.depthKnob })
        EXPECT_EQ (knob->getWidth(), 62);

    EXPECT_EQ (p.depthKnob.getRight() - p.rateKnob.getX(), 248);

    click (p.rampButton);
    EXPECT_FALSE (p.toKnob.isVisible());
    EXPECT_EQ (p.rateKnob.getWidth(), 75);

    // However small the page, nothing gets a negative size.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (60, 30), juce::Point<int> (300, 90) })
    {
        p.setSize (size.x, size.y);

        for (auto* child : p.getChildren())
            EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0) << size.x << " x " << size.y;

        editor_testing::paintImage (std::max (1, size.x), std::max (1, size.y), [&p] (juce::Graphics& g) { p.paintEntireComponent (g, false); });
    }
}

TEST (LfoPage, curveKnobText)
{
    // The limit is tested on the value itself, not on the rounded percentage: 0.029 would round to
    // 3% but still reads "straight", while 0.03 reads "3% late". The sign picks late or early, the
    // size gives the percentage.
    const struct
    {
        double value;
        const char* text;
    } cases[] { { 0.029, "straight" }, { -0.029, "straight" }, { 0.0, "straight" }, { 0.03, "3% late" }, { -0.45, "45% early" }, { 1.0, "100% late" } };

    PageRig r;

    for (const auto& c : cases)
    {
        EXPECT_EQ (LfoPage::curveText (c.value), c.text) << c.value;
        EXPECT_EQ (r.page.curveKnob.getTextFromValue (c.value), c.text) << c.value;
    }
}

TEST (LfoPage, copyPasteAndBake)
{
    TavelikAudioProcessor::lfoClipboardFilled = false; // the clipboard outlives every page of the process
    PageRig r;
    EXPECT_FALSE (r.page.pasteButton.isEnabled());

    auto source = r.lfo();
    // Switched off on purpose, so that the LFO being on after the paste can only come from the
    // paste.
    source.on = false;
    source.shape = 3;
    source.depth = 0.7f;
    // The page is not pulled after this write, so the copy has to take shape 3 and depth 0.7 from
    // the processor rather than from the controls.
    r.processor->setLaneLfo (lanes::hp, source);
    r.page.copyButton.onClick();
    EXPECT_TRUE (r.page.pasteButton.isEnabled());

    r.processor->selectedLane = lanes::reverb;
    r.page.pullLaneLfo();
    r.page.pasteButton.onClick();
    const auto pasted = r.lfo();
    EXPECT_TRUE (pasted.on) << "a paste always switches the LFO on";
    EXPECT_EQ (pasted.shape, 3);
    EXPECT_FLOAT_EQ (pasted.depth, 0.7f);
    EXPECT_TRUE (r.page.onButton.getToggleState());

    // BAKE: the line carries the modulation, the LFO is off.
    r.processor->setLanePoints (lanes::reverb, { { 0.0f, 0.8f, 0.0f }, { 1.0f, 0.8f, 0.0f } });
    r.page.bakeButton.onClick();
    EXPECT_FALSE (r.lfo().on);
    EXPECT_FALSE (r.page.onButton.getToggleState());

    float lowest = 1.0f, highest = 0.0f;

    for (const auto& v : r.processor->laneValues[lanes::reverb])
    {
        lowest = std::min (lowest, v.load());
        highest = std::max (highest, v.load());
    }

    EXPECT_LT (lowest, 0.7f);
    EXPECT_NEAR (highest, 0.8f, 0.01f);
}

TEST (LfoPage, tilesApplyPresetsToTheLaneOrTheModLfo)
{
    PageRig r;
    r.page.laneTiles.onPick (0); // "Sine 1/4"
    EXPECT_TRUE (r.lfo().on);
    EXPECT_TRUE (r.page.onButton.getToggleState());

    r.page.modTiles.onPick (17); // "Stretch 2 kHz" draws the rate lane
    EXPECT_TRUE (r.processor->laneCustom[lanes::lfoRate].load());
}

TEST (LfoPage, modKnobsAndLaneButtonsSelectTheirLanes)
{
    PageRig r;
    // The presses below must select a lane without moving the parameter, so its value is kept for
    // comparison.
    const auto depthBefore = r.processor->apvts.getRawParameterValue ("lfoDepth")->load();

    PageRig::press (r.page.modDepthKnob.knob);
    PageRig::press (r.page.modFromKnob.knob);
    PageRig::press (r.page.modToKnob.knob);
    r.page.depthLaneButton.onClick();
    r.page.rateLaneButton.onClick();

    EXPECT_EQ (r.selections, (std::vector<int> { lanes::lfoDepth, lanes::lfoRate, lanes::lfoRate, lanes::lfoDepth, lanes::lfoRate }));
    EXPECT_EQ (r.processor->apvts.getRawParameterValue ("lfoDepth")->load(), depthBefore);

    // The rate knobs read as divisions while the MOD LFO is synced, in Hz when free.
    r.processor->setParameterById ("lfoSync", 1.0f);
    // No pull comes between the parameter change and this call, so the knob's text has to be
    // worked out from the sync state of the moment.
    EXPECT_EQ (r.page.modFromKnob.knob.getTextFromValue (1.0 / 3.0), divisionNames()[3]);
    r.processor->setParameterById ("lfoSync", 0.0f);
    EXPECT_EQ (r.page.modFromKnob.knob.getTextFromValue (0.5), hitRateText (0.5f, false));
    EXPECT_EQ (r.page.modDepthKnob.knob.getTextFromValue (0.42), "42%");

    // The lane box asks the window for a lane; the window then pulls the page.
    r.page.laneBox.setSelectedItemIndex (lanes::pan, juce::sendNotificationSync);
    EXPECT_EQ (r.selections.back(), (int) lanes::pan);
}
