/*
 * Checks the scrolling list of shapes, where the classic presets fill rows 0 to 21 and saved shape
 * files follow from row 22. All tests but the file name one build a list on a new processor with
 * an empty folder, hand it events or a paint call directly, then read the processor, the list or
 * the painted image. A file written later gets its row only at the next rescanShapes, so the tests
 * write first, rescan, and then click. They share one folder on disk, which the fixture deletes
 * both before and after each use.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Dialogs.h"
#include "editor/pages/ShaperList.h"
#include "engine/ModPresets.h"
#include "processor/ItemFiles.h"
#include "processor/UserFolders.h"
#include "support/TestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace editor_testing;

namespace
{
    juce::File shapeFolder()
    {
        return userDataFolder (itemKinds::shape.folder);
    }

    /** A shape file's values: 256 (or another count) numbers, each the step's index / 1000. */
    juce::String valuesText (int count, int nanAt = -1)
    {
        juce::StringArray values;

        // A nanAt of -1 equals no index, so the text is all numbers unless a caller picks a step.
        // Step 200, for example, becomes "0.200".
        for (int i = 0; i < count; ++i)
            values.add (i == nanAt ? juce::String ("nan") : juce::String ((double) i / 1000.0, 3));

        return values.joinIntoString (",");
    }

    // One load of this file covers several cases: sc0 is complete except that step 7 is not a
    // number, sc1 is one value short, and sc2 and depth2 are absent. Passing another rootTag gives
    // the same content under a root that the list has to refuse.
    juce::File writeShapeFile (const juce::String& name, const juce::String& rootTag = itemKinds::shape.rootTag)
    {
        juce::XmlElement root (rootTag);
        root.setAttribute ("sc0", valuesText (256, 7));
        root.setAttribute ("sc1", valuesText (255));
        root.setAttribute ("depth1", 0.4);
        root.setAttribute ("multi", "1");
        root.setAttribute ("len", 4);
        root.setAttribute ("low", 200.0);
        root.setAttribute ("high", 3000.0);
        const auto file = shapeFolder().getChildFile (name + ".xml");
        EXPECT_TRUE (root.writeTo (file));
        return file;
    }

    float raw (TavelikAudioProcessor& p, const char* id)
    {
        return p.apvts.getRawParameterValue (id)->load();
    }

    /** A 280 x 650 list (the page's at 1248 x 716) on a fresh processor and an empty folder. */
    struct ListFixture
    {
        ListFixture()
        {
            // Leftover files would add rows after the classics and shift what row 22 means, so the
            // folder goes before the rescan.
            shapeFolder().deleteRecursively();
            list.setSize (280, 650);
            list.onChange = [this] { ++changes; };
            list.rescanShapes();

            // Flat 0.5 steps let a test tell a band that a load skipped from one that it wrote.
            for (auto& band : processor->sidechainShapes)
                for (auto& step : band)
                    step.store (0.5f);

            // With -1 no classic preset is current, so a click that applies nothing must leave -1
            // here.
            processor->currentSidechainPreset = -1;
        }

        ~ListFixture() { shapeFolder().deleteRecursively(); }

        // Rows start at y 30, repeat every 34 px and are 32 px tall, hence the 16 to reach the
        // middle: row 5 gives 30 + 170 + 16 = 216 at scroll 0. The scroll is read at the call, so
        // a point taken before scrolling goes stale. Row 22 lies at y 794, outside the 650 px
        // list, but can be clicked because the event goes straight to mouseUp.
        juce::Point<float> rowCentre (int row) const { return { 140.0f, 30.0f + 34.0f * (float) row + 16.0f - list.scroll }; }

        void click (juce::Point<float> p) { list.mouseUp (mouseEvent (list, p, leftButton)); }

        void wheel (float deltaY)
        {
            juce::MouseWheelDetails details {};
            details.deltaY = deltaY;
            list.mouseWheelMove (mouseEvent (list, { 100.0f, 100.0f }, {}), details);
        }

        // The list holds on to this processor, so it must be declared first: members are built in
        // this order and destroyed in reverse.
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        ShaperList list { *processor };
        int changes = 0;
    };
}

TEST (ShaperList, aClassicRowAppliesItsPresetAndIsHighlightedUntilAnEdit)
{
    ListFixture f;
    ASSERT_EQ (f.list.rowCount(), 22);
    const auto count = f.processor->lanesChangeCount.load();

    f.click (f.rowCentre (5));
    EXPECT_EQ (f.changes, 1);
    EXPECT_EQ (f.processor->currentSidechainPreset, 5);
    // Applying a preset replaces 3 x 256 steps but counts as a single change.
    EXPECT_EQ (f.processor->lanesChangeCount.load(), count + 1);

    GateShape expected;
    renderGateShape (5, expected);

    for (int band = 0; band < 3; ++band)
        for (int i = 0; i < 256; ++i)
            ASSERT_FLOAT_EQ (f.processor->sidechainShapes[(size_t) band][(size_t) i].load(), expected[band][i]);

    const auto& preset = sidechainPresets()[5];
    EXPECT_EQ (raw (*f.processor, "scOn"), 1.0f);
    EXPECT_EQ (raw (*f.processor, "scMulti") > 0.5f, preset.multiband);
    EXPECT_EQ ((int) raw (*f.processor, "scLen"), preset.length);
    EXPECT_NEAR (raw (*f.processor, "bandLow"), preset.bandLow, 0.5f);
    EXPECT_NEAR (raw (*f.processor, "bandHigh"), preset.bandHigh, 0.5f);
    EXPECT_NEAR (raw (*f.processor, "scDepth1"), preset.depth[1], 1.0e-6f);

    for (int row = 0; row < 22; ++row)
        EXPECT_EQ (f.list.isHighlighted (row), row == 5) << row;

    // One edited step is enough to end the match with the classic preset, so no row may stay
    // highlighted.
    f.processor->setShaperStep (0, 10, 0.0f);

    for (int row = 0; row < 22; ++row)
        EXPECT_FALSE (f.list.isHighlighted (row)) << row;
}

TEST (ShaperList, gapsMarginsAndTheHeaderApplyNothing)
{
    ListFixture f;
    f.list.scroll = 10.0f; // row 0 then reaches above the clip line, from y 20

    // At scroll 10, row 0 spans y 20 to 52 and row 1 starts at 54. The points sit just outside
    // each limit; the passing ones further down sit just inside the same limits.
    const juce::Point<float> misses[] = {
        { 140.0f, 26.0f },         // row 0, but not below the header's line
        { 140.0f, 20.0f + 32.0f }, // the gap after row 0
        { 140.0f, 20.0f + 33.9f }, // still the gap
        { 5.9f, 40.0f },
        { 274.0f, 40.0f },                 // the side margins
        { 140.0f, 10.0f },                 // the header
        { 140.0f, 20.0f + 34.0f * 22.0f }, // below the last row
    };

    for (const auto& p : misses)
    {
        f.click (p);
        EXPECT_EQ (f.list.rowAt (p), -1) << p.toString();
    }

    EXPECT_EQ (f.changes, 0);
    EXPECT_EQ (f.processor->currentSidechainPreset, -1);

    // Of row 0 only the part below y 26 answers. Row 21 starts at 20 + 714 = 734, so its last
    // point tried is y 765.9, just short of its end at 766.
    EXPECT_EQ (f.list.rowAt ({ 140.0f, 26.5f }), 0);
    EXPECT_EQ (f.list.rowAt ({ 6.0f, 20.0f + 34.0f }), 1);
    EXPECT_EQ (f.list.rowAt ({ 273.9f, 20.0f + 34.0f * 21.0f + 31.9f }), 21);
}

TEST (ShaperList, theWheelScrollsBetweenTheTopAndTheLastRow)
{
    ListFixture f;
    // One wheel unit moves 120 px, so -0.5 gives 60. The larger turns would overshoot and must
    // stop at the limits, here 748 + 30 - 650 = 128 at the bottom.
    f.wheel (-0.5f);
    EXPECT_FLOAT_EQ (f.list.scroll, 60.0f);
    f.wheel (-10.0f);
    EXPECT_FLOAT_EQ (f.list.scroll, 22.0f * 34.0f + 30.0f - 650.0f);
    f.wheel (10.0f);
    EXPECT_FLOAT_EQ (f.list.scroll, 0.0f);

    writeShapeFile ("a");
    writeShapeFile ("b");
    f.list.rescanShapes();
    f.wheel (-10.0f);
    EXPECT_FLOAT_EQ (f.list.scroll, 24.0f * 34.0f + 30.0f - 650.0f);

    // The 24 rows need only 846 px, so the computed limit would be negative; the scroll has to
    // fall back to 0 rather than follow it.
    f.list.setSize (280, 2000);
    f.wheel (-1.0f);
    EXPECT_FLOAT_EQ (f.list.scroll, 0.0f);
}

TEST (ShaperList, aSavedRowLoadsItsFileAndStaysHighlightedThroughEdits)
{
    ListFixture f;
    const auto file = writeShapeFile ("My pump");
    f.list.rescanShapes();
    ASSERT_EQ (f.list.rowCount(), 23);
    EXPECT_EQ (ShaperList::savedShapeName (f.list.savedFiles[0].getFullPathName()), "My pump");
    const auto count = f.processor->lanesChangeCount.load();

    f.click (f.rowCentre (22));
    EXPECT_EQ (f.changes, 1);
    EXPECT_EQ (f.list.lastLoadedFile, file.getFullPathName());
    EXPECT_EQ (f.processor->lanesChangeCount.load(), count + 1);

    const auto& shapes = f.processor->sidechainShapes;
    EXPECT_FLOAT_EQ (shapes[0][7].load(), 0.0f) << "a value that is not a number reads as 0";
    EXPECT_FLOAT_EQ (shapes[0][200].load(), 0.2f);
    EXPECT_FLOAT_EQ (shapes[1][200].load(), 0.5f) << "255 values leave the band as it was";
    EXPECT_NEAR (raw (*f.processor, "scDepth1"), 0.4f, 1.0e-6f);
    // The file has no depth2, and the parameter must read 1 after the load.
    EXPECT_EQ (raw (*f.processor, "scDepth2"), 1.0f);
    EXPECT_EQ (raw (*f.processor, "scMulti"), 1.0f);
    EXPECT_EQ (raw (*f.processor, "scLen"), 4.0f);
    EXPECT_NEAR (raw (*f.processor, "bandLow"), 200.0f, 0.5f);

    EXPECT_TRUE (f.list.isHighlighted (22));
    // Unlike a classic row, a saved row follows the last loaded file and not the step values, so
    // an edit keeps its highlight.
    f.processor->setShaperStep (2, 0, 0.1f);
    EXPECT_TRUE (f.list.isHighlighted (22));

    f.click (f.rowCentre (0));
    EXPECT_FALSE (f.list.isHighlighted (22));
    EXPECT_TRUE (f.list.isHighlighted (0));
}

TEST (ShaperList, aFileThatDoesNotLoadChangesNothingAndSaysWhy)
{
    ListFixture f;
    const auto good = writeShapeFile ("a good one");
    writeShapeFile ("b foreign", "QuenzelPattern");
    const auto missing = writeShapeFile ("c missing");
    f.list.rescanShapes();
    // Deleted after the rescan, so row 24 still stands for a file that is gone. Row 23 fails
    // differently: its file exists but has a foreign root tag.
    missing.deleteFile();
    ASSERT_EQ (f.list.rowCount(), 25);

    f.click (f.rowCentre (22));
    ASSERT_EQ (f.list.lastLoadedFile, good.getFullPathName());
    const auto count = f.processor->lanesChangeCount.load();
    const auto state = f.processor->stateText();

    ui::PopupCapture capture;

    for (const int row : { 23, 24 })
    {
        f.click (f.rowCentre (row));
        // Each failed click adds exactly one message: row 23 makes the first, row 24 the second.
        ASSERT_EQ (capture.messages.size(), (size_t) row - 22);
        EXPECT_EQ (capture.messages.back().text, f.processor->itemStatusText);
        EXPECT_TRUE (capture.messages.back().text.contains (f.list.savedFiles[row - 22].getFileName()));
    }

    // onChange runs for the two failed clicks as well as the good one, so a count of 3 does not
    // mean three loads.
    EXPECT_EQ (f.changes, 3);
    EXPECT_EQ (f.list.lastLoadedFile, good.getFullPathName());
    EXPECT_EQ (f.processor->lanesChangeCount.load(), count);
    EXPECT_EQ (testing_support::firstStateDifference (f.processor->stateText(), state), "");
}

TEST (ShaperList, aSavedRowShowsItsFileNameWithoutTheExtension)
{
    const auto s = juce::String::charToString (juce::File::getSeparatorChar());
    // Only the last extension of the last path part is dropped. A dot in a folder name does not
    // count, and a name that is nothing but ".xml" stays whole.
    const std::pair<juce::String, juce::String> cases[] = {
        { s + "home" + s + "Sidechain" + s + "My pump.xml", "My pump" },
        { s + "a.b" + s + "noext", "noext" },
        { s + "a" + s + ".xml", ".xml" },
        { s + "a" + s + "x.tar.xml", "x.tar" },
        { "plain.xml", "plain" },
    };

    for (const auto& [path, name] : cases)
        EXPECT_EQ (ShaperList::savedShapeName (path), name) << path;
}

TEST (ShaperList, paintsHighlightedAndPlainRows)
{
    ListFixture f;
    writeShapeFile ("My pump");
    f.list.rescanShapes();
    f.click (f.rowCentre (22));
    f.list.scroll = 23.0f * 34.0f + 30.0f - 650.0f; // the last row at the bottom

    const auto image = paintImage (280, 650, [&f] (juce::Graphics& g) { f.list.paint (g); });
    // Samples 3 px below the row's top edge, inside its fill. At scroll 162 row 22 starts at 30 +
    // 748 - 162 = 616, so rows 20 to 22 are all in view.
    const auto fillOf = [&] (int row) { return image.getPixelAt (200, (int) f.list.shaperRowBounds (row).getY() + 3); };
    EXPECT_NE (fillOf (22), fillOf (21));
    EXPECT_EQ (fillOf (20), fillOf (21));
    // Row 4 covers y 4 to 36 at this scroll, so without the clip this pixel would show its fill.
    EXPECT_EQ (image.getPixelAt (200, 20).getAlpha(), 0) << "rows are clipped below the header";
}
