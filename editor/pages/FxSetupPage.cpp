/*
 * Builds, lays out and paints the page of effect settings: six panels in a three by two grid with
 * knobs, boxes and toggles bound to the processor's parameter tree. The constructor feeds the rows
 * of a static table through one set-up path, then binds the boxes and toggles by parameter ID.
 * resized() computes the panel rectangles and the meter strips and stores them, and paint() draws
 * from those stored areas, so layout has to come before painting. The theme box is the one control
 * without a parameter: it writes the processor's theme index, switches the global theme and then
 * tells the owner through onLookChanged.
 */
#include "editor/pages/FxSetupPage.h"

#include "edition/Edition.h"
#include "processor/ChoiceLists.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

namespace
{
    // Selects how a knob's value is written and how typed text is read back. installText() turns
    // each value into a pair of functions or a suffix, so a new entry needs a case there.
    enum class KnobText
    {
        parameter, // the attachment's text, with the suffix of the row
        percent,
        hertz,
        decibels,
        semitoneRange
    };

    struct KnobRow
    {
        const char* caption;
        const char* paramId;
        KnobText text;
        // Used for KnobText::parameter only; the other forms write their own unit and
        // installText() ignores this field for them.
        const char* suffix;
        juce::uint32 fill; // 0: the theme's accent when the page is built
        // May be null, in which case setUpKnob() sets no tooltip.
        const char* tooltip;
    };

    // Zero is fully transparent as an ARGB colour, so it can serve as a marker without taking a
    // visible fill away from the table.
    constexpr juce::uint32 accentFill = 0;
    constexpr juce::uint32 neutralFill = 0xffd8dde6;
    constexpr const char* buildPageTooltip = "The same knob as on the BUILD page: the lane line rides it";

    // In the order of FxSetupPage::Knob.
    constexpr KnobRow knobRows[] = {
        { "Amount", "reverb", KnobText::percent, "", 0xffa78bfa, buildPageTooltip },
        { "Decay", "revSize", KnobText::percent, "", accentFill, nullptr },
        { "Tone", "revTone", KnobText::percent, "", accentFill, nullptr },
        { "Pre-Delay", "revPre", KnobText::parameter, " ms", accentFill, nullptr },
        { "Amount", "delay", KnobText::percent, "", 0xff2dd4bf, buildPageTooltip },
        { "Feedback", "echoFb", KnobText::percent, "", accentFill, nullptr },
        { "Tone", "echoTone", KnobText::percent, "", accentFill, nullptr },
        { "Low Cut", "echoHp", KnobText::hertz, "", accentFill,
          "Low cut on the echo: keeps the repeats out of the low end (no phasing on the hits)" },
        { "High Cut", "echoLp", KnobText::hertz, "", accentFill,
          "High cut on the echo: darker repeats that sit behind the dry hits" },
        { "Low / Mid", "bandLow", KnobText::parameter, " Hz", 0xffff6b6b, nullptr },
        { "Mid / High", "bandHigh", KnobText::parameter, " Hz", 0xff3fd1ff, nullptr },
        { "Width", "width", KnobText::percent, "", 0xff93c5fd, buildPageTooltip },
        { "Threshold", "compThresh", KnobText::parameter, " dB", neutralFill, nullptr },
        { "Ratio", "compRatio", KnobText::parameter, ":1", neutralFill, nullptr },
        { "Ceiling", "ceiling", KnobText::parameter, " dB", neutralFill, nullptr },
        { "Input", "input", KnobText::decibels, "", neutralFill, nullptr },
        { "Start Bar", "startBar", KnobText::parameter, "", neutralFill, nullptr },
    };

    // Catches a row added without its Knob entry, or the reverse. It checks the number only: two
    // swapped rows still compile and bind the wrong parameter to a knob that layout places by
    // name.
    static_assert (std::size (knobRows) == FxSetupPage::numKnobs);

    // Kept out of knobRows because bendRange is a member of its own, not an element of knobs; code
    // that loops over knobs has to handle it separately.
    constexpr KnobRow bendRangeRow { "Bend Range", "pitch", KnobText::semitoneRange, "", 0xffffd23f,
                                     "How far the Pitch line bends at its top / bottom (the Pitch knob takes a part of it)" };

    // All in pixels. The two maxima stop the knobs from growing with a large window; the caption
    // height comes out of the block, so a full block of 118 leaves 101 for the knob.
    constexpr int maxKnobCell = 110, maxKnobBlock = 118, knobCaptionHeight = 17;
    // The caption width is room left free by layoutBandRow() and filled by paintBandCaption(),
    // whose text reaches 92 px left of the first toggle; lowering it below that makes the text hit
    // the panel's inset.
    constexpr int bandRowHeight = 26, bandCaptionWidth = 96;
    constexpr int captionHeight = 16, boxHeight = 26, maxBoxWidth = 200;

    //==============================================================================
    // Value texts whose typed form the parameter's own reader would misread ("1.0 kHz" as
    // 1 Hz, "0.0 dB" as silence), so each comes with the reader of its own form.

    juce::String hertzText (double hz)
    {
        // The test uses the unrounded value, so 999.6 still takes the branch below and reads "1000
        // Hz", while 2500 reads "2.5 kHz".
        if (hz >= 1000.0)
            return juce::String (hz / 1000.0, 1) + " kHz";

        return juce::String (juce::roundToInt (hz)) + " Hz";
    }

    double hertzFromText (const juce::String& text)
    {
        // getDoubleValue() takes the leading number and ignores what follows, so the unit has to
        // be looked for separately: "2.5 kHz" gives 2.5, the k makes it 2500, and "800 Hz" or a
        // bare "800" stays 800. Text without a number gives 0.
        const auto number = text.trim().getDoubleValue();
        return text.containsIgnoreCase ("k") ? number * 1000.0 : number;
    }

    // Shared by both directions: the writer shows nothing lower, and the reader takes this value
    // as silence. Change it in one place only, or a text would no longer read back as what it
    // showed.
    constexpr double decibelFloor = -60.0;

    juce::String decibelText (double gain)
    {
        // The logarithm is taken only for a positive gain, as zero would give minus infinity. A
        // gain of 0.5 gives about -6.02, shown as "-6.0 dB"; 0.0005 would be about -66 and is held
        // at -60.
        auto db = gain > 0.0 ? std::max (20.0 * std::log10 (gain), decibelFloor) : decibelFloor;

        // The limit is half of the last digit shown: a gain of 0.999 is about -0.009 dB, which
        // would otherwise round to a zero with a minus sign.
        if (std::abs (db) < 0.05) // no "-0.0" just below unity
            db = 0.0;

        return juce::String (db, 1) + " dB";
    }

    double gainFromText (const juce::String& text)
    {
        const auto db = text.trim().getDoubleValue();
        // The floor maps to exactly 0 instead of the 0.001 that the formula gives for -60 dB, so
        // the lowest text means silence. Above it, "-6.0 dB" gives about 0.501.
        return db <= decibelFloor ? 0.0 : std::pow (10.0, db / 20.0);
    }

    // Goes through fromUTF8() because the sign lies outside ASCII, which is what juce::String
    // expects from a plain char literal.
    const juce::String plusMinus = juce::String::fromUTF8 ("\xc2\xb1");

    juce::String semitoneRangeText (double semitones)
    {
        return plusMinus + juce::String (juce::roundToInt (semitones)) + " st";
    }

    double semitoneRangeFromText (const juce::String& text)
    {
        // The sign in front would stop getDoubleValue() before it reached a digit and yield 0.
        // removeCharacters() drops each character of the set wherever it stands, so "±12 st"
        // becomes "12 st" and reads as 12; a minus is kept.
        return text.removeCharacters (plusMinus + "+").trim().getDoubleValue();
    }

    // Has to run after the knob is bound: a JUCE slider attachment installs its own text functions
    // when it is created and would replace the ones set here.
    void installText (juce::Slider& slider, KnobText text, const char* suffix)
    {
        switch (text)
        {
            // Leaves the attachment's text functions in place and only adds the unit, so typed
            // values still go through the parameter's own reader.
            case KnobText::parameter:
                slider.setTextValueSuffix (suffix);
                return;
            case KnobText::percent:
                ui::percentText (slider, 1.0f, "%");
                return;
            case KnobText::hertz:
                slider.textFromValueFunction = hertzText;
                slider.valueFromTextFunction = hertzFromText;
                break;
            case KnobText::decibels:
                slider.textFromValueFunction = decibelText;
                slider.valueFromTextFunction = gainFromText;
                break;
            case KnobText::semitoneRange:
                slider.textFromValueFunction = semitoneRangeText;
                slider.valueFromTextFunction = semitoneRangeFromText;
                break;
        }

        // Assigning the functions does not refresh the text box; without this call it would keep
        // the old wording until the value next changes.
        slider.updateText();
    }

    // Binds first, then sets the text form, colour and tooltip, so that the row's settings are
    // applied on top of whatever ui::addKnob() gave the knob.
    void setUpKnob (juce::Component& page, ui::LabeledKnob& knob, ui::Tree& tree, const KnobRow& row, juce::Colour accent)
    {
        ui::addKnob (page, knob, tree, row.paramId, row.caption, -1);
        installText (knob.knob, row.text, row.suffix);
        // The accent is resolved here once. A later theme change does not come back through this
        // function, so the knob keeps this fill until the page is built again.
        knob.knob.setColour (juce::Slider::rotarySliderFillColourId, row.fill == accentFill ? accent : juce::Colour (row.fill));

        if (row.tooltip != nullptr)
            knob.knob.setTooltip (row.tooltip);
    }

    /** Knobs side by side in cells of up to 110 px, the row centred in the area, each block
        of caption and knob up to 118 px high and centred vertically. */
    void layoutKnobRow (juce::Rectangle<int> area, std::initializer_list<ui::LabeledKnob*> row)
    {
        // The row must not be empty, since its size divides the width below.
        const auto n = (int) row.size();
        // Four knobs in 276 px get cells of 69; in 500 px they would get 125 and are held at 110,
        // which leaves a row of 440 with 30 px free on either side.
        const auto cell = std::min (area.getWidth() / n, maxKnobCell);
        // The lower limit of 0 keeps the sizes derived from it from going negative when the area
        // has no height.
        const auto block = juce::jlimit (0, maxKnobBlock, area.getHeight());
        const auto top = area.getY() + (area.getHeight() - block) / 2;
        // In a very low area the caption takes what there is and the knob gets the rest, down to a
        // height of 0.
        const auto caption = std::min (block, knobCaptionHeight);
        const auto left = area.getX() + (area.getWidth() - n * cell) / 2;
        // Takes 4 px off the cell, 2 on either side, so neighbours stay apart; the matching 2 px
        // offset is in x below.
        const auto width = std::max (0, cell - 4);
        int i = 0;

        for (auto* knob : row)
        {
            const auto x = left + i++ * cell + 2;
            knob->label.setBounds (x, top, width, caption);
            knob->knob.setBounds (x, top + caption, width, block - caption);
        }
    }

    /** The band toggles along the bottom of a panel's content, right of the room for their
        painted caption; takes the row off the content. */
    void layoutBandRow (std::array<juce::ToggleButton, 3>& toggles, juce::Rectangle<int>& content)
    {
        // Shrinks the caller's rectangle, so callers place the toggles before they hand the
        // remainder to layoutKnobRow(); the other way round, knobs and toggles would overlap.
        auto row = content.removeFromBottom (bandRowHeight);
        row.removeFromLeft (bandCaptionWidth);
        // A content width of 276 leaves 180 after the caption, so 60 for each toggle. The division
        // rounds down, and a remainder of one or two pixels stays free on the right.
        const auto each = row.getWidth() / 3;

        for (auto& toggle : toggles)
            toggle.setBounds (row.removeFromLeft (each));
    }

    /** A box under its caption: the caption 16 px high, the box up to 26 px below it. */
    void placeCaptionedBox (ui::LabeledCombo& combo, juce::Rectangle<int> area, int boxWidth)
    {
        // The area is a copy, so the caller's rectangle is untouched. removeFromTop() hands out no
        // more than is left, so a low area gives a lower box instead of one that runs past its
        // bottom edge.
        combo.label.setBounds (area.removeFromTop (captionHeight));
        combo.box.setBounds (area.removeFromTop (boxHeight).withWidth (std::max (0, boxWidth)));
    }

    const juce::Colour meterGreen { 0xff4cd964 }, meterRed { 0xffff4d4d };
    // A reduction of this many decibels fills the bar; higher values leave it full.
    constexpr float meterFullScaleDb = 12.0f;
    // The limiter turns red sooner: 5 dB of reduction is still in the accent colour on the
    // compressor's meter but red on the limiter's.
    constexpr float compRedFromDb = 8.0f, limitRedFromDb = 3.0f;
}

//==============================================================================
juce::String levelMeterText (const juce::String& label, float reductionDb)
{
    // The two trailing blanks are the gap between text and bar; drawLevelMeter() measures them and
    // trims the text area by that width.
    return label + " " + juce::String (reductionDb, 1) + " dB  ";
}

// Splits the area into a bar at the right edge and right-aligned text in the rest. The reduction
// is expected as a positive number of decibels.
void drawLevelMeter (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, float reductionDb,
                     float redFromDb)
{
    const auto& theme = ui::currentTheme();
    // Green below 1 dB, the accent from there up to redFromDb, and red from redFromDb on.
    const auto level = reductionDb < 1.0f ? meterGreen : reductionDb < redFromDb ? theme.accent
                                                                                 : meterRed;
    // A third of the width up to 64 px: an area of 138 gives a bar of 46, one of 240 stops at 64.
    const auto barWidth = std::min (area.getWidth() / 3, 64);
    auto textArea = area;
    textArea.removeFromRight (barWidth);

    const juce::Rectangle<float> track { (float) (area.getRight() - barWidth), (float) area.getY() + 3.0f, (float) barWidth,
                                         (float) std::max (0, area.getHeight() - 6) };
    g.setColour (theme.outline);
    g.fillRoundedRectangle (track, 3.0f);

    // With a 64 px bar, 6 dB fills 32 px and 12 dB or more fills all of it. Zero or a negative
    // reduction gives no fill, and the track is left bare.
    if (const auto fill = std::max (0.0f, (float) barWidth * std::min (reductionDb / meterFullScaleDb, 1.0f)); fill > 0.0f)
    {
        g.setColour (level);
        g.fillRoundedRectangle (track.withWidth (fill), 3.0f);
    }

    // Fitted text is trimmed, so the trailing blanks that keep it off the bar become room.
    const auto font = ui::bodyFont (11.0f, juce::Font::bold);
    const auto text = levelMeterText (label, reductionDb);
    textArea.removeFromRight (juce::roundToInt (font.getStringWidthFloat (text) - font.getStringWidthFloat (text.trimEnd())));

    g.setColour (theme.dimText);
    g.setFont (font);
    g.drawFittedText (text, textArea, juce::Justification::centredRight, 1, 0.7f);
}

//==============================================================================
FxSetupPage::FxSetupPage (TavelikAudioProcessor& p)
    : processor (p)
{
    auto& tree = processor.apvts;
    const auto accent = ui::currentTheme().accent;

    // The same index picks the knob and its table row, so the order of knobRows decides which
    // parameter each Knob name controls.
    for (size_t k = 0; k < knobs.size(); ++k)
        setUpKnob (*this, knobs[k], tree, knobRows[k], accent);

    setUpKnob (*this, bendRange, tree, bendRangeRow, accent);

    ui::bindComboBox (*this, boxes[reverbType], tree, "Reverb", reverbTypeNames(), "revType");
    ui::bindComboBox (*this, boxes[echoType], tree, "Echo", echoTypeNames(), "echoType");
    ui::bindComboBox (*this, boxes[echoTime], tree, "Time (synced)", echoTimeNames(), "echoTime");
    ui::bindComboBox (*this, boxes[tapeStop], tree, "Tape Stop (before drop)", tapeStopNames(), "tapeStop");
    ui::bindComboBox (*this, boxes[widthType], tree, "Width Type", widthTypeNames(), "widthType");
    boxes[widthType].box.setTooltip ("Stereo = mid / side, Haas = one side arrives late, Chorus = moving doubles, "
                                     "Dimension = a wide moving copy");

    // The theme belongs to the editor, not to the sound: no parameter, so no automation.
    ui::bindComboBox (*this, boxes[colour], tree, "Colour", ui::themeNames(), nullptr);
    // The stored index is limited to the themes that exist before it selects an item. This happens
    // without notification and before onChange is set, so building the page does not run
    // chooseTheme().
    boxes[colour].box.setSelectedItemIndex (juce::jlimit (0, ui::numThemes - 1, processor.themeIndex.load()), juce::dontSendNotification);
    boxes[colour].box.onChange = [this] { chooseTheme(); };

    ui::bindComboBox (*this, boxes[buildRuns], tree, "Build runs", buildRunsNames(), "fxMode");

    const auto bandTexts = bandNames();

    // k is at once the index into the names, colours and toggles and the last character of the
    // parameter ID, so all of them have to keep the same band order.
    for (int k = 0; k < 3; ++k)
    {
        const juce::String number (k);
        const std::pair<juce::ToggleButton*, const char*> bands[] = {
            { &reverbBands[(size_t) k], "revBand" },
            { &echoBands[(size_t) k], "echoBand" },
            { &widthBands[(size_t) k], "widthBand" }
        };

        for (const auto& [toggle, prefix] : bands)
        {
            toggle->setButtonText (bandTexts[k]);
            toggle->setColour (juce::ToggleButton::tickColourId, ui::bandColour (k));
            // Joins prefix and digit, so k = 1 binds "revBand1", "echoBand1" and "widthBand1".
            addToggle (*toggle, prefix + number);
        }
    }

    compressorToggle.setButtonText ("Compressor");
    limiterToggle.setButtonText ("Limiter");
    buildOnToggle.setButtonText ("Build On");
    addToggle (compressorToggle, "compOn");
    addToggle (limiterToggle, "limOn");
    addToggle (buildOnToggle, "buildOn");
    buildOnToggle.setTooltip ("Automate this in your DAW: the build starts on the beat it is switched on and runs once");

    // Only an effect on a track uses them; it shows them with the page.
    if constexpr (! edition::isEffect)
        hideTrackControls();
}

FxSetupPage::~FxSetupPage() = default;

void FxSetupPage::addToggle (juce::ToggleButton& button, const juce::String& paramId)
{
    addAndMakeVisible (button);
    // The attachment is what links button and parameter, so it is stored for as long as the page
    // lives; dropping it would leave a toggle that changes nothing.
    toggleAttachments.push_back (ui::attachButton (processor.apvts, paramId, button));
}

// The list mirrors the controls that layoutLook() places only in its isEffect branch. One added
// there belongs here too, or it stays visible without bounds in the other editions.
void FxSetupPage::hideTrackControls()
{
    // Still bound, so automation and MIDI learn reach them, but never laid out.
    for (auto* component : std::initializer_list<juce::Component*> { &knobs[input].knob, &knobs[input].label, &knobs[startBar].knob,
                                                                     &knobs[startBar].label, &boxes[buildRuns].box,
                                                                     &boxes[buildRuns].label, &buildOnToggle })
        component->setVisible (false);
}

void FxSetupPage::chooseTheme()
{
    const auto index = boxes[colour].box.getSelectedItemIndex();

    // Only a programmatic clear leaves no item chosen; that changes no theme.
    if (index < 0)
        return;

    // The index is stored and the theme switched before the callback runs, so a listener that
    // repaints or reads ui::currentTheme() already gets the new colours.
    processor.themeIndex = juce::jlimit (0, ui::numThemes - 1, index);
    ui::setTheme (processor.themeIndex);

    // The callback is optional; without an owner that set it, the theme still changes.
    if (onLookChanged != nullptr)
        onLookChanged();
}

// Sets the caption colours again because they were put on the labels explicitly and so do not
// follow a new theme by themselves.
void FxSetupPage::lookAndFeelChanged()
{
    // Captions follow the theme; the knob fills keep the colours they were given.
    for (auto& knob : knobs)
        knob.label.setColour (juce::Label::textColourId, ui::currentTheme().dimText);

    for (auto& combo : boxes)
        combo.label.setColour (juce::Label::textColourId, ui::currentTheme().dimText);

    // Needs its own line, as bendRange is not an element of knobs.
    bendRange.label.setColour (juce::Label::textColourId, ui::currentTheme().dimText);
}

//==============================================================================
void FxSetupPage::resized()
{
    // Three columns and two rows with 10 px gaps. A page of 921 by 610 gives c = 300, columns at
    // 0, 310 and 620, and rows of 300 at 0 and 310; the last column takes what is left, here 301,
    // so rounding leaves no strip at the right edge.
    const auto w = getWidth(), h = getHeight();
    const auto c = (w - 20) / 3;
    const auto c1 = std::min (w, c);
    const auto g1 = std::min (w - c1, 10);
    const auto x2 = c1 + g1;
    const auto c2 = std::min (w - c1 - g1, c);
    const auto g2 = std::min (w - c1 - g1 - c2, 10);
    const auto x3 = x2 + c2 + g2;
    const auto c3 = w - x3;
    const auto r1 = std::min (h, (h - 10) / 2);
    const auto y2 = r1 + std::min (h - r1, 10);
    const auto r2 = h - y2;

    // Filled row by row and read by Panel value, here and in paint(), so the order of that enum
    // decides which panel stands where.
    panels = { { { 0, 0, c1, r1 }, { x2, 0, c2, r1 }, { x3, 0, c3, r1 }, { 0, y2, c1, r2 }, { x2, y2, c2, r2 }, { x3, y2, c3, r2 } } };

    // Insets the panel by 12 px at the sides, 30 at the top for the title and 8 at the bottom, so
    // a panel of 300 by 300 has 276 by 262 for its controls. The sizes stop at 0 for a panel
    // smaller than its insets.
    const auto content = [this] (Panel panel) {
        const auto& p = panels[(size_t) panel];
        return juce::Rectangle<int> { p.getX() + 12, p.getY() + 30, std::max (0, p.getWidth() - 24), std::max (0, p.getHeight() - 38) };
    };

    layoutReverb (content (reverbPanel));
    layoutEcho (content (echoPanel));
    layoutBands (content (bandsPanel));
    layoutTapeStop (content (tapeStopPanel));
    layoutDynamics (content (dynamicsPanel));
    layoutLook (panels[lookPanel], content (lookPanel));
}

void FxSetupPage::layoutReverb (juce::Rectangle<int> content)
{
    // The two arguments may be evaluated in either order: removeFromTop() changes the height of
    // content but not its width.
    placeCaptionedBox (boxes[reverbType], content.removeFromTop (captionHeight + boxHeight), std::min (content.getWidth(), maxBoxWidth));
    layoutBandRow (reverbBands, content);
    content.removeFromTop (6);
    // The knobs come last and get the height the box and toggles left over: of 262 px, 42 go to
    // the box, 26 to the toggles and 6 to the gap, which leaves 188 for a block of 118.
    layoutKnobRow (content, { &knobs[reverbAmount], &knobs[decay], &knobs[reverbTone], &knobs[preDelay] });
}

void FxSetupPage::layoutEcho (juce::Rectangle<int> content)
{
    const auto cw = content.getWidth();
    const auto pair = content.removeFromTop (captionHeight + boxHeight);
    // Both boxes stand 2 px inside their half, which keeps 4 px between them: at a width of 276
    // the first covers 2 to 136 and the second 140 to 274. An odd width gives its extra pixel to
    // the second.
    const juce::Rectangle<int> first { content.getX() + 2, pair.getY(), std::max (0, cw / 2 - 4), pair.getHeight() };
    const juce::Rectangle<int> second { content.getX() + 2 + cw / 2, pair.getY(), std::max (0, cw - cw / 2 - 4), pair.getHeight() };
    placeCaptionedBox (boxes[echoType], first, first.getWidth());
    placeCaptionedBox (boxes[echoTime], second, second.getWidth());

    layoutBandRow (echoBands, content);
    content.removeFromTop (6);
    layoutKnobRow (content, { &knobs[echoAmount], &knobs[feedback], &knobs[echoTone], &knobs[lowCut], &knobs[highCut] });
}

void FxSetupPage::layoutBands (juce::Rectangle<int> content)
{
    placeCaptionedBox (boxes[widthType], content.removeFromTop (captionHeight + boxHeight), std::min (content.getWidth(), maxBoxWidth));
    layoutBandRow (widthBands, content);
    // Taken after the toggles have left the bottom, so this gap lies between them and the knobs.
    content.removeFromBottom (4);
    layoutKnobRow (content, { &knobs[lowMid], &knobs[midHigh], &knobs[width] });
}

void FxSetupPage::layoutTapeStop (juce::Rectangle<int> content)
{
    const auto half = content.getWidth() / 2;
    // The box uses only the top 42 px of the left half; paint() writes its help text below it, in
    // the same half of the panel.
    placeCaptionedBox (boxes[tapeStop], content.withWidth (half), std::min (half - 6, maxBoxWidth));
    layoutKnobRow (content.withTrimmedLeft (half), { &bendRange });
}

void FxSetupPage::layoutDynamics (juce::Rectangle<int> content)
{
    // Kept as a member with its two halves because nothing is placed there: paint() draws the
    // meters into these areas, and the strip can be repainted alone.
    meterArea = content.removeFromBottom (22);
    compMeterArea = meterArea.withWidth (meterArea.getWidth() / 2);
    limitMeterArea = meterArea.withTrimmedLeft (meterArea.getWidth() / 2);

    auto toggles = content.removeFromTop (24);
    compressorToggle.setBounds (toggles.removeFromLeft (toggles.getWidth() / 2));
    limiterToggle.setBounds (toggles);

    layoutKnobRow (content, { &knobs[threshold], &knobs[ratio], &knobs[ceiling] });
}

void FxSetupPage::layoutLook (juce::Rectangle<int> panel, juce::Rectangle<int> content)
{
    // Measured from the panel, not the content, which puts the boxes 2 px further in than the
    // content's edge and in line with the text that paint() starts at the same offset.
    const auto x = panel.getX() + 14, cw = content.getWidth(), half = cw / 2;
    const auto top = std::min (content.getHeight(), captionHeight + boxHeight);
    const juce::Rectangle<int> column { x, content.getY(), std::max (0, half - 4), top };
    placeCaptionedBox (boxes[colour], column, column.getWidth());

    if constexpr (edition::isEffect)
    {
        // "Build runs" beside "Colour"; under them the two knobs in two thirds of the width
        // and "Build On", always a toggle's height, centred on the knobs in the last third.
        placeCaptionedBox (boxes[buildRuns], { x + half, content.getY(), std::max (0, cw - half - 4), top }, std::max (0, cw - half - 4));

        const auto rest = content.getHeight() - top;
        // Gives way before the row does go negative: with less than 6 px left the gap takes all of
        // it and the knobs get a height of 0.
        const auto gap = std::min (rest, 6);
        const auto rowHeight = rest - gap;
        const auto rowTop = content.getY() + top + gap;
        const auto knobWidth = 2 * cw / 3;
        layoutKnobRow ({ content.getX(), rowTop, knobWidth, rowHeight }, { &knobs[input], &knobs[startBar] });
        // Takes the width the knobs left, including the rounding: of 276 px the knobs get 184 and
        // the toggle 92.
        buildOnToggle.setBounds (content.getX() + knobWidth, rowTop + (rowHeight - boxHeight) / 2, cw - knobWidth, boxHeight);
    }
}

//==============================================================================
void FxSetupPage::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto white = juce::Colour (0xffffffff);

    // The window repaints the meter strip on every tick; panels it does not touch are skipped.
    const auto drawPanel = [&g, this] (Panel panel, const char* title, juce::Colour titleColour, const char* subtitle) {
        // Uses the rectangle stored by the last resized(). The result tells the caller whether the
        // panel was drawn, so its captions, texts and meters are skipped along with it.
        const auto area = panels[(size_t) panel];

        if (! g.clipRegionIntersects (area))
            return false;

        ui::drawPanel (g, area, title, titleColour, subtitle);
        return true;
    };

    if (drawPanel (reverbPanel, "REVERB", juce::Colour (0xffa78bfa), "the Reverb lane rides the amount"))
        paintBandCaption (g, reverbBands[0], "send bands:", panels[reverbPanel]);

    if (drawPanel (echoPanel, "ECHO", juce::Colour (0xff2dd4bf), "the Echo lane rides the amount"))
        paintBandCaption (g, echoBands[0], "send bands:", panels[echoPanel]);

    if (drawPanel (bandsPanel, "BANDS & WIDTH", juce::Colour (0xffffd23f), "split shared with SIDECHAIN"))
        paintBandCaption (g, widthBands[0], "widen:", panels[bandsPanel]);

    if (drawPanel (tapeStopPanel, "TAPE STOP + PITCH", juce::Colour (0xffff6b6b), "pitch: right click the Pitch knob for mode / glide"))
    {
        const auto& p = panels[tapeStopPanel];
        g.setColour (theme.dimText);
        g.setFont (ui::bodyFont (11.0f));
        // Starts 90 px below the panel's top, clear of the box that ends at 72. In a 300 px panel
        // the text ends at x = 150, where the half with the bend knob begins.
        g.drawFittedText ("Chops are painted on the rows under the lanes (BUILD page): left = add, right = delete, "
                          "right click on an empty row = chop presets. A tape stop can also be painted on the TAPE row.",
                          { p.getX() + 14, p.getY() + 90, std::max (0, p.getWidth() / 2 - 14), std::max (0, p.getHeight() - 100) },
                          juce::Justification::topLeft, 6);
    }

    if (drawPanel (dynamicsPanel, "DYNAMICS", white, ""))
    {
        // Shows the values last stored in the members; painting does not ask the processor for new
        // ones.
        drawLevelMeter (g, compMeterArea, "COMP", compMeterDb, compRedFromDb);
        drawLevelMeter (g, limitMeterArea, "LIMIT", limitMeterDb, limitRedFromDb);
    }

    if (drawPanel (lookPanel, edition::isEffect ? "ON YOUR TRACK" : "LOOK", white, ""))
    {
        const auto& p = panels[lookPanel];
        g.setColour (theme.dimText);
        g.setFont (ui::bodyFont (11.0f));
        g.drawFittedText ("Your presets, lines, patterns, chops and shapes: Music / Quenzel.",
                          { p.getX() + 14, p.getY() + 90, std::max (0, p.getWidth() - 28), std::max (0, p.getHeight() - 100) },
                          juce::Justification::topLeft, 3);
    }
}

void FxSetupPage::paintBandCaption (juce::Graphics& g, const juce::ToggleButton& firstToggle, const juce::String& caption,
                                    juce::Rectangle<int> panel)
{
    // Kept inside the panel: on a narrow page the toggles have no room and the caption none to its left.
    const auto toggle = firstToggle.getBounds();
    // The text area is 90 px wide and ends 2 px before the first toggle. In a 300 px panel that
    // toggle starts at 108, so the caption runs from 16 to 106, inside the 12 px inset the
    // intersection enforces.
    const auto area = juce::Rectangle<int> (toggle.getX() - 92, toggle.getY(), 90, toggle.getHeight()).getIntersection (panel.reduced (12, 0));

    g.setColour (ui::currentTheme().dimText);
    g.setFont (ui::bodyFont (10.0f, juce::Font::bold));
    g.drawText (caption, area, juce::Justification::centredRight, true);
}
