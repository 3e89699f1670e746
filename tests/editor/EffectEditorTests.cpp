// Quenzel FX's editor headless, on a real processor: what the window hides and where the
// build row sits, the "ON YOUR TRACK" panel of the FX page, the read-only track-gate row of
// the lane editor, and the way from a click to the next block.

#include "editor/EditorTestSupport.h"

#include "edition/Edition.h"
#include "editor/LaneEditorRig.h"
#include "editor/PluginEditor.h"
#include "editor/pages/FxSetupPage.h"
#include "editor/pages/PatternPage.h"
#include "engine/HitLists.h"
#include "engine/Lanes.h"
#include "support/FakePlayHead.h"
#include "support/TestSupport.h"

#include <map>
#include <memory>
#include <vector>

// Stops the build if this source is compiled into the tests of another edition, where the
// expectations below would not apply.
static_assert (edition::isEffect, "these tests are of the effect edition");

using namespace editor_testing;

namespace
{
    using Rect = juce::Rectangle<int>;

    // A real processor with its editor. The tests call the editor's timer callback themselves
    // through tick(), so a change that the timer has to pick up shows after a known number of
    // calls. The editor refers to the processor and is declared after it, so it is also destroyed
    // first.
    struct EffectEditorFixture : ::testing::Test
    {
        void set (const char* id, float value) { processor->setParameterById (id, value); }

        void tick (int times = 1)
        {
            for (int i = 0; i < times; ++i)
                editor->timerCallback();
        }

        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        std::unique_ptr<TavelikAudioProcessorEditor> editor = std::make_unique<TavelikAudioProcessorEditor> (*processor);
    };

    /** The widgets of the instrument's build row that an effect on a track has no use for. */
    std::vector<std::pair<const char*, const juce::Component*>> neverShown (const TavelikAudioProcessorEditor& e)
    {
        return { { "slots", &e.slots },
                 { "DRAG BUILD TO DAW", &e.dragOut },
                 { "Pattern box", &e.patternBox.box },
                 { "Pattern caption", &e.patternBox.label },
                 { "Pattern Lock", &e.patternLockToggle },
                 { "MIDI Only (C3)", &e.midiOnlyToggle },
                 { "DRAG PATTERN TO YOUR MIDI", &e.dragMidi } };
    }

    /** Bounds and visibility of every child, to see that nothing moved. */
    std::map<const juce::Component*, std::pair<Rect, bool>> childStates (const juce::Component& parent)
    {
        // The walk is recursive, and each child is keyed by its address, with bounds relative to
        // its own parent. Two maps of the same editor are therefore equal only if no component was
        // added, removed, moved, resized, shown or hidden between them.
        std::map<const juce::Component*, std::pair<Rect, bool>> states;

        for (auto* child : parent.getChildren())
        {
            states[child] = { child->getBounds(), child->isVisible() };

            for (const auto& [grandchild, state] : childStates (*child))
                states[grandchild] = state;
        }

        return states;
    }
}

//==============================================================================
TEST_F (EffectEditorFixture, theDefaultWindowShowsSixTabsAndTheBuildRowFromTheLeft)
{
    auto& e = *editor;
    ASSERT_EQ (e.getWidth(), 1280);
    ASSERT_EQ (e.getHeight(), 800);

    int shownTabs = 0;

    for (const auto& tab : e.tabs)
        shownTabs += tab.isVisible() ? 1 : 0;

    EXPECT_EQ (shownTabs, 6);
    // The 4 px between the two tabs leave no room for a hidden tab that still holds its place.
    EXPECT_EQ (e.tabs[window::buildPage].getRight() + 4, e.tabs[window::lfoPage].getX());

    // Each case pairs the actual bounds with the expected ones. The slots shrink to a width of 0
    // at x = 16, so the row starts at 32. Its columns are 8 px apart: 32 + 388 + 8 = 428, and 428
    // + 280 + 8 = 716, with the right edge at 816 in both the Length and the Tape Stop row. The
    // rows follow each other by 63 px. Tail ends at 362 + 58 = 420, flush with the Drop Gap box,
    // and at 194 + 18 = 212, directly above it.
    const std::pair<const char*, std::pair<Rect, Rect>> cases[] {
        { "slots", { e.slots.getBounds(), { 16, 68, 0, 190 } } },
        { "animation", { e.animation.getBounds(), { 832, 68, 220, 190 } } },
        { "Preview (no DAW)", { e.previewToggle.getBounds(), { 1064, 196, 200, 26 } } },
        { "Pattern box, hidden in its place", { e.patternBox.box.getBounds(), { 32, 86, 388, 28 } } },
        { "Length", { e.lengthBox.box.getBounds(), { 428, 86, 280, 28 } } },
        { "Start", { e.offsetBox.box.getBounds(), { 716, 86, 100, 28 } } },
        { "Line Shape", { e.shapeBox.box.getBounds(), { 32, 149, 388, 28 } } },
        { "Tape Stop", { e.tapeStopBox.box.getBounds(), { 428, 149, 388, 28 } } },
        { "Drop Gap", { e.dropGapBox.box.getBounds(), { 32, 212, 388, 28 } } },
        { "Tail", { e.tailToggle.getBounds(), { 362, 194, 58, 18 } } },
        { "End Fill", { e.endFillBox.box.getBounds(), { 428, 212, 388, 28 } } },
    };

    for (const auto& [name, rects] : cases)
        EXPECT_EQ (rects.first, rects.second) << name << ": " << rects.first.toString();

    // Asking for the page that has no tab is ignored: the current page, its tab and its widgets
    // stay as they were.
    e.setPage (window::patternPage);
    EXPECT_EQ (e.currentPage, window::buildPage);
    EXPECT_TRUE (e.tabs[window::buildPage].getToggleState());
    EXPECT_FALSE (e.tabs[window::patternPage].getToggleState());
    EXPECT_FALSE (e.patternPage.isVisible());
    EXPECT_TRUE (e.lengthBox.box.isVisible());
}

TEST_F (EffectEditorFixture, noPageShowsWhatPlaysOneShotsOrSendsMidiAndMidiOnlyChangesNothing)
{
    auto& e = *editor;

    for (int page = 0; page < window::numPages; ++page)
    {
        e.setPage (page);
        // Taken from the editor and not from the loop's number, because the request for the
        // pattern page is ignored and leaves the page before it in place.
        const auto build = e.currentPage == window::buildPage;
        const auto context = "page " + juce::String (page);

        EXPECT_NE (e.currentPage, window::patternPage) << context;
        EXPECT_FALSE (e.tabs[window::patternPage].isVisible()) << context;
        EXPECT_FALSE (e.midiOnlyShown) << context;

        for (const auto& [name, widget] : neverShown (e))
            EXPECT_FALSE (widget->isVisible()) << context << ": " << name;

        for (const auto* widget : std::initializer_list<const juce::Component*> { &e.lengthLockToggle, &e.previewToggle, &e.tailToggle, &e.animation })
            EXPECT_EQ (widget->isVisible(), build) << context;
    }

    // Hidden, but bound and laid out: the host, presets and learned controllers still move them.
    for (const auto& [name, widget] : neverShown (e))
    {
        // The slots are left out because their width is 0 in this edition, which makes their
        // bounds empty by design.
        if (widget != &e.slots)
        {
            EXPECT_FALSE (widget->getBounds().isEmpty()) << name;
        }
    }

    EXPECT_EQ (e.patternBox.box.getProperties()["paramId"].toString(), "pattern");
    EXPECT_EQ (e.midiOnlyToggle.getProperties()["paramId"].toString(), "midiOnly");
    // The hidden box follows the parameter at once; no tick is needed between the two lines.
    set ("pattern", 5.0f);
    EXPECT_EQ (e.patternBox.box.getSelectedItemIndex(), 5);

    for (const int page : { window::buildPage, window::lfoPage })
    {
        e.setPage (page);
        set ("midiOnly", 0.0f);
        // Lets the timer apply what the page change and the reset have left pending, so that a
        // difference found after the switch can only come from MIDI Only itself.
        tick (2);
        const auto before = childStates (e);

        set ("midiOnly", 1.0f);
        EXPECT_TRUE (e.midiOnlyToggle.getToggleState());
        tick (3);
        // The switch does reach the hidden toggle, as checked above, but no component in the whole
        // tree may move or change its visibility for it.
        EXPECT_TRUE (childStates (e) == before) << "page " << page;
        EXPECT_FALSE (e.laneEditor.isMidiOnly());
    }
}

TEST_F (EffectEditorFixture, everyFileDragIsRefused)
{
    // Covers MIDI files in lower and upper case, an audio file and a mixture, so that neither the
    // kind of file nor their number gets a drag accepted.
    const juce::StringArray cases[] {
        { "/music/loop.mid" },
        { "/music/LOOP.MID" },
        { "/music/kick.wav" },
        { "/music/kick.wav", "/music/loop.mid", "/music/notes.midi" },
    };

    for (const auto& files : cases)
        EXPECT_FALSE (editor->isInterestedInFileDrag (files)) << files.joinIntoString (", ");
}

//==============================================================================
TEST (EffectFxPage, theTrackPanelShowsItsFourControlsInTheirPlaces)
{
    auto processor = testing_support::makeProcessor();
    FxSetupPage page (*processor);
    using P = FxSetupPage;
    using R = Rect;

    // Page sizes whose sixth panel's content is 300 or 301 wide and 100 or 0 high.
    struct Case
    {
        int width, height;
        R colour, colourBox, buildRuns, buildRunsBox, input, startBar, buildOn; // from the panel's top left
    };

    // With 300 px of content from x = 14, each half is 150 px less a gap of 4, which gives 146 px
    // at 14 and at 164. In the lower row the two knobs take 96 + 4 px each. With 301 px the odd
    // pixel goes to the last column: 147 and 101. With no content height the boxes, captions and
    // knobs collapse to height 0 at y = 30, but the toggle keeps its 26 px, centred on that line:
    // 17 + 13 = 30.
    const Case cases[] {
        { 992, 286, { 14, 30, 146, 16 }, { 14, 46, 146, 26 }, { 164, 30, 146, 16 }, { 164, 46, 146, 26 }, { 14, 95, 96, 35 }, { 114, 95, 96, 35 }, { 212, 91, 100, 26 } },
        { 993, 286, { 14, 30, 146, 16 }, { 14, 46, 146, 26 }, { 164, 30, 147, 16 }, { 164, 46, 147, 26 }, { 14, 95, 96, 35 }, { 114, 95, 96, 35 }, { 212, 91, 101, 26 } },
        { 992, 86, { 14, 30, 146, 0 }, { 14, 30, 146, 0 }, { 164, 30, 146, 0 }, { 164, 30, 146, 0 }, { 14, 30, 96, 0 }, { 114, 30, 96, 0 }, { 212, 17, 100, 26 } },
    };

    for (const auto& c : cases)
    {
        page.setSize (c.width, c.height);
        const auto panel = page.panels[P::lookPanel];
        // Bounds relative to the panel keep the expected numbers independent of where the page
        // puts its sixth panel.
        const auto at = [&panel] (const juce::Component& control) { return control.getBounds() - panel.getPosition(); };
        const auto context = juce::String (c.width) + " x " + juce::String (c.height) + ", panel " + panel.toString();

        EXPECT_EQ (at (page.boxes[P::colour].label), c.colour) << context;
        EXPECT_EQ (at (page.boxes[P::colour].box), c.colourBox) << context;
        EXPECT_EQ (at (page.boxes[P::buildRuns].label), c.buildRuns) << context;
        EXPECT_EQ (at (page.boxes[P::buildRuns].box), c.buildRunsBox) << context;
        EXPECT_EQ (at (page.knobs[P::input].knob), c.input) << context;
        EXPECT_EQ (at (page.knobs[P::startBar].knob), c.startBar) << context;
        EXPECT_EQ (at (page.buildOnToggle), c.buildOn) << context;
    }

    // At the default size each control shows and takes the clicks over it.
    page.setSize (1248, 716);
    // getComponentAt finds nothing in a component that is not visible, so the page must be shown
    // before the lookups below.
    page.setVisible (true);

    for (const auto* caption : { &page.knobs[P::input].label, &page.knobs[P::startBar].label, &page.boxes[P::buildRuns].label })
        EXPECT_TRUE (caption->isVisible() && ! caption->getBounds().isEmpty()) << caption->getText();

    for (const auto* control : std::initializer_list<const juce::Component*> { &page.knobs[P::input].knob, &page.knobs[P::startBar].knob,
                                                                               &page.boxes[P::buildRuns].box, &page.buildOnToggle })
    {
        EXPECT_TRUE (control->isVisible());
        // The lookup returns the innermost component at that point, which may be a child of the
        // control, such as a box's text label. Both count as a hit; another control lying on top
        // does not.
        auto* under = page.getComponentAt (control->getBounds().getCentre());
        EXPECT_TRUE (under == control || control->isParentOf (under)) << control->getBounds().toString();
    }

    // A normalised value of 1 is the top of each parameter's range, so the expected values also
    // pin the ranges: 2.0 for the input, bar 999, and the third entry of the box.
    const struct
    {
        const char* id;
        float normalised;
        std::function<bool()> shown;
    } automation[] {
        { "input", 1.0f, [&] { return page.knobs[P::input].knob.getValue() == 2.0; } },
        { "startBar", 1.0f, [&] { return page.knobs[P::startBar].knob.getValue() == 999.0; } },
        { "fxMode", 1.0f, [&] { return page.boxes[P::buildRuns].box.getSelectedItemIndex() == 2; } },
        { "buildOn", 1.0f, [&] { return page.buildOnToggle.getToggleState(); } },
    };

    for (const auto& a : automation)
    {
        processor->apvts.getParameter (a.id)->setValueNotifyingHost (a.normalised);
        EXPECT_TRUE (a.shown()) << a.id;
    }
}

TEST (EffectFxPage, theSixthPanelIsHeadedOnYourTrack)
{
    ui::setTheme (0);
    auto processor = testing_support::makeProcessor();
    FxSetupPage page (*processor);
    page.setSize (1248, 716);
    const auto panel = page.panels[FxSetupPage::lookPanel];
    // Only the top 28 px of the panel are compared, the strip that holds the heading.
    const auto title = panel.withHeight (28);

    const auto pageImage = paintImage (page.getWidth(), page.getHeight(), [&page] (juce::Graphics& g) { page.paint (g); });
    // Draws the same panel with a given heading on an empty image and compares the title strip
    // pixel by pixel. The page's picture comes from its paint() alone, without its child
    // components, so the controls cannot disturb the comparison.
    const auto headed = [&] (const char* heading) {
        const auto image = paintImage (page.getWidth(), page.getHeight(),
                                       [&] (juce::Graphics& g) { ui::drawPanel (g, panel, heading, juce::Colours::white, ""); });
        return sameIn (image, pageImage, title);
    };

    EXPECT_TRUE (headed ("ON YOUR TRACK"));
    // Shows that the comparison can tell headings apart; if the strip missed the text, both
    // headings would match.
    EXPECT_FALSE (headed ("LOOK"));
}

//==============================================================================
TEST (EffectPatternPage, hasNoHitEnvelopeButKeepsItsKnobsBound)
{
    auto processor = testing_support::makeProcessor();
    PatternPage page (*processor);
    EXPECT_FALSE (page.hasHitEnvelope());

    const std::pair<ui::LabeledKnob*, const char*> knobs[] { { &page.envDryWetKnob, "gateMix" },
                                                             { &page.envAttackKnob, "gateA" },
                                                             { &page.envDecayKnob, "gateD" },
                                                             { &page.envSustainKnob, "gateS" },
                                                             { &page.envReleaseKnob, "gateR" } };

    // A usual, a very small and a very tall page. Each size differs from the one before, since a
    // component is laid out again only when its size really changes.
    for (const auto& size : { juce::Point<int> (1248, 700), { 200, 100 }, { 1248, 1100 } })
    {
        // Even knobs made visible behind the page's back are hidden again by the next layout.
        for (const auto& [knob, id] : knobs)
        {
            knob->knob.setVisible (true);
            knob->label.setVisible (true);
        }

        page.setSize (size.x, size.y);
        const auto context = size.toString();
        EXPECT_TRUE (page.envelopeArea.isEmpty()) << context;
        EXPECT_TRUE (page.envelopeCaptionArea.isEmpty()) << context;

        for (const auto& [knob, id] : knobs)
        {
            EXPECT_FALSE (knob->knob.isVisible() || knob->label.isVisible()) << context << " " << id;
            EXPECT_TRUE (knob->knob.getBounds().isEmpty()) << context << " " << id;
        }
    }

    // Bound all the same: the host and presets set them, and nothing is repainted for it.
    page.setVisible (true);
    // Installed after the page is made visible, because showing a component asks for a repaint of
    // its own.
    auto& repaints = countRepaints (page);

    for (const auto& [knob, id] : knobs)
    {
        EXPECT_EQ (knob->knob.getProperties()["paramId"].toString(), id);
        auto* parameter = processor->apvts.getParameter (id);
        // Jumps to the other side of the middle, for example from 0.3 to 0.9 or from 0.7 to 0.1,
        // so the value really changes. Setting the value it already had would prove nothing about
        // the binding.
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 0.9f : 0.1f);
        // The knob holds the value in the parameter's own range, so the normalised value is
        // converted before the comparison. The tolerance allows for float rounding.
        EXPECT_NEAR (knob->knob.getValue(), parameter->convertFrom0to1 (parameter->getValue()), 1.0e-3) << id;
    }

    EXPECT_EQ (repaints.repaints, 0);

    // Neither the envelope nor its caption is drawn, even into an area that has one.
    page.envelopeArea = page.envelopeCaptionArea = { 20, 400, 200, 140 };
    const auto blank = paintImage (page.getWidth(), page.getHeight(), [] (juce::Graphics& g) { g.fillAll (juce::Colours::black); });
    // A juce::Image is a handle to shared pixels. With a plain assignment the drawing would land
    // in both pictures, and the comparison would hold whatever was drawn.
    auto drawn = blank.createCopy();
    {
        // The scope ends the graphics context before the pixels are read back.
        juce::Graphics g (drawn);
        page.drawEnvelope (g);
    }

    ASSERT_TRUE (sameIn (drawn, blank, blank.getBounds()));

    // The same check through the page's full paint: inside the rectangle it must make no
    // difference whether the areas are set or empty.
    const auto withAreas = paintImage (page.getWidth(), page.getHeight(), [&page] (juce::Graphics& g) { page.paint (g); });
    page.envelopeArea = page.envelopeCaptionArea = {};
    const auto withoutAreas = paintImage (page.getWidth(), page.getHeight(), [&page] (juce::Graphics& g) { page.paint (g); });

    ASSERT_TRUE (sameIn (withAreas, withoutAreas, { 20, 400, 200, 140 }));
}

//==============================================================================
TEST (EffectHitsRow, showsTheTrackGateOnlyWithTheRateLanePattern)
{
    lane_testing::Rig r;
    auto& editor = r.editor;

    // The caption and the marks depend on the pattern alone: each of the first two patterns
    // appears with MIDI Only off and on and expects the same row. The last case returns to another
    // pattern, so that a state left over from the gate would show.
    const struct
    {
        int pattern;
        bool midiOnly;
        const char* caption;
        bool marks;
    } cases[] {
        { 12, false, "NO GATE", false },
        { 12, true, "NO GATE", false },
        { hitTables::lfoPattern, false, "TRACK GATE", true },
        { hitTables::lfoPattern, true, "TRACK GATE", true },
        { 5, false, "NO GATE", false },
    };

    for (const auto& c : cases)
    {
        r.processor->setParameterById ("midiOnly", c.midiOnly ? 1.0f : 0.0f);
        r.processor->setParameterById ("pattern", (float) c.pattern);
        // The row is read from the editor's own list of hits, which has to be brought up to date
        // after the parameters change.
        r.syncLength();
        // The pattern does have hits, so a row without marks below comes from the pattern and not
        // from an empty list.
        ASSERT_FALSE (editor.hits.empty()) << c.pattern;

        const auto row = editor.hitsRowView();
        const auto context = juce::String (c.pattern) + (c.midiOnly ? " with MIDI Only" : "");
        EXPECT_EQ (row.caption, c.caption) << context;
        EXPECT_EQ (row.marks, c.marks) << context;
        EXPECT_FALSE (row.midiOnlyHint) << context;
        EXPECT_FALSE (row.patternEdited) << context;
        EXPECT_FALSE (editor.isMidiOnly()) << context;
    }

    // A gate whose hit-rate line yields no hits reads as the gate, over an empty row.
    r.processor->setParameterById ("pattern", (float) hitTables::lfoPattern);
    r.syncLength();
    // Emptied after the sync, which would fill the list again. The caption follows the pattern,
    // while the marks also need hits.
    editor.hits.clear();
    EXPECT_EQ (editor.hitsRowView().caption, "TRACK GATE");
    EXPECT_FALSE (editor.hitsRowView().marks);
}

TEST (EffectHitsRow, takesNoMouseActionAndLeavesTheChopMenuAlone)
{
    lane_testing::Rig r;
    r.processor->setParameterById ("pattern", (float) hitTables::lfoPattern);
    r.syncLength();
    const auto hits = r.processor->currentHits();
    // The gestures below use the first two hits.
    ASSERT_GE (hits.size(), 2u);

    // Tries both buttons on and between the marks: a right-click 1 px beside a hit, a left click
    // just after another, and a drag from beat 0.1 to beat 6 with each button. The press alone
    // must already leave the editor idle, or the drag that follows would have something to act on.
    const auto gestures = [&r, &hits] {
        const auto onHit = r.hitsAt (hits[1].beat) + juce::Point<float> (1.0f, 0.0f);
        r.click (onHit, lane_testing::rightButton);
        r.click (r.hitsAt (hits[0].beat + 0.01));
        r.press (r.hitsAt (0.1));
        r.drag (r.hitsAt (6.0));
        r.release (r.hitsAt (6.0));
        r.press (r.hitsAt (0.1), lane_testing::rightButton);
        EXPECT_EQ (r.editor.dragState, CurveEditor::idle);
        r.drag (r.hitsAt (6.0), lane_testing::rightButton);
        r.release (r.hitsAt (6.0), lane_testing::rightButton);
    };

    // The counter is compared with its value before the gestures, since setting up the rig may
    // already have raised it.
    const auto changes = r.processor->customChangeCount.load();
    gestures();

    EXPECT_EQ (r.processor->customChangeCount.load(), changes);
    EXPECT_FALSE (r.processor->hasCustomHits());
    EXPECT_EQ (r.processor->currentHits().size(), hits.size());
    EXPECT_TRUE (r.popups.menus.empty());
    EXPECT_EQ (r.changes, 0);

    r.processor->clearChopPattern();
    // A right-click on the chop grid still opens its menu, so the refusal is limited to the hits
    // row. No menu was captured before this, as checked above, so this must be the first.
    r.click (r.cell (10, 1), lane_testing::rightButton);
    ASSERT_EQ (r.popups.menus.size(), 1u);
    EXPECT_EQ (lane_testing::rowsOf (r.popups.menus[0].menu)[0].text, "CHOPS");
}

TEST (EffectHitsRow, restoredCustomHitsOfTheGateShowAsEdited)
{
    auto source = testing_support::makeProcessor();
    source->setParameterById ("pattern", (float) hitTables::lfoPattern);
    const std::vector<HitEvent> custom { { 0.0, 0.5, 1.0f }, { 2.0, 0.25, 0.5f }, { 5.5, 0.0, 0.75f } };
    source->setCustomHits (custom);

    juce::MemoryBlock state;
    source->getStateInformation (state);

    // This rig has a processor of its own, so the custom hits can only reach it through the saved
    // state.
    lane_testing::Rig r;
    r.processor->setStateInformation (state.getData(), (int) state.getSize());
    r.syncLength();

    // Stops the test here if the count is wrong, because the next line indexes the second hit.
    ASSERT_EQ (r.editor.hits.size(), custom.size());
    EXPECT_EQ (r.editor.hits[1].beat, 2.0);
    const auto row = r.editor.hitsRowView();
    EXPECT_EQ (row.caption, "TRACK GATE");
    EXPECT_TRUE (row.marks);
    EXPECT_TRUE (row.patternEdited);
}

TEST (EffectHitsRow, drawsTheMarksAndTheEditedMarkOnlyWhileTheHitsGateTheTrack)
{
    lane_testing::Rig r;
    const auto v = r.view();
    const auto row = v.hitsRowBounds().toNearestInt();
    // The caption's strip is 70 px wide and starts 74 px left of the row, so it ends 4 px before
    // it and shares no pixel with the marks.
    const auto caption = row.withX (row.getX() - 74).withWidth (70);
    const auto curve = v.curveBounds();
    // The mark's place in the lower right corner of the curve: 120 - 116 leaves 4 px to the right
    // edge and 16 - 14 leaves 2 px to the bottom.
    const juce::Rectangle<int> editedMark ((int) curve.getRight() - 120, (int) curve.getBottom() - 16, 116, 14);

    // Sets the pattern, MIDI Only and the custom hits on every call, so a picture does not depend
    // on the calls before it. The hits are emptied after the sync, which would otherwise bring
    // them back.
    const auto paintWith = [&r] (int pattern, bool midiOnly, bool customHits, bool noHits = false) {
        r.processor->setParameterById ("pattern", (float) pattern);
        r.processor->setParameterById ("midiOnly", midiOnly ? 1.0f : 0.0f);

        if (customHits)
            r.processor->setCustomHits ({ { 1.0, 0.5, 1.0f }, { 5.0, 0.0, 0.5f } });
        else
            r.processor->clearCustomHits();

        r.syncLength();

        if (noHits)
            r.editor.hits.clear();

        return paintImage (r.editor.getWidth(), r.editor.getHeight(), [&r] (juce::Graphics& g) { r.editor.paint (g); });
    };

    const auto gate = hitTables::lfoPattern;
    // The pictures without hits serve as references: the row of a pattern that does not gate must
    // look the same with and without hits, and the same as the gate's empty row.
    const auto emptyRow = paintWith (gate, false, false, true);
    const auto gated = paintWith (gate, false, false);
    const auto ungated = paintWith (12, false, false);
    const auto ungatedEmpty = paintWith (12, false, false, true);

    EXPECT_FALSE (sameIn (gated, emptyRow, row)) << "the gate's hits are drawn";
    EXPECT_TRUE (sameIn (ungated, ungatedEmpty, row)) << "with Quarter Pump the row stays empty";
    EXPECT_TRUE (sameIn (emptyRow, ungatedEmpty, row));
    EXPECT_FALSE (sameIn (gated, ungated, caption)) << "TRACK GATE or NO GATE";

    const auto editedGate = paintWith (gate, false, true);
    EXPECT_FALSE (sameIn (editedGate, gated, editedMark)) << "PATTERN EDITED";
    // The two custom hits lie elsewhere than the pattern's own, so the row must change along with
    // the edited mark.
    EXPECT_FALSE (sameIn (editedGate, gated, row));

    // The host's MIDI Only changes not one pixel of the lane editor.
    for (const auto& [pattern, customHits] : { std::pair<int, bool> { gate, true }, { gate, false }, { 12, true } })
    {
        const auto off = paintWith (pattern, false, customHits);
        const auto on = paintWith (pattern, true, customHits);
        // Compares the whole editor and not just the row, for the gate with and without custom
        // hits and for a pattern that does not gate.
        EXPECT_TRUE (sameIn (off, on, r.editor.getLocalBounds())) << pattern << (customHits ? " with custom hits" : "");
    }
}

//==============================================================================
TEST_F (EffectEditorFixture, aClickOnTheHitRateDotGatesTheTrackFromTheNextBlock)
{
    testing_support::FakePlayHead head;
    processor->setPlayHead (&head);
    processor->prepareToPlay (48000.0, 512);
    // Plays 512 silent samples and then moves the play head on by the same length, so that the
    // next block continues where this one ended.
    const auto playBlock = [this, &head] {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        head.advance (512, 48000.0);
    };

    set ("pattern", 12.0f);
    tick();
    ASSERT_EQ (editor->laneEditor.hitsRowView().caption, "NO GATE");

    auto& bar = editor->laneBar;
    MouseGesture (bar).click (bar.dotBounds (lanes::hitRate).getCentre());
    // Checked before the tick: the click itself sets the parameter, while the lane editor's
    // caption is read after the timer has run.
    EXPECT_EQ (processor->apvts.getRawParameterValue ("pattern")->load(), (float) hitTables::lfoPattern);

    tick();
    EXPECT_EQ (editor->laneEditor.hitsRowView().caption, "TRACK GATE");
    playBlock();
    EXPECT_TRUE (processor->snapshotParameters().inputGateOn);

    // "When Build On is switched on": the toggle's click arms the window in the next block.
    set ("fxMode", 2.0f);
    playBlock();
    // Clears whatever the block with the new mode may have armed, so that the checks below see
    // only the effect of the click.
    processor->buildArmed = false;
    editor->setPage (window::fxPage);
    auto& buildOn = editor->fxPage.buildOnToggle;
    ASSERT_TRUE (buildOn.isVisible() && editor->fxPage.isVisible());
    MouseGesture (buildOn).click (buildOn.getLocalBounds().getCentre().toFloat());
    EXPECT_TRUE (buildOn.getToggleState());
    // The click changes just the toggle and its parameter. Arming is left to the audio callback,
    // so the flag is still off until a block has been processed.
    EXPECT_FALSE (processor->buildArmed);
    playBlock();
    EXPECT_TRUE (processor->buildArmed);

    processor->releaseResources();
    // The play head is a local, while the processor belongs to the fixture and outlives it;
    // without this the processor would keep a dangling pointer.
    processor->setPlayHead (nullptr);
}
