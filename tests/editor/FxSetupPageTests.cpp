/*
 * Checks the FX setup page from the outside: which control drives which parameter, how values turn
 * into text and back, where things land at several sizes, how the level meters are painted and
 * what a theme choice changes. The tests build an FxPageFixture, which owns a processor and a page
 * on top of it, so parameter values do not carry over from one test to the next. The theme lives
 * outside the fixture, which is why it is set on the way in and again on the way out. Control is
 * followed in both directions: automate() moves a parameter and looks at the page, while drags and
 * box selections act on the page and look at the processor. Changes are delivered synchronously,
 * so the outcome is read right after the call.
 */
#include "editor/EditorTestSupport.h"

#include "edition/Edition.h"
#include "editor/Look.h"
#include "editor/pages/FxSetupPage.h"
#include "editor/pages/SetupPage.h"
#include "support/TestSupport.h"

#include <functional>
#include <vector>

using namespace editor_testing;

namespace
{
    /** A page on a fresh processor, at the size the default window gives it; the theme is
        Ember while it lives and afterwards. */
    struct FxPageFixture
    {
        // The order matters: the page fixes some of its fill colours when it is constructed, so
        // the theme has to be in place before make_unique runs. Setting the size last lays out a
        // finished page.
        explicit FxPageFixture (int width = 1248, int height = 716)
        {
            ui::setTheme (0);
            look.applyThemeColours();
            page = std::make_unique<FxSetupPage> (*processor);
            page->setSize (width, height);
        }

        // The page goes first, while the processor it was built on and the theme it was using are
        // still there. Setting the theme back keeps a test that picks another colour from changing
        // what the next one sees.
        ~FxPageFixture()
        {
            page.reset();
            ui::setTheme (0);
        }

        // Reads the parameter ID that the page stores as a property on the control. A control
        // without that property gives an empty string, so a missing ID shows up as a failed
        // comparison.
        juce::String paramIdOf (const juce::Component& control) const { return control.getProperties()["paramId"].toString(); }

        // Members are destroyed in reverse order, so the processor must stay declared before the
        // page that is built from it.
        ui::Look look;
        std::unique_ptr<TavelikAudioProcessor> processor = testing_support::makeProcessor();
        std::unique_ptr<FxSetupPage> page;
    };

    /** Moves a parameter as a host's automation does; on the message thread the attachments
        follow at once. */
    bool automate (TavelikAudioProcessor& processor, const juce::String& id, float normalised, const std::function<bool()>& shown)
    {
        // An unknown ID gives null here, and the false returned for it fails the caller's
        // EXPECT_TRUE instead of crashing the test run.
        auto* parameter = processor.apvts.getParameter (id);

        if (parameter == nullptr)
            return false;

        // The value is a position from 0 to 1, not the parameter's own unit: 1.0 on "input" puts
        // its knob at 2.0, and 1.0 on "startBar" puts its knob at 999. The predicate runs straight
        // afterwards, so it sees the page as the synchronous notification left it.
        parameter->setValueNotifyingHost (normalised);
        return shown();
    }

    juce::Colour pixel (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y);
    }

    /** Within 3 of each channel: the rasteriser leaves the last pixel of a shape that ends on
        the image's edge a shade short of full cover. */
    bool closeTo (juce::Colour a, juce::Colour b)
    {
        // Alpha is compared like the colour channels, so a half-covered edge pixel does not count
        // as a match. A channel value of 76 accepts 73 to 79.
        const auto near = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= 3; };
        return near (a.getAlpha(), b.getAlpha()) && near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen())
               && near (a.getBlue(), b.getBlue());
    }
}

TEST (FxSetupPage, everyControlHasItsCaptionAndParameter)
{
    FxPageFixture f;
    auto& page = *f.page;
    using P = FxSetupPage;

    // Controls are held as plain components so that knobs, boxes and toggles fit one table. The
    // caption comes from the separate label for knobs and boxes, but from the button's own text
    // for toggles.
    const struct
    {
        const juce::Component* control;
        juce::String caption;
        const char* paramId;
    } knobs[] = {
        { &page.knobs[P::reverbAmount].knob, page.knobs[P::reverbAmount].label.getText(), "reverb" },
        { &page.knobs[P::decay].knob, page.knobs[P::decay].label.getText(), "revSize" },
        { &page.knobs[P::reverbTone].knob, page.knobs[P::reverbTone].label.getText(), "revTone" },
        { &page.knobs[P::preDelay].knob, page.knobs[P::preDelay].label.getText(), "revPre" },
        { &page.knobs[P::echoAmount].knob, page.knobs[P::echoAmount].label.getText(), "delay" },
        { &page.knobs[P::feedback].knob, page.knobs[P::feedback].label.getText(), "echoFb" },
        { &page.knobs[P::echoTone].knob, page.knobs[P::echoTone].label.getText(), "echoTone" },
        { &page.knobs[P::lowCut].knob, page.knobs[P::lowCut].label.getText(), "echoHp" },
        { &page.knobs[P::highCut].knob, page.knobs[P::highCut].label.getText(), "echoLp" },
        { &page.knobs[P::lowMid].knob, page.knobs[P::lowMid].label.getText(), "bandLow" },
        { &page.knobs[P::midHigh].knob, page.knobs[P::midHigh].label.getText(), "bandHigh" },
        { &page.knobs[P::width].knob, page.knobs[P::width].label.getText(), "width" },
        { &page.knobs[P::threshold].knob, page.knobs[P::threshold].label.getText(), "compThresh" },
        { &page.knobs[P::ratio].knob, page.knobs[P::ratio].label.getText(), "compRatio" },
        { &page.knobs[P::ceiling].knob, page.knobs[P::ceiling].label.getText(), "ceiling" },
        { &page.knobs[P::input].knob, page.knobs[P::input].label.getText(), "input" },
        { &page.knobs[P::startBar].knob, page.knobs[P::startBar].label.getText(), "startBar" },
        { &page.bendRange.knob, page.bendRange.label.getText(), "pitch" },
        { &page.boxes[P::reverbType].box, page.boxes[P::reverbType].label.getText(), "revType" },
        { &page.boxes[P::echoType].box, page.boxes[P::echoType].label.getText(), "echoType" },
        { &page.boxes[P::echoTime].box, page.boxes[P::echoTime].label.getText(), "echoTime" },
        { &page.boxes[P::tapeStop].box, page.boxes[P::tapeStop].label.getText(), "tapeStop" },
        { &page.boxes[P::colour].box, page.boxes[P::colour].label.getText(), "" },
        { &page.boxes[P::buildRuns].box, page.boxes[P::buildRuns].label.getText(), "fxMode" },
        { &page.boxes[P::widthType].box, page.boxes[P::widthType].label.getText(), "widthType" },
        { &page.compressorToggle, page.compressorToggle.getButtonText(), "compOn" },
        { &page.limiterToggle, page.limiterToggle.getButtonText(), "limOn" },
        { &page.buildOnToggle, page.buildOnToggle.getButtonText(), "buildOn" },
    };

    // Expected captions, paired with the table above by index. The static_assert compares the
    // lengths but not the order, so a new row has to go to the same position in both arrays.
    const char* captions[] = { "Amount", "Decay", "Tone", "Pre-Delay", "Amount", "Feedback", "Tone",
                               "Low Cut", "High Cut", "Low / Mid", "Mid / High", "Width", "Threshold", "Ratio",
                               "Ceiling", "Input", "Start Bar", "Bend Range", "Reverb", "Echo", "Time (synced)",
                               "Tape Stop (before drop)", "Colour", "Build runs", "Width Type", "Compressor", "Limiter",
                               "Build On" };
    static_assert (std::size (captions) == std::size (knobs));

    for (size_t i = 0; i < std::size (knobs); ++i)
    {
        SCOPED_TRACE (captions[i]);
        EXPECT_EQ (knobs[i].caption, captions[i]);
        EXPECT_EQ (f.paramIdOf (*knobs[i].control), knobs[i].paramId);
        EXPECT_EQ (knobs[i].control->getParentComponent(), &page);
    }

    // Band toggles are checked apart from the table because one index ties together caption,
    // parameter and colour: k = 1 must be "MID", the prefix followed by 1 (such as "revBand1") and
    // ui::bandColour (1).
    const std::pair<std::array<juce::ToggleButton, 3>*, const char*> bands[] = {
        { &page.reverbBands, "revBand" },
        { &page.echoBands, "echoBand" },
        { &page.widthBands, "widthBand" }
    };

    for (const auto& [toggles, prefix] : bands)
        for (int k = 0; k < 3; ++k)
        {
            auto& toggle = (*toggles)[(size_t) k];
            EXPECT_EQ (toggle.getButtonText(), juce::StringArray ({ "LOW", "MID", "HIGH" })[k]);
            EXPECT_EQ (f.paramIdOf (toggle), prefix + juce::String (k));
            EXPECT_EQ (toggle.findColour (juce::ToggleButton::tickColourId), ui::bandColour (k));
        }
}

TEST (FxSetupPage, boxesHoldTheirItemsAndControlsTheirTooltips)
{
    FxPageFixture f;
    auto& page = *f.page;
    using P = FxSetupPage;

    // Pairs of box index and expected number of items. A choice added to a parameter or to the
    // theme list needs its count raised here.
    const std::pair<int, int> counts[] = { { P::reverbType, 7 }, { P::echoType, 5 }, { P::echoTime, 8 }, { P::tapeStop, 5 }, { P::widthType, 4 }, { P::buildRuns, 3 }, { P::colour, 6 } };

    for (const auto& [box, count] : counts)
    {
        SCOPED_TRACE (page.boxes[(size_t) box].label.getText());
        EXPECT_EQ (page.boxes[(size_t) box].box.getNumItems(), count);
        // juce::ComboBox keeps ID 0 for "nothing selected", so the first item has to carry ID 1.
        EXPECT_EQ (page.boxes[(size_t) box].box.getItemId (0), 1);
    }

    // getItemText takes a zero-based index, not an item ID: index 2 is the third entry.
    EXPECT_EQ (page.boxes[P::echoTime].box.getItemText (2), "1/8 dotted");
    EXPECT_EQ (page.boxes[P::colour].box.getItemText (4), "Gold");
    EXPECT_EQ (page.boxes[P::buildRuns].box.getItemText (2), "When Build On is switched on");

    const juce::String buildPage = "The same knob as on the BUILD page: the lane line rides it";
    // SettableTooltipClient is the base that sliders, combo boxes and buttons share, which lets
    // one list cover them. The texts are compared word for word, so rewording a tooltip means
    // changing it here too.
    const std::pair<juce::SettableTooltipClient*, juce::String> tooltips[] = {
        { &page.knobs[P::reverbAmount].knob, buildPage },
        { &page.knobs[P::echoAmount].knob, buildPage },
        { &page.knobs[P::width].knob, buildPage },
        { &page.knobs[P::lowCut].knob, "Low cut on the echo: keeps the repeats out of the low end (no phasing on the hits)" },
        { &page.knobs[P::highCut].knob, "High cut on the echo: darker repeats that sit behind the dry hits" },
        { &page.bendRange.knob, "How far the Pitch line bends at its top / bottom (the Pitch knob takes a part of it)" },
        { &page.boxes[P::widthType].box, "Stereo = mid / side, Haas = one side arrives late, Chorus = moving doubles, "
                                         "Dimension = a wide moving copy" },
        { &page.buildOnToggle, "Automate this in your DAW: the build starts on the beat it is switched on and runs once" },
        { &page.knobs[P::decay].knob, "" },
        { &page.compressorToggle, "" },
    };

    for (const auto& [control, text] : tooltips)
        EXPECT_EQ (control->getTooltip(), text);
}

TEST (FxSetupPage, hiddenControlsFollowTheirParametersAndTakeNoClicks)
{
    // GTEST_SKIP returns from the test, so nothing is built for the effect edition, where the
    // expectations below would not hold.
    if (edition::isEffect)
        GTEST_SKIP() << "the effect shows them: EffectEditorTests";

    FxPageFixture f;
    auto& page = *f.page;
    using P = FxSetupPage;

    const juce::Component* hidden[] = { &page.knobs[P::input].knob, &page.knobs[P::input].label, &page.knobs[P::startBar].knob,
                                        &page.knobs[P::startBar].label, &page.boxes[P::buildRuns].box, &page.boxes[P::buildRuns].label,
                                        &page.buildOnToggle };

    for (const auto* control : hidden)
    {
        // isVisible reads the control's own flag and ignores its parents, so this does not pass
        // merely because the page has not been shown yet.
        EXPECT_FALSE (control->isVisible());
        EXPECT_TRUE (control->getBounds().isEmpty()); // never laid out
    }

    // No point of the page reaches them; only a visible page finds its children.
    page.setVisible (true);

    // A 7 px grid cannot step over a control that is at least 7 px wide and high, and it saves
    // visiting every pixel of the page.
    for (int y = 0; y < page.getHeight(); y += 7)
        for (int x = 0; x < page.getWidth(); x += 7)
            for (const auto* control : hidden)
            {
                // getComponentAt returns the deepest component at the point, which may be a child
                // inside a slider or box. That is why ancestors are checked as well as the control
                // itself. ASSERT stops at the first hit instead of reporting thousands of points.
                auto* under = page.getComponentAt (x, y);
                ASSERT_TRUE (under == nullptr || (under != control && ! control->isParentOf (under)));
            }

    // Being hidden must not detach the controls: full scale still reaches the gain knob as 2.0,
    // the three-way box as its last index 2, and the toggle as on.
    EXPECT_TRUE (automate (*f.processor, "input", 1.0f, [&] { return page.knobs[P::input].knob.getValue() == 2.0; }));
    EXPECT_TRUE (automate (*f.processor, "fxMode", 1.0f, [&] { return page.boxes[P::buildRuns].box.getSelectedItemIndex() == 2; }));
    EXPECT_TRUE (automate (*f.processor, "buildOn", 1.0f, [&] { return page.buildOnToggle.getToggleState(); }));
}

TEST (FxSetupPage, knobsAndBarsShowTheirValueTexts)
{
    FxPageFixture f;
    // Built on the same processor so that the sliders of both pages can go through one table.
    SetupPage setup (*f.processor);
    auto& fx = *f.page;
    using P = FxSetupPage;
    // The two bytes are the UTF-8 form of the plus-minus sign. They go through fromUTF8 because
    // juce::String expects plain ASCII from a bare char literal.
    const auto plusMinus = juce::String::fromUTF8 ("\xc2\xb1");

    // Each row checks two independent conversions: value to shown, and typed to read. The kHz form
    // starts at a raw value of 1000, so 999.6 still prints as "1000 Hz". Percentages ending in a
    // half go to the even number: 12.5 gives "12%" and 37.5 gives "38%". Gain knobs hold a linear
    // factor shown in dB: 2.0 is 20 * log10 (2), about 6.0 dB, and 0.0 shows the -60 dB floor,
    // which reads back as 0.0. Units may be left out when typing: "12" on a percent knob reads as
    // 0.12.
    const struct
    {
        juce::Slider* slider;
        double value;
        juce::String shown;
        juce::String typed; // read back through the same slider
        double read;
    } cases[] = {
        { &fx.knobs[P::lowCut].knob, 999.6, "1000 Hz", "1000 Hz", 1000.0 },
        { &fx.knobs[P::lowCut].knob, 1000.0, "1.0 kHz", "1.5 kHz", 1500.0 },
        { &fx.knobs[P::lowCut].knob, 220.0, "220 Hz", "220", 220.0 },
        { &fx.knobs[P::highCut].knob, 2500.0, "2.5 kHz", "2.5 kHz", 2500.0 },
        { &fx.knobs[P::input].knob, 0.0, "-60.0 dB", "-60.0 dB", 0.0 },
        { &fx.knobs[P::input].knob, 1.0, "0.0 dB", "0.0 dB", 1.0 },
        { &fx.knobs[P::input].knob, 2.0, "6.0 dB", "-6 dB", 0.501187 },
        { &fx.bendRange.knob, 12.0, plusMinus + "12 st", plusMinus + "24 st", 24.0 },
        { &fx.knobs[P::feedback].knob, 0.125, "12%", "38%", 0.38 },
        { &fx.knobs[P::feedback].knob, 0.375, "38%", "12", 0.12 },
        { &fx.knobs[P::ratio].knob, 3.0, "3.0:1", "4.5:1", 4.5 },
        { &fx.knobs[P::preDelay].knob, 40.0, "40 ms", "40 ms", 40.0 },
        { &fx.knobs[P::lowMid].knob, 150.0, "150 Hz", "150 Hz", 150.0 },
        { &fx.knobs[P::threshold].knob, -18.0, "-18.0 dB", "-12.5 dB", -12.5 },
        { &fx.knobs[P::decay].knob, 0.5, "50%", "50%", 0.5 },
        { &fx.knobs[P::startBar].knob, 17.0, "17", "17", 17.0 },
        { &setup.rows[0].from, 1.0, "24.0 st", "12 st", 0.5 },
        { &setup.rows[0].to, 0.5, "12.0 st", "12.0 st", 0.5 },
        { &setup.rows[1].from, 0.5, "50%", "50%", 0.5 },
        { &setup.knobs[1].knob, 126.0, "126.00 BPM", "128 BPM", 128.0 },
        { &setup.knobs[0].knob, 0.25, "25%", "25%", 0.25 },
        { &setup.thresholdKnob.knob, -24.0, "-24.0 dB", "-24.0 dB", -24.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown + " / " + c.typed);
        // The conversions are called directly, so the sliders are never moved and the order of the
        // rows does not matter.
        EXPECT_EQ (c.slider->getTextFromValue (c.value), c.shown);
        // The tolerance covers rounded expectations such as 0.501187 for -6 dB, which is 10^(-6 /
        // 20).
        EXPECT_NEAR (c.slider->getValueFromText (c.typed), c.read, 1.0e-5);
    }
}

TEST (FxSetupPage, layoutAtTheDefaultWindowSize)
{
    FxPageFixture f;
    auto& page = *f.page;
    using P = FxSetupPage;
    using R = juce::Rectangle<int>;

    // Three columns and two rows with gaps of 10 px. (1248 - 20) / 3 rounds down to 409, and the
    // last column takes the spare pixel: 1248 - 838 = 410. The rows are (716 - 10) / 2 = 353 high.
    const R panels[] = { { 0, 0, 409, 353 }, { 419, 0, 409, 353 }, { 838, 0, 410, 353 }, { 0, 363, 409, 353 }, { 419, 363, 409, 353 }, { 838, 363, 410, 353 } };

    for (size_t i = 0; i < std::size (panels); ++i)
        EXPECT_EQ (page.panels[i], panels[i]) << "panel " << i;

    // The toggles touch one another: 96 px each from 108 to 396, inside a content area that runs
    // from 12 to 397.
    EXPECT_EQ (page.reverbBands[0].getBounds(), R (108, 319, 96, 26));
    EXPECT_EQ (page.reverbBands[1].getBounds(), R (204, 319, 96, 26));
    EXPECT_EQ (page.reverbBands[2].getBounds(), R (300, 319, 96, 26));
    EXPECT_EQ (page.meterArea, R (431, 686, 385, 22));
    // The meter row is 385 px wide, which does not halve evenly. The left half gets 192 and the
    // right half 193, so together they fill the row without a gap. The compressor and limiter
    // toggles below split the same way.
    EXPECT_EQ (page.compMeterArea, R (431, 686, 192, 22));
    EXPECT_EQ (page.limitMeterArea, R (623, 686, 193, 22));

    EXPECT_EQ (page.boxes[P::reverbType].label.getBounds(), R (12, 30, 385, 16));
    EXPECT_EQ (page.boxes[P::reverbType].box.getBounds(), R (12, 46, 200, 26));
    // Two boxes side by side: the first ends at 433 + 188 = 621 and the second starts at 625,
    // which leaves 4 px between them.
    EXPECT_EQ (page.boxes[P::echoType].box.getBounds(), R (433, 46, 188, 26));
    EXPECT_EQ (page.boxes[P::echoTime].box.getBounds(), R (625, 46, 189, 26));
    EXPECT_EQ (page.boxes[P::tapeStop].box.getBounds(), R (12, 409, 186, 26));
    EXPECT_EQ (page.boxes[P::colour].label.getBounds(), R (852, 393, 189, 16));
    EXPECT_EQ (page.boxes[P::colour].box.getBounds(), R (852, 409, 189, 26));
    EXPECT_EQ (page.compressorToggle.getBounds(), R (431, 393, 192, 24));
    EXPECT_EQ (page.limiterToggle.getBounds(), R (623, 393, 193, 24));

    // Knob rows: cells of up to 110 px, centred; a block of 118 px centred in its height.
    EXPECT_EQ (page.knobs[P::reverbAmount].label.getBounds(), R (14, 139, 92, 17));
    // The knob starts where its 17 px caption ends, 139 + 17 = 156, and 17 + 101 makes the 118 px
    // block. Four cells share 385 px, so each is 96 wide; 2 px off either side leaves 92. The
    // fourth knob is three cells further on: 14 + 3 * 96 = 302.
    EXPECT_EQ (page.knobs[P::reverbAmount].knob.getBounds(), R (14, 156, 92, 101));
    EXPECT_EQ (page.knobs[P::preDelay].knob.getBounds(), R (302, 156, 92, 101));
    // Five cells of 77 px fill the 385 px exactly, so the row runs from 431 + 2 to 816 - 2.
    EXPECT_EQ (page.knobs[P::echoAmount].knob.getX(), 433);
    EXPECT_EQ (page.knobs[P::highCut].knob.getRight(), 814);
    EXPECT_EQ (page.bendRange.knob.getBounds(), R (247, 508, 106, 101));
    // Here the 110 px limit applies, since 385 / 3 would be 128. Three cells take 330 px, half of
    // the remaining 55 rounds down to 27, and 431 + 27 + 2 gives 460.
    EXPECT_EQ (page.knobs[P::threshold].knob.getBounds(), R (460, 509, 106, 101));
}

TEST (FxSetupPage, narrowPageGivesTheBandTogglesNoWidth)
{
    FxPageFixture f (300, 716);
    auto& page = *f.page;

    // (300 - 20) / 3 rounds down to 93, and the columns then follow at steps of 93 + 10.
    EXPECT_EQ (page.panels[0].getWidth(), 93);
    EXPECT_EQ (page.panels[1].getWidth(), 93);
    EXPECT_EQ (page.panels[1].getX(), 103);
    EXPECT_EQ (page.panels[2].getX(), 206);

    for (auto* toggles : { &page.reverbBands, &page.echoBands, &page.widthBands })
        for (auto& toggle : *toggles)
            EXPECT_EQ (toggle.getWidth(), 0);

    // Nothing is ever sized below zero, however small the page.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (5, 3), juce::Point<int> (30, 40) })
    {
        // Setting the size lays the page out at once, so the children can be measured straight
        // away. The sizes are smaller than the gaps and margins, where a plain subtraction would
        // go negative.
        page.setSize (size.x, size.y);

        for (auto* child : page.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }
}

TEST (FxSetupPage, levelMeterColoursFillAndText)
{
    FxPageFixture f;
    const auto accent = ui::currentTheme().accent;
    const juce::Colour green (0xff4cd964), red (0xffff4d4d);

    // A 192 px area: the bar is the right 64 px, from x 128; full scale is 12 dB.
    const auto meter = [] (const char* label, float db, float redFrom) {
        // The meter is drawn alone on an image of its own size, so image coordinates are also
        // meter coordinates.
        return paintImage (192, 22, [&] (juce::Graphics& g) { drawLevelMeter (g, { 0, 0, 192, 22 }, label, db, redFrom); });
    };

    const struct
    {
        // Pairs on either side of each switch: green below 1 dB, the accent from 1 dB, red from
        // redFrom. A value exactly on a limit already takes the next colour, and redFrom differs
        // between rows to show that it is the caller's choice.
        float db, redFrom;
        juce::Colour colour;
    } colours[] = { { 0.9f, 8.0f, green }, { 1.0f, 8.0f, accent }, { 7.9f, 8.0f, accent }, { 8.0f, 8.0f, red }, { 2.9f, 3.0f, accent }, { 3.0f, 3.0f, red } };

    for (const auto& c : colours)
    {
        SCOPED_TRACE (c.db);
        // x 130 is 2 px into the bar. Even the smallest level here covers it: 0.9 / 12 * 64 = 4.8
        // px, from 128 to almost 133.
        EXPECT_EQ (pixel (meter ("COMP", c.db, c.redFrom), 130, 11), c.colour);
    }

    // Counts the pixels of the level's colour along the middle row. The scan covers the full
    // width, so a fill that spilled to the left of the bar would be counted as well.
    const auto filledPixels = [&] (float db) {
        const auto image = meter ("LIMIT", db, 3.0f);
        // Repeats the meter's colour rule for a redFrom of 3.0; the two have to change together.
        const auto level = db < 1.0f ? green : db < 3.0f ? accent
                                                         : red;
        int count = 0;

        for (int x = 0; x < 192; ++x)
            count += closeTo (pixel (image, x, 11), level) ? 1 : 0;

        return count;
    };

    // 6 of 12 dB fill half of the 64 px. Above full scale the fill stops at 64, and zero or
    // negative levels draw none.
    EXPECT_EQ (filledPixels (6.0f), 32);
    EXPECT_EQ (filledPixels (12.0f), 64);
    EXPECT_EQ (filledPixels (40.0f), 64);
    EXPECT_EQ (filledPixels (0.0f), 0);
    EXPECT_EQ (filledPixels (-3.0f), 0);
    EXPECT_EQ (pixel (meter ("LIMIT", 0.0f, 3.0f), 130, 11), ui::currentTheme().outline); // the empty track

    // One decimal is kept even for zero, and the two trailing spaces are part of the text.
    EXPECT_EQ (levelMeterText ("COMP", 2.4f), "COMP 2.4 dB  ");
    EXPECT_EQ (levelMeterText ("LIMIT", 0.0f), "LIMIT 0.0 dB  ");
}

TEST (FxSetupPage, colourBoxSetsTheThemeAndTellsTheWindow)
{
    FxPageFixture f;
    auto& page = *f.page;
    auto& box = page.boxes[FxSetupPage::colour].box;
    int calls = 0;
    page.onLookChanged = [&calls] { ++calls; };

    EXPECT_EQ (box.getSelectedItemIndex(), 0);
    // Copied now because currentTheme() answers for the new theme once the box has changed.
    const auto accentAtConstruction = ui::currentTheme().accent;

    // With sendNotificationSync the box's handler runs inside this call, so the processor's index,
    // the current theme and the callback count can be checked on the following lines.
    box.setSelectedItemIndex (4, juce::sendNotificationSync);

    EXPECT_EQ (f.processor->themeIndex, 4);
    EXPECT_EQ (ui::currentThemeIndex(), 4);
    EXPECT_EQ (calls, 1);

    // Fills set at construction keep their colours; captions take the new theme's.
    page.sendLookAndFeelChange();
    // Reads the arc colour of a knob. The decay knob keeps the accent of the theme it was built
    // under, while the other knobs checked have fixed colours of their own.
    const auto fill = [&page] (FxSetupPage::Knob k) { return page.knobs[k].knob.findColour (juce::Slider::rotarySliderFillColourId); };
    EXPECT_EQ (fill (FxSetupPage::decay), accentAtConstruction);
    EXPECT_EQ (fill (FxSetupPage::reverbAmount), juce::Colour (0xffa78bfa));
    EXPECT_EQ (fill (FxSetupPage::lowMid), juce::Colour (0xffff6b6b));
    EXPECT_EQ (fill (FxSetupPage::ceiling), juce::Colour (0xffd8dde6));
    EXPECT_EQ (page.bendRange.knob.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffffd23f));
    EXPECT_EQ (page.knobs[FxSetupPage::decay].label.findColour (juce::Label::textColourId), ui::currentTheme().dimText);

    // Without a window listening nothing is called, and the theme still changes.
    page.onLookChanged = nullptr;
    // A different index is needed: choosing 4 again would be no change, and a ComboBox sends no
    // notification for that.
    box.setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_EQ (f.processor->themeIndex, 5);
    EXPECT_EQ (calls, 1);
}

TEST (FxSetupPage, chosenThemeSurvivesTheHostStateAndOpensTheBox)
{
    FxPageFixture f;
    f.page->boxes[FxSetupPage::colour].box.setSelectedItemIndex (4, juce::sendNotificationSync);

    juce::MemoryBlock state;
    f.processor->getStateInformation (state);
    // A second processor takes the state, so the index has to travel through the saved bytes
    // rather than stay behind in the first one.
    auto restored = testing_support::makeProcessor();
    restored->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored->themeIndex, 4);

    // A page built after the state is restored must open on the stored theme; "Gold" is the item
    // at index 4. Declared after the processor, it is also destroyed before it.
    FxSetupPage reopened (*restored);
    EXPECT_EQ (reopened.boxes[FxSetupPage::colour].box.getText(), "Gold");
}

TEST (FxSetupPage, automationMovesKnobsAndDragsReachTheEngine)
{
    FxPageFixture f;
    auto& page = *f.page;
    auto& decay = page.knobs[FxSetupPage::decay].knob;

    // Compared with a tolerance because the parameter is a float and the slider holds a double, in
    // which 0.8f is not exactly 0.8.
    EXPECT_TRUE (automate (*f.processor, "revSize", 0.8f, [&] { return std::abs (decay.getValue() - 0.8) < 1.0e-6; }));
    EXPECT_TRUE (automate (*f.processor, "startBar", 1.0f, [&] { return page.knobs[FxSetupPage::startBar].knob.getValue() == 999.0; }));

    // Dragging up raises the knob, and the engine's settings see it.
    decay.setValue (0.3, juce::sendNotificationSync);
    // Points inside the knob, with y growing downwards, so going from 60 to 20 is an upward drag
    // of 40 px. Starting at 0.3, the knob gains 40 / 200 = 0.2 and ends at 0.5. The snapshot is
    // then checked to prove that the drag reached the parameter and not just the slider.
    const juce::Point<float> down { 46.0f, 60.0f }, up { 46.0f, 20.0f };
    decay.mouseDown (mouseEvent (decay, down, leftButton));
    decay.mouseDrag (mouseEvent (decay, up, leftButton, down));
    decay.mouseUp (mouseEvent (decay, up, leftButton, down));

    EXPECT_NEAR (decay.getValue(), 0.5, 1.0e-6); // 40 px of the 200 that cover the range
    EXPECT_NEAR (f.processor->snapshotParameters().revSize, 0.5f, 1.0e-6f);
}

TEST (FxSetupPage, loudBlockWithTheCompressorOnReachesTheCompMeter)
{
    FxPageFixture f;
    auto& processor = *f.processor;
    testing_support::playLoudIntoTheCompressor (processor);

    // What the window's tick takes and hands to the page.
    f.page->compMeterDb = processor.compressorReductionDb.exchange (0.0f);
    // 1 dB is where the meter leaves green, so the colour checks below depend on at least this
    // much reduction.
    EXPECT_GE (f.page->compMeterDb, 1.0f);

    // Calls the page's own paint without its children, which is enough because the page draws the
    // meter itself.
    const auto image = paintImage (f.page->getWidth(), f.page->getHeight(), [&] (juce::Graphics& g) { f.page->paint (g); });
    const auto bar = f.page->compMeterArea;
    // The probe is again 2 px into the 64 px bar: 623 - 64 + 2 = 561. Neither green nor the empty
    // track is accepted, while accent and red both pass, as the exact reduction depends on the
    // signal.
    EXPECT_NE (pixel (image, bar.getRight() - 64 + 2, bar.getCentreY()), juce::Colour (0xff4cd964));
    EXPECT_NE (pixel (image, bar.getRight() - 64 + 2, bar.getCentreY()), ui::currentTheme().outline);
}
