/*
 * Checks the setup page's controls against the parameters they are tied to, and also its help
 * text, its layout and its behaviour at sizes too small to hold it. A fixture builds the page on a
 * real processor at the default window size; the tests then read captions, items, the paramId
 * property and bounds from the page's members. One test runs the other way: it changes parameters
 * in the processor and expects the controls to follow.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Look.h"
#include "editor/pages/SetupPage.h"
#include "processor/ChoiceLists.h"
#include "support/TestSupport.h"

using namespace editor_testing;

namespace
{
    struct SetupPageFixture
    {
        explicit SetupPageFixture (int width = 1248, int height = 716)
        {
            page.setSize (width, height);
        }

        // A control without the property gives an empty string, so a missing link fails the
        // comparison instead of the lookup.
        static juce::String paramIdOf (const juce::Component& control) { return control.getProperties()["paramId"].toString(); }

        ui::Look look;
        // Built before the page, which takes a reference to it, and destroyed after it.
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        SetupPage page { *processor };
    };
}

TEST (SetupPage, everyControlHasItsCaptionParameterAndItems)
{
    SetupPageFixture f;
    auto& page = f.page;
    // Both lists follow the order of page.rows. Caption and id differ in places: row 4 is shown as
    // Echo but drives tk_on_delay, tk_lo_delay and tk_hi_delay.
    const char* names[] = { "Pitch", "HP Filter", "LP Filter", "Reverb", "Echo", "Gate", "Width", "Chop" };
    const char* ids[] = { "pitch", "hp", "lp", "reverb", "delay", "gate", "width", "glitch" };

    for (int i = 0; i < SetupPage::numTargets; ++i)
    {
        SCOPED_TRACE (names[i]);
        const auto& row = page.rows[(size_t) i];
        EXPECT_EQ (row.toggle.getButtonText(), names[i]);
        EXPECT_EQ (f.paramIdOf (row.toggle), juce::String ("tk_on_") + ids[i]);
        EXPECT_EQ (f.paramIdOf (row.from), juce::String ("tk_lo_") + ids[i]);
        EXPECT_EQ (f.paramIdOf (row.to), juce::String ("tk_hi_") + ids[i]);
        EXPECT_TRUE (row.from.getProperties().contains ("bar"));
        EXPECT_EQ (row.to.findColour (juce::Slider::trackColourId), juce::Colour (0x8c3fd1ff));
        EXPECT_NE (row.toggleAttachment, nullptr);
        EXPECT_NE (row.toAttachment, nullptr);
    }

    const struct
    {
        const ui::LabeledCombo& combo;
        const char* caption;
        const char* paramId;
        juce::StringArray items;
    } boxes[] = {
        { page.triggerBox, "Trigger (where the build runs)", "trigMode", { "Synced (song position)", "MIDI Trigger", "Audio Trigger (sidechain)" } },
        { page.lineSourceBox, "Dry/Wet Line Source", "macroMode", { "Drawn Line", "Host Automation" } },
        { page.gridOffsetBox, "Grid Offset / Start (-8 .. +8 bars)", "offset", offsetNames() },
    };

    for (const auto& b : boxes)
    {
        SCOPED_TRACE (b.caption);
        EXPECT_EQ (b.combo.label.getText(), b.caption);
        EXPECT_EQ (f.paramIdOf (b.combo.box), b.paramId);
        ASSERT_EQ (b.combo.box.getNumItems(), b.items.size());

        for (int i = 0; i < b.items.size(); ++i)
        {
            EXPECT_EQ (b.combo.box.getItemText (i), b.items[i]);
            // Ids start at 1 because a juce::ComboBox keeps 0 for no selection.
            EXPECT_EQ (b.combo.box.getItemId (i), i + 1);
        }
    }

    EXPECT_EQ (page.gridOffsetBox.box.getText(), "On grid");

    const std::tuple<const ui::LabeledKnob&, const char*, const char*> knobs[] = {
        { page.knobs[0], "Host Build", "build" },
        { page.knobs[1], "Tempo (no host)", "tempo" },
        { page.thresholdKnob, "Audio Threshold", "trigThresh" }
    };

    for (const auto& [knob, caption, paramId] : knobs)
    {
        EXPECT_EQ (knob.label.getText(), caption);
        EXPECT_EQ (f.paramIdOf (knob.knob), paramId);
    }

    const auto tooltip = juce::StringArray::fromLines (page.triggerBox.box.getTooltip());
    ASSERT_EQ (tooltip.size(), 3);
    EXPECT_TRUE (tooltip[0].startsWith ("Synced: the lanes, hits and sidechain"));
    EXPECT_TRUE (tooltip[1].startsWith ("MIDI Trigger: each MIDI note restarts the build"));
    EXPECT_TRUE (tooltip[2].endsWith ("each hit above the threshold restarts it."));
}

TEST (SetupPage, helpTextHasSixParagraphsAndNamesNoHost)
{
    SetupPageFixture f;
    const auto text = f.page.helpLabel.getText();
    juce::StringArray paragraphs;
    // addTokens splits at single characters, so a double line break first becomes one control
    // character; lone line breaks stay inside their paragraph.
    paragraphs.addTokens (text.replace ("\n\n", "\x01"), "\x01", "");

    ASSERT_EQ (paragraphs.size(), 6);
    EXPECT_TRUE (paragraphs[0].startsWith ("The BOMBER knob pushes the ticked targets"));
    EXPECT_EQ (paragraphs[2], "All values: drag up / down (shift = fine, double-click = reset).");
    EXPECT_TRUE (paragraphs[4].contains ("restarts at every hit on the sidechain input. With the song stopped, a MIDI note"));
    EXPECT_FALSE (text.contains ("(in "));
    EXPECT_TRUE (paragraphs[5].startsWith ("Level safety:"));
    // A third line break would leave a paragraph starting with a break, which the count above
    // can't notice.
    EXPECT_FALSE (text.contains ("\n\n\n"));
    EXPECT_EQ (f.page.helpLabel.findColour (juce::Label::textColourId), ui::currentTheme().dimText);
}

TEST (SetupPage, gateAndChopAreHiddenButFollowAutomation)
{
    SetupPageFixture f;
    auto& page = f.page;

    for (int i = 0; i < SetupPage::numTargets; ++i)
    {
        const auto& row = page.rows[(size_t) i];
        // Rows 5 and 7, Gate and Chop, keep their controls and attachments although nothing of
        // them is shown.
        const bool shown = i != 5 && i != 7;
        EXPECT_EQ (row.toggle.isVisible(), shown) << i;
        EXPECT_EQ (row.from.isVisible(), shown) << i;
        EXPECT_EQ (row.to.isVisible(), shown) << i;
        EXPECT_EQ (row.to.getBounds().isEmpty(), ! shown) << i;
    }

    auto* gateTo = f.processor->apvts.getParameter ("tk_hi_gate");
    auto* chopOn = f.processor->apvts.getParameter ("tk_on_glitch");
    // Sets the normalised value, as a host's automation does. The controls are checked straight
    // after it, so the attachments have to update them within the call.
    gateTo->setValueNotifyingHost (0.25f);
    chopOn->setValueNotifyingHost (1.0f);

    EXPECT_NEAR (page.rows[5].to.getValue(), 0.25, 1.0e-6);
    EXPECT_TRUE (page.rows[7].toggle.getToggleState());
}

TEST (SetupPage, layoutAtTheDefaultWindowSize)
{
    SetupPageFixture f;
    auto& page = f.page;
    using R = juce::Rectangle<int>;

    // Six rows 40 px apart from y 70; the two hidden rows leave their room free at the bottom.
    const int shownRows[] = { 0, 1, 2, 3, 4, 6 };

    for (int k = 0; k < 6; ++k)
    {
        const auto& row = page.rows[(size_t) shownRows[k]];
        // A control of 26 px sits in the middle of its 40 px row, hence the 7. Width, index 6,
        // takes the sixth place at 70 + 200 + 7 = 277.
        EXPECT_EQ (row.toggle.getY(), 70 + 40 * k + 7) << k;
        EXPECT_EQ (row.from.getY(), row.toggle.getY());
    }

    EXPECT_EQ (page.rows[0].toggle.getBounds(), R (20, 77, 140, 26));
    EXPECT_EQ (page.rows[0].from.getBounds(), R (168, 77, 288, 26));
    EXPECT_EQ (page.rows[0].to.getBounds(), R (472, 77, 288, 26));

    // The right column is 436 px wide from x 792, so three knobs get 145 px each and start at 792,
    // 937 and 1082.
    EXPECT_EQ (page.knobs[0].label.getBounds(), R (792, 20, 145, 17));
    EXPECT_EQ (page.knobs[0].knob.getBounds(), R (792, 37, 145, 103));
    EXPECT_EQ (page.knobs[1].knob.getX(), 937);
    EXPECT_EQ (page.thresholdKnob.knob.getX(), 1082);
    // The boxes are set in by 4 px at both sides: 436 - 8 = 428.
    EXPECT_EQ (page.triggerBox.label.getBounds(), R (796, 148, 428, 18));
    EXPECT_EQ (page.triggerBox.box.getBounds(), R (796, 166, 260, 26));
    EXPECT_EQ (page.lineSourceBox.box.getBounds(), R (796, 218, 210, 26));
    EXPECT_EQ (page.gridOffsetBox.box.getBounds(), R (1014, 218, 210, 26));
    EXPECT_EQ (page.helpLabel.getBounds(), R (792, 258, 436, 438));
}

TEST (SetupPage, smallSizesGiveZeroSizedControls)
{
    // The left column takes 60 % of the page; the right one what the 24 px gap leaves of the rest.
    SetupPageFixture narrow (80, 716);
    EXPECT_EQ (SetupPage::columns (80, 716).right, 0);
    EXPECT_EQ (narrow.page.triggerBox.box.getWidth(), 0);

    SetupPageFixture eightPixels (180, 716);
    // 180 - 2 * 20 - 108 - 24 leaves 8 px, exactly what the 4 px insets at both sides use up.
    ASSERT_EQ (SetupPage::columns (180, 716).right, 8);
    EXPECT_EQ (eightPixels.page.triggerBox.box.getWidth(), 0);
    EXPECT_EQ (eightPixels.page.triggerBox.label.getWidth(), 0);

    // The margins of 20 px at top and bottom use up the 40 px.
    SetupPageFixture low (1248, 40);

    for (auto* child : low.page.getChildren())
        EXPECT_EQ (child->getHeight(), 0);

    // Here margins, gap and fixed heights exceed the page, and no subtraction may end in a
    // negative size.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (3, 60), juce::Point<int> (45, 80) })
    {
        low.page.setSize (size.x, size.y);

        for (auto* child : low.page.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }
}
