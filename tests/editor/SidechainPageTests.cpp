/*
 * Checks the sidechain page as a whole: its layout, what multiband shows and hides, and how its
 * buttons, boxes, list and shape editor act on the processor. The tests work the real controls
 * through simulated clicks, combo box choices and mouse events, then read the page, the
 * processor's steps and parameters, or the files saved. Dialogs are not shown; a PopupCapture
 * collects name requests and messages, and a test calls the request's save function itself. Later
 * tests follow a drawn stroke into the audio block and a saved shape into a second processor.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/pages/SidechainPage.h"
#include "engine/Lanes.h"
#include "engine/ModPresets.h"
#include "processor/ItemFiles.h"
#include "processor/UserFolders.h"
#include "support/TestSupport.h"

#include <memory>
#include <vector>

using namespace editor_testing;

namespace
{
    juce::File shapeFolder()
    {
        return userDataFolder (itemKinds::shape.folder);
    }

    /** A click as the framework makes it: a toggling button changes its state (and tells its
        attachment first, then its owner), any other only tells. */
    void click (juce::Button& button)
    {
        if (button.getClickingTogglesState())
        {
            // A radio button can only be switched on by a click, so one that is already on stays
            // on. Other toggling buttons flip.
            const bool on = button.getRadioGroupId() != 0 || ! button.getToggleState();

            if (on != button.getToggleState())
            {
                // The notification already runs onClick, so the function returns here; going on
                // would tell the owner twice. A radio button that was already on skips this branch
                // and still gets its onClick below.
                button.setToggleState (on, juce::sendNotification);
                return;
            }
        }

        if (button.onClick != nullptr)
            button.onClick();
    }

    float raw (TavelikAudioProcessor& p, const char* id)
    {
        return p.apvts.getRawParameterValue (id)->load();
    }

    /** The page at the size the window gives it at 1280 x 800, on a fresh processor whose
        bands start flat at 0.2, 0.5 and 0.8, and an empty "Sidechain" folder. */
    struct PageFixture
    {
        PageFixture()
        {
            // Must come before the page is built, because a new page lists the shape files it
            // finds.
            shapeFolder().deleteRecursively();
            page = std::make_unique<SidechainPage> (*processor);

            for (int band = 0; band < 3; ++band)
                for (auto& step : processor->sidechainShapes[(size_t) band])
                    step.store (0.2f + 0.3f * (float) band);

            // Any value other than -1 works as a marker: an edit that drops the current preset
            // then shows as a change to -1.
            processor->currentSidechainPreset = 4;
            page->setSize (1248, 716);
        }

        ~PageFixture() { shapeFolder().deleteRecursively(); }

        void setMultiband (bool on)
        {
            // Clicks only when the state differs, since a click flips the toggle and a repeated
            // call would undo the first.
            if (page->multiToggle.getToggleState() != on)
                click (page->multiToggle);
        }

        std::vector<float> band (int b) const { return shaperEdit::bandValues (*processor, b); }

        // The page refers to the processor, so this has to be declared first and is destroyed
        // last.
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        std::unique_ptr<SidechainPage> page;
    };

    using Bounds = juce::Rectangle<int>;
}

TEST (SidechainPage, laysOutItsThreeAreasAndTheirControls)
{
    PageFixture f;
    auto& page = *f.page;

    // Child 0 is the rearmost, so the other controls are drawn in front of the editor.
    EXPECT_EQ (page.getChildComponent (0), &page.editor);
    // The list takes 300 px, then a 10 px gap leaves 1248 - 310 = 938 for the right side. Its
    // height splits as 556 + 10 + 150 = 716.
    EXPECT_EQ (page.listArea, Bounds (0, 0, 300, 716));
    EXPECT_EQ (page.shapeArea, Bounds (310, 0, 938, 556));
    EXPECT_EQ (page.amountArea, Bounds (310, 566, 938, 150));
    EXPECT_EQ (page.onToggle.getBounds(), Bounds (10, 30, 280, 24));
    EXPECT_EQ (page.list.getBounds(), Bounds (10, 58, 280, 650));
    // The editor is the shape area less 10 px at each side, 60 at the top for the tool row and 6
    // at the bottom: 938 - 20 = 918 by 556 - 66 = 490.
    EXPECT_EQ (page.editor.getBounds(), Bounds (320, 60, 918, 490));

    EXPECT_EQ (page.toolButtons[0].getBounds(), Bounds (321, 29, 54, 24));
    EXPECT_EQ (page.toolButtons[3].getBounds(), Bounds (489, 29, 54, 24));
    EXPECT_EQ (page.shapesButton.getBounds(), Bounds (551, 29, 62, 24));
    EXPECT_EQ (page.rateBox.label.getBounds(), Bounds (620, 28, 32, 26));
    EXPECT_EQ (page.rateBox.box.getBounds(), Bounds (653, 29, 82, 24));
    EXPECT_EQ (page.gridBox.box.getBounds(), Bounds (741, 29, 90, 24));
    EXPECT_TRUE (page.gridBox.label.getBounds().isEmpty());
    EXPECT_EQ (page.saveButton.getBounds(), Bounds (1187, 29, 50, 24));
    EXPECT_EQ (page.invertButton.getBounds(), Bounds (1127, 29, 58, 24));

    EXPECT_EQ (page.multiToggle.getBounds(), Bounds (322, 596, 290, 24));
    EXPECT_EQ (page.followToggle.getBounds(), Bounds (322, 620, 290, 24));

    const int knobX[] = { 624, 734, 844 };

    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (page.depthKnobs[k].label.getBounds(), Bounds (knobX[k], 596, 110, 17));
        EXPECT_EQ (page.depthKnobs[k].knob.getBounds(), Bounds (knobX[k], 613, 110, 95));
    }

    // These two knobs and the second and third depth knobs are hidden in single band, yet they
    // already have their places.
    EXPECT_EQ (page.lowKnob.knob.getBounds(), Bounds (974, 613, 110, 95));
    EXPECT_EQ (page.highKnob.knob.getBounds(), Bounds (1084, 613, 110, 95));

    // The band tabs push the tools right by 158 px, from 321 to 479. On the right the copy button
    // goes in beside save, so invert moves left by its 102 px and a 2 px gap, from 1127 to 1023.
    f.setMultiband (true);
    EXPECT_EQ (page.bandTabs[0].getBounds(), Bounds (321, 29, 48, 24));
    EXPECT_EQ (page.bandTabs[2].getBounds(), Bounds (421, 29, 48, 24));
    EXPECT_EQ (page.toolButtons[0].getBounds(), Bounds (479, 29, 54, 24));
    EXPECT_EQ (page.copyButton.getBounds(), Bounds (1083, 29, 102, 24));
    EXPECT_EQ (page.invertButton.getBounds(), Bounds (1023, 29, 58, 24));

    // Narrower than the list's usual 300 px, the page gives the list all it has, and the other
    // areas must shrink to width 0 instead of going negative.
    page.setSize (290, 716);
    EXPECT_EQ (page.listArea, Bounds (0, 0, 290, 716));
    EXPECT_EQ (page.shapeArea.getWidth(), 0);
    EXPECT_EQ (page.amountArea.getWidth(), 0);
    EXPECT_EQ (page.editor.getWidth(), 0);
    EXPECT_EQ (page.toolButtons[0].getWidth(), 0);
    EXPECT_EQ (page.depthKnobs[0].knob.getWidth(), 0);

    // Passing through an empty size shows that the layout recovers from it and depends only on the
    // new size.
    page.setSize (0, 0);
    page.setSize (1920 - 32, 1300 - 100);
    EXPECT_EQ (page.editor.getBounds(), Bounds (320, 60, 1920 - 32 - 330, 1200 - 150 - 10 - 60 - 6));
}

TEST (SidechainPage, multibandShowsTheBandControlsAndSingleBandHidesThem)
{
    PageFixture f;
    auto& page = *f.page;
    // The first depth knob is not in this set because it stays visible in both modes; only its
    // label and colour change.
    const std::vector<juce::Component*> bandOnly { &page.bandTabs[0], &page.bandTabs[1], &page.bandTabs[2], &page.copyButton,
                                                   &page.depthKnobs[1].knob, &page.depthKnobs[1].label, &page.depthKnobs[2].knob,
                                                   &page.depthKnobs[2].label, &page.lowKnob.knob, &page.lowKnob.label,
                                                   &page.highKnob.knob, &page.highKnob.label };
    const auto firstKnobColour = [&page] { return page.depthKnobs[0].knob.findColour (juce::Slider::rotarySliderFillColourId); };

    for (auto* c : bandOnly)
        EXPECT_FALSE (c->isVisible());

    EXPECT_EQ (page.depthKnobs[0].label.getText(), "AMOUNT");
    EXPECT_EQ (page.depthKnobs[0].name, "AMOUNT");
    EXPECT_EQ (firstKnobColour(), juce::Colour (0xff3fd1ff));

    f.setMultiband (true);
    click (page.bandTabs[1]);
    EXPECT_EQ (page.editor.band, 1);

    for (auto* c : bandOnly)
        EXPECT_TRUE (c->isVisible());

    EXPECT_EQ (page.depthKnobs[0].label.getText(), "LOW");
    EXPECT_EQ (firstKnobColour(), juce::Colour (0xffff6b6b));

    f.setMultiband (false);
    EXPECT_FALSE (page.bandTabs[1].isVisible());
    // The editor works on band 0 in single band whatever tab was chosen, and the choice is kept
    // for the return to multiband.
    EXPECT_EQ (page.editor.activeShaperBand(), 0);

    f.setMultiband (true);
    EXPECT_TRUE (page.bandTabs[1].getToggleState()) << "the tab chosen before comes back";
    EXPECT_EQ (page.editor.activeShaperBand(), 1);
}

TEST (SidechainPage, invertAndCopyEditTheShownBandWithoutRaisingTheChangeCount)
{
    PageFixture f;
    auto& page = *f.page;
    // Read before any edit, so the check at the end covers the invert, the single step and the
    // copy together. Loading a row from the list raises this count; these edits must not.
    const auto count = f.processor->lanesChangeCount.load();

    f.setMultiband (true);
    // Band 1 is chosen before multiband goes off, so the invert would hit the wrong band if it
    // used the stored tab. Band 0 goes from 0.2 to 1 - 0.2 = 0.8.
    click (page.bandTabs[1]);
    f.setMultiband (false);
    click (page.invertButton);
    EXPECT_FLOAT_EQ (f.band (0)[100], 0.8f) << "single band inverts band 0";
    EXPECT_FLOAT_EQ (f.band (1)[100], 0.5f);
    EXPECT_EQ (f.processor->currentSidechainPreset, -1);

    f.setMultiband (true);
    // The odd step makes band 1 recognisable in the copies. The preset is set again because the
    // invert has already cleared it, and otherwise the copy's own reset would not show.
    f.processor->setShaperStep (1, 3, 0.9f);
    f.processor->currentSidechainPreset = 4;
    click (page.copyButton);
    EXPECT_EQ (f.band (0), f.band (1));
    EXPECT_EQ (f.band (2), f.band (1));
    EXPECT_FLOAT_EQ (f.band (2)[3], 0.9f);
    EXPECT_EQ (page.editor.band, 1);
    EXPECT_EQ (f.processor->currentSidechainPreset, -1);
    EXPECT_EQ (f.processor->lanesChangeCount.load(), count);
}

TEST (SidechainPage, theToolRowDrivesTheShapeEditor)
{
    PageFixture f;
    auto& page = *f.page;
    EXPECT_EQ (page.editor.grid, 16);
    EXPECT_EQ (page.gridBox.box.getText(), "1/16 cycle");
    EXPECT_EQ (page.rateBox.box.getText(), "1/4");

    // Synchronous notification makes the box's handler run before the next line reads the grid.
    // Item 4 selects 32 cells and item 1 selects 4.
    page.gridBox.box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (page.editor.grid, 32);
    page.gridBox.box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (page.editor.grid, 4);

    click (page.toolButtons[3]);
    EXPECT_EQ (page.editor.tool, shaperEdit::stepTool);
    EXPECT_FALSE (page.toolButtons[0].getToggleState());

    click (page.shapesButton);
    EXPECT_TRUE (page.editor.shapesOpen);
    // This point falls on an entry of the open shapes panel. The pick closes the panel from the
    // editor's side, and the button has to follow.
    page.editor.mouseDown (mouseEvent (page.editor, { 60.0f, 60.0f }, leftButton));
    EXPECT_FALSE (page.editor.shapesOpen);
    EXPECT_FALSE (page.shapesButton.getToggleState()) << "the pick switched the button off";

    page.rateBox.box.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (raw (*f.processor, "scLen"), 4.0f);
}

TEST (SidechainPage, saveAsksForANameAndListsTheNewShapeAfterTheClassics)
{
    PageFixture f;
    auto& page = *f.page;
    ui::PopupCapture capture;

    click (page.saveButton);
    ASSERT_EQ (capture.nameRequests.size(), 1u);
    const auto& request = capture.nameRequests[0];
    EXPECT_EQ (request.title, "Save sidechain shape");
    EXPECT_EQ (request.message, "Saved in Music / Quenzel / Sidechain");
    EXPECT_EQ (request.defaultName, "My pump");
    EXPECT_TRUE (request.categories.isEmpty()) << "no category box";

    // Stands for the user confirming the dialog. The second argument is the category, empty
    // because this dialog offers none.
    request.save ("My pump", {});
    EXPECT_TRUE (shapeFolder().getChildFile ("My pump.xml").existsAsFile());
    ASSERT_EQ (page.list.rowCount(), 23);
    EXPECT_EQ (ShaperList::savedShapeName (page.list.savedFiles[0].getFullPathName()), "My pump");
    EXPECT_TRUE (capture.messages.empty());

    // Empty, blank and dots-only names must each give one message and no file, hence 3 messages
    // and still a single file after the loop.
    for (const auto* refused : { "", "  ", ".." })
    {
        request.save (refused, {});
        ASSERT_FALSE (capture.messages.empty()) << refused;
        EXPECT_EQ (capture.messages.back().text, f.processor->itemStatusText);
        EXPECT_TRUE (capture.messages.back().text.isNotEmpty());
    }

    EXPECT_EQ (capture.messages.size(), 3u);
    EXPECT_EQ (shapeFolder().findChildFiles (juce::File::findFiles, false).size(), 1);

    // Names that reach out of the folder keep their legal characters and stay in it.
    const auto outside = testing_support::temporaryHome().getChildFile ("elsewhere");
    // The slash is dropped and the dots stay, so "../x" becomes "..x.xml" inside the folder. The
    // full path likewise collapses into one long file name there. Both saves succeed, taking the
    // list from 23 rows to 25.
    request.save ("../x", {});
    request.save (outside.getFullPathName(), {});
    EXPECT_TRUE (shapeFolder().getChildFile ("..x.xml").existsAsFile());
    EXPECT_FALSE (shapeFolder().getParentDirectory().getChildFile ("x.xml").exists());
    EXPECT_FALSE (outside.withFileExtension ("xml").exists());
    EXPECT_EQ (page.list.rowCount(), 25);
    EXPECT_EQ (shapeFolder().findChildFiles (juce::File::findFiles, false).size(), 3);
}

TEST (SidechainPage, aDrawnStrokeReachesTheNextBlock)
{
    PageFixture f;
    auto& page = *f.page;
    // Preparation has to come before processBlock and is matched by releaseResources at the end.
    f.processor->prepareToPlay (48000.0, 256);
    click (page.toolButtons[1]);

    // The editor is 918 x 490: an edit area of 894 x 470 from (12, 10).
    const juce::Point<float> top { 12.0f + 894.0f * 0.5f, 10.0f };
    page.editor.mouseDown (mouseEvent (page.editor, top, leftButton));
    page.editor.mouseUp (mouseEvent (page.editor, top, leftButton));
    // Halfway across 256 steps is step 128, and the top edge of the edit area is the value 1.
    EXPECT_FLOAT_EQ (f.band (0)[128], 1.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    f.processor->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (f.processor->blockLaneTables.sidechain[0][128], 1.0f);
    // The neighbour keeps the fixture's 0.2, so the stroke touched one step and the block's table
    // does not smooth it.
    EXPECT_FLOAT_EQ (f.processor->blockLaneTables.sidechain[0][127], 0.2f);
    f.processor->releaseResources();
}

TEST (SidechainPage, aSavedShapeComesBackWholeInAFreshProcessor)
{
    PageFixture f;
    auto& page = *f.page;
    ui::PopupCapture capture;

    // 37 shares no factor with 256, so each band takes every level from 0 to 255 once, in an order
    // shifted by band. Band 1, step 10 gives (370 + 101) % 256 = 215, or about 0.843. A swapped
    // band or a shifted step would therefore show.
    for (int band = 0; band < 3; ++band)
        for (int i = 0; i < 256; ++i)
            f.processor->setShaperStep (band, i, (float) ((i * 37 + band * 101) % 256) / 255.0f);

    f.processor->setParameterById ("scMulti", 1.0f);
    f.processor->setParameterById ("scLen", 6.0f);
    f.processor->setParameterById ("scDepth0", 0.3f);
    f.processor->setParameterById ("scDepth2", 0.65f);
    f.processor->setParameterById ("bandLow", 321.0f);
    f.processor->setParameterById ("bandHigh", 4321.0f);

    click (page.saveButton);
    ASSERT_EQ (capture.nameRequests.size(), 1u);
    capture.nameRequests[0].save ("My pump", {});

    // Made after the save, so the second page finds the file when it is built, with no rescan in
    // the test.
    auto fresh = testing_support::makeProcessor();
    SidechainPage other (*fresh);
    other.setSize (1248, 716);
    ASSERT_EQ (other.list.rowCount(), 23);
    // Row 22 is the first one after the 22 classics, and the point is its centre.
    other.list.mouseUp (mouseEvent (other.list, { 140.0f, 30.0f + 34.0f * 22.0f + 16.0f - other.list.scroll }, leftButton));

    for (int band = 0; band < 3; ++band)
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (fresh->sidechainShapes[(size_t) band][(size_t) i].load(), f.band (band)[(size_t) i], 0.0005f) << band << " " << i;

    // scDepth1 was never set here, so it checks that an untouched value also survives the round
    // trip.
    for (const auto* id : { "scMulti", "scLen", "scDepth0", "scDepth1", "scDepth2", "bandLow", "bandHigh" })
        EXPECT_NEAR (raw (*fresh, id), raw (*f.processor, id), 1.0e-4f) << id;

    // Loading a shape must leave the sidechain switched on.
    EXPECT_EQ (raw (*fresh, "scOn"), 1.0f);
    EXPECT_TRUE (other.list.isHighlighted (22));
    EXPECT_TRUE (other.bandTabs[0].isVisible()) << "the list's change refreshed the page";
}
