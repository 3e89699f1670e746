/*
 * Tests a tile that renders the current build to a WAV file, either on a click, which saves and
 * reveals the file, or on a longer move, which drags it out. The fixture loads one built-in sound
 * into a real processor and records desktop actions instead of doing them. Each test sends a
 * gesture to the tile and then compares three things: the files in the bounce folder, the tile's
 * message and the recorded reveals and drags. The failure cases check that neither a reveal nor a
 * drag is offered when no file was written.
 */
#include "editor/EditorTestSupport.h"

#include "editor/DragOutButton.h"
#include "editor/Look.h"
#include "processor/UserFolders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace editor_testing;

namespace
{
    /** The tile of a processor with a one-bar build of a built-in sound, with the desktop
        replaced; the bounces are removed after each test. */
    struct DragOutFixture : ::testing::Test
    {
        DragOutFixture()
        {
            processor->loadBuiltinSample (0, 0);
            processor->setParameterById ("s0Level", 1.0f);
            processor->setParameterById ("length", 0.0f);
            tile.setSize (200, 118);
        }

        ~DragOutFixture() override
        {
            // One test leaves a plain file at this path; it has to go as well, or the next test
            // could not write its bounces.
            const auto bounces = userDataRoot().getChildFile ("Bounces");
            bounces.deleteRecursively();
            bounces.deleteFile();
        }

        static juce::Array<juce::File> bounces()
        {
            return userDataFolder ("Bounces").findChildFiles (juce::File::findFiles, false, "*.wav");
        }

        /** Press, move to the offset, release there. */
        void gesture (juce::Point<float> offset)
        {
            // The press is carried as the down position of each event. A zero offset sends just
            // the release, which makes it a plain click; any other offset sends a drag halfway and
            // one at the full distance first.
            const juce::Point<float> down { 40.0f, 40.0f };

            if (offset != juce::Point<float>())
            {
                tile.mouseDrag (mouseEvent (tile, down + offset * 0.5f, leftButton, down));
                tile.mouseDrag (mouseEvent (tile, down + offset, leftButton, down));
            }

            tile.mouseUp (mouseEvent (tile, down + offset, {}, down));
        }

        void emptyAllSlots()
        {
            for (int slot = 0; slot < TavelikAudioProcessor::numSlots; ++slot)
                processor->publishSampleData (slot, nullptr, {});
        }

        // Members are destroyed in reverse order, so the tile and the processor go first and the
        // desktop stays replaced until both are gone.
        RecordedActions desktop;
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        DragOutButton tile { *processor };
    };
}

TEST_F (DragOutFixture, aMoveOfFivePixelsIsAClickThatSavesAndReveals)
{
    // The square root of 9 + 16 is exactly 5, the longest move that still counts as a click.
    gesture ({ 3.0f, 4.0f }); // 5 px

    const auto files = bounces();
    ASSERT_EQ (files.size(), 1);
    EXPECT_GT (files[0].getSize(), 1000);
    EXPECT_EQ (tile.getMessage(), "saved: " + files[0].getFileName());
    ASSERT_EQ (desktop.revealed.size(), 1u);
    EXPECT_EQ (desktop.revealed[0], files[0]);
    EXPECT_TRUE (desktop.drags.empty());
}

TEST_F (DragOutFixture, aLongerMoveBouncesOnceAndDragsTheFileOut)
{
    // The halfway drag is only 2.8 px from the press, so it is the second one that starts the
    // bounce.
    gesture ({ 4.0f, 4.0f }); // 5.7 px, counted as 6

    const auto files = bounces();
    ASSERT_EQ (files.size(), 1); // the release rendered nothing more
    EXPECT_EQ (tile.getMessage(), files[0].getFileName());
    ASSERT_EQ (desktop.drags.size(), 1u);
    EXPECT_EQ (desktop.drags[0].files, juce::StringArray (files[0].getFullPathName()));
    EXPECT_EQ (desktop.drags[0].source, &tile);
    EXPECT_TRUE (desktop.revealed.empty());

    // The next gesture starts afresh.
    gesture ({});
    EXPECT_EQ (bounces().size(), 2);
    EXPECT_EQ (desktop.revealed.size(), 1u);
}

TEST_F (DragOutFixture, withNothingToPlayBothWaysAskForASample)
{
    emptyAllSlots();
    // The tile must show its own hint here, not this leftover status.
    processor->itemStatusText = "could not write an older file.wav"; // from an earlier failure

    for (const auto offset : { juce::Point<float>(), juce::Point<float> (0.0f, 10.0f) })
    {
        // Cleared so that the second round cannot pass on the message of the first.
        tile.setMessage ({});
        gesture (offset);
        EXPECT_EQ (tile.getMessage(), "load a one-shot into a slot");
    }

    EXPECT_TRUE (bounces().isEmpty());
    EXPECT_TRUE (desktop.revealed.empty());
    EXPECT_TRUE (desktop.drags.empty());
}

TEST_F (DragOutFixture, aBounceThatCannotBeWrittenSaysSoAndOffersNoFile)
{
    // A plain file where the folder belongs. (Read-only bits would not stop a root user.)
    const auto bouncesPath = userDataRoot().getChildFile ("Bounces");
    bouncesPath.deleteRecursively();
    ASSERT_TRUE (bouncesPath.replaceWithText ("in the way"));

    for (const auto offset : { juce::Point<float>(), juce::Point<float> (10.0f, 0.0f) })
    {
        gesture (offset);
        EXPECT_TRUE (tile.getMessage().startsWith ("could not write ")) << tile.getMessage();
        EXPECT_TRUE (tile.getMessage().endsWith (".wav")) << tile.getMessage();
    }

    EXPECT_TRUE (desktop.revealed.empty());
    EXPECT_TRUE (desktop.drags.empty());
    // The failed attempts must not have replaced or altered what stood in the way.
    EXPECT_EQ (bouncesPath.loadFileAsString(), "in the way");
}

TEST_F (DragOutFixture, paintsTheHintOrTheStatus)
{
    ui::Look look;
    tile.setLookAndFeel (&look);

    // The tile is lit in the accent; its lower half carries the hint or the last status.
    const auto lowerHalfInk = [this] {
        const auto image = tile.createComponentSnapshot (tile.getLocalBounds());
        int dark = 0;

        // Rows 66 to 109 and columns 9 to 190 keep clear of the edges of the 200 x 118 tile. Dark
        // pixels are counted as text because the surface around them is bright.
        for (int y = 66; y < 110; ++y)
            for (int x = 9; x < 191; ++x)
                dark += image.getPixelAt (x, y).getBrightness() < 0.35f ? 1 : 0;

        return dark;
    };

    const int hint = lowerHalfInk();
    tile.setMessage ("saved: Snare - INIT - 126.0 BPM - 8 bar.wav");
    const int status = lowerHalfInk();
    tile.setMessage ("load a one-shot into a slot");
    const int shortStatus = lowerHalfInk();

    EXPECT_GT (hint, 50);
    EXPECT_GT (status, 50);
    EXPECT_LT (shortStatus, hint); // one short line against two
    // The look is a local that is destroyed before the tile, so it must be detached first.
    tile.setLookAndFeel (nullptr);
}
