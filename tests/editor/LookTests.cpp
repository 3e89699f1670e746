/*
 * Tests the look that draws the editor: themes, colours, knobs, bars, fonts and panel insets.
 * Drawing is checked by painting into an image and reading pixels back: drawKnob makes the
 * picture, probe picks a pixel by angle and distance, and isWhitish, isRed and isClear judge it.
 * The theme is shared state outside the look, so tests that change it hold a ThemeGuard. The
 * default look and feel is global too, so one test compares it before and after two looks have
 * lived.
 */
#include "editor/EditorTestSupport.h"

#include "editor/Look.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor_testing;

namespace
{
    /** Restores the theme a test changed. */
    struct ThemeGuard
    {
        // Goes back to index 0, not to the index found at the start. As a destructor it also runs
        // when an ASSERT leaves the test early.
        ~ThemeGuard() { ui::setTheme (0); }
    };

    // 1.2 pi is 216 degrees and 2.8 pi is 504, so the travel is 288 degrees and its middle, 360,
    // points straight up. The angles probed below are worked out from this.
    constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
    constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

    /** A knob of size x size drawn at sliderPos by the look, with these properties, centred in
        an image 20 px larger so that nothing it draws is cut off. */
    juce::Image drawKnob (ui::Look& look, int size, float sliderPos, const juce::NamedValueSet& properties = {})
    {
        ui::KnobSlider slider;
        slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff0000));

        for (const auto& property : properties)
            slider.getProperties().set (property.name, property.value);

        // The 10 px offset puts the knob's centre at the image's centre, which probe takes as its
        // origin. Changing one without the other shifts the pixels it reads.
        return paintImage (size + 20, size + 20, [&] (juce::Graphics& g) {
            look.drawRotarySlider (g, 10, 10, size, size, sliderPos, startAngle, endAngle, slider);
        });
    }

    /** The pixel under the point at that distance from the centre and angle (clockwise from
        12 o'clock). */
    juce::Colour probe (const juce::Image& image, float angleDegrees, float distance)
    {
        // Zero degrees is up and y grows downwards, hence sine for x and minus cosine for y. With
        // a 40 px knob in its 60 px image, 90 degrees at distance 16 gives x = 30 + 16 = 46. A
        // point outside the image reads as transparent, so isClear would accept it.
        const auto angle = juce::degreesToRadians (angleDegrees);
        const auto cx = (float) image.getWidth() / 2.0f, cy = (float) image.getHeight() / 2.0f;
        return image.getPixelAt ((int) std::floor (cx + distance * std::sin (angle)), (int) std::floor (cy - distance * std::cos (angle)));
    }

    bool isWhitish (juce::Colour c)
    {
        // Saturation keeps pure red out, whose brightness is 1 as well; the alpha limit drops
        // faint strokes such as the glow.
        return c.getAlpha() > 150 && c.getBrightness() > 0.75f && c.getSaturation() < 0.2f;
    }
    bool isRed (juce::Colour c)
    {
        return c.getAlpha() > 150 && c.getRed() > 200 && c.getGreen() < 60;
    }
    bool isClear (juce::Colour c)
    {
        return c.getAlpha() < 12;
    }
}

TEST (Look, themeIndexIsHeldToTheTableAndNamesFollowIt)
{
    ThemeGuard guard;
    EXPECT_EQ (ui::themeNames(), juce::StringArray ({ "Ember", "Acid", "Rose", "Violet", "Gold", "Mono" }));

    // With six names the index is held to 0 to 5: -3 gives the first, 9 the last, and 2 passes
    // unchanged.
    for (const auto& [index, name] : std::vector<std::pair<int, const char*>> { { -3, "Ember" }, { 9, "Mono" }, { 2, "Rose" } })
    {
        ui::setTheme (index);
        EXPECT_EQ (ui::currentTheme().name, name) << index;
    }

    ui::setTheme (3);
    EXPECT_EQ (ui::currentTheme().accent, juce::Colour (0xffa78bfa));
    EXPECT_EQ (ui::currentTheme().panelHi, juce::Colour (0xff1d1c28));
}

TEST (Look, colourTablesClampTheirIndex)
{
    const struct
    {
        juce::Colour actual;
        juce::uint32 expected;
    } cases[] = {
        { ui::laneColour (-1), 0xffe2e8f0 },
        { ui::laneColour (3), 0xff4cd964 },
        { ui::laneColour (20), 0xff3fd1ff },
        { ui::chopActionColour (-4), 0xff8a93a3 },
        { ui::chopActionColour (7), 0xff2dd4bf },
        { ui::chopActionColour (13), 0xff86efac },
        { ui::bandColour (1), 0xffffd23f },
        { ui::bandColour (5), 0xff3fd1ff },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, juce::Colour (c.expected));
}

TEST (Look, applyThemeColoursSetsTheSixteenColourIds)
{
    ThemeGuard guard;
    // The theme is picked before the look is built, because the first checks make no call to
    // applyThemeColours: construction alone has to apply it.
    ui::setTheme (3);
    ui::Look look;
    const auto& t = ui::currentTheme();

    const std::pair<int, juce::Colour> expected[] = {
        { juce::Slider::rotarySliderFillColourId, t.accent },
        { juce::Slider::thumbColourId, juce::Colours::white },
        { juce::Slider::trackColourId, t.accent.withAlpha ((juce::uint8) 140) },
        { juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000) },
        { juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000) },
        { juce::Slider::backgroundColourId, t.outline },
        { juce::Slider::textBoxTextColourId, juce::Colour (0xffd8dde6) },
        { juce::ToggleButton::tickColourId, t.accent },
        { juce::TextButton::buttonColourId, t.panel },
        { juce::TextButton::buttonOnColourId, t.accent },
        { juce::TextButton::textColourOnId, juce::Colours::black },
        { juce::ComboBox::backgroundColourId, t.panel.brighter (0.05f) },
        { juce::ComboBox::outlineColourId, t.outline },
        { juce::PopupMenu::backgroundColourId, t.panel },
        { juce::PopupMenu::highlightedBackgroundColourId, t.accent.withAlpha ((juce::uint8) 217) },
        { juce::PopupMenu::highlightedTextColourId, juce::Colours::black },
    };

    for (const auto& [id, colour] : expected)
        EXPECT_EQ (look.findColour (id), colour) << juce::String::toHexString (id);

    // The window background belongs to the colour scheme of LookAndFeel_V4, not to the colour IDs
    // above, so it is looked up separately.
    EXPECT_EQ (look.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground), t.bg);

    // A later theme pick is applied by the same call.
    ui::setTheme (1);
    look.applyThemeColours();
    EXPECT_EQ (look.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffc6ff3a));
}

TEST (Look, knobGeometryFollowsTheKnobSize)
{
    // In these cases the radius is half the size less 4, so 40 gives 16 and 30 gives 11. The live
    // ring sits 6 px inside the radius at 36 and 40 but 4 px at 30, where track and glow are
    // thinner too.
    const struct
    {
        int size;
        float radius, track, glow, live;
    } cases[] = { { 40, 16.0f, 3.0f, 7.0f, 10.0f }, { 30, 11.0f, 2.2f, 5.0f, 7.0f }, { 36, 14.0f, 3.0f, 7.0f, 8.0f } };

    for (const auto& c : cases)
    {
        // The height is 20 px more than the width, so a radius taken from the height would fail:
        // for 40 it would be 60 / 2 - 4 = 26 instead of 16.
        const auto geometry = ui::knobGeometry (c.size, c.size + 20);
        EXPECT_FLOAT_EQ (geometry.radius, c.radius) << c.size;
        EXPECT_FLOAT_EQ (geometry.track, c.track) << c.size;
        EXPECT_FLOAT_EQ (geometry.glow, c.glow) << c.size;
        EXPECT_FLOAT_EQ (geometry.liveRadius, c.live) << c.size;
    }
}

TEST (Look, knobDrawsTrackGlowAndLiveRingAtTheirRadii)
{
    ui::Look look;
    juce::NamedValueSet live;
    live.set ("live", 1.0);

    // 3 o'clock lies inside the full value arc; the track is red there, the glow a faint red,
    // the live ring white.
    const struct
    {
        int size;
        // Distances from the centre in pixels. At size 40 the track is 3 wide around 16 and so
        // covers 14.5 to 17.5, while the glow, 7 wide, reaches 19.5: 18.8 hits glow alone and 20.5
        // lies beyond it. insideRing is farther out than ring, in the gap before the track.
        float track, glow, beyond, ring, insideRing;
    } cases[] = { { 40, 16.0f, 18.8f, 20.5f, 10.0f, 12.3f }, { 30, 11.0f, 12.6f, 14.5f, 7.0f, 9.2f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        const auto image = drawKnob (look, c.size, 1.0f, live);

        EXPECT_TRUE (isRed (probe (image, 90.0f, c.track)));
        const auto glow = probe (image, 90.0f, c.glow);
        EXPECT_GT (glow.getAlpha(), 30);
        EXPECT_LT (glow.getAlpha(), 110);
        EXPECT_TRUE (isClear (probe (image, 90.0f, c.beyond)));
        EXPECT_TRUE (isWhitish (probe (image, 90.0f, c.ring)));
        EXPECT_FALSE (isWhitish (probe (image, 90.0f, c.insideRing)));
    }
}

TEST (Look, knobOverlaysFollowTheirProperties)
{
    ui::Look look;
    const auto plain = drawKnob (look, 40, 0.5f);

    // Only presence counts for "off": false still dims.
    juce::NamedValueSet off;
    off.set ("off", false);
    const auto dimmed = drawKnob (look, 40, 0.5f, off);
    // Position 0.5 ends the value arc at the top (216 + 144 = 360 degrees), so both probes read
    // the track there. The 0.1 margin keeps rounding from passing as dimming.
    EXPECT_LT (probe (dimmed, 0.0f, 16.0f).getBrightness(), probe (plain, 0.0f, 16.0f).getBrightness() - 0.1f);

    // A live value past 1 draws as 1.
    juce::NamedValueSet over, full;
    over.set ("live", 1.4);
    full.set ("live", 1.0);
    const auto a = drawKnob (look, 40, 0.0f, over);
    const auto b = drawKnob (look, 40, 0.0f, full);

    // ASSERT stops at the first differing pixel instead of reporting up to 60 x 60 of them.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << ", " << y;

    // Bipolar: 0.25 runs from the quarter point of the travel (288 degrees) to its middle (the
    // top), with the dot at the quarter point.
    juce::NamedValueSet bipolar;
    bipolar.set ("live", 0.25);
    bipolar.set ("liveBipolar", true);
    const auto image = drawKnob (look, 40, 0.0f, bipolar);
    EXPECT_TRUE (isWhitish (probe (image, 324.0f, 10.0f)));
    EXPECT_TRUE (isWhitish (probe (image, 288.0f, 10.0f)));
    // 250 degrees lies between the start of the travel (216) and the quarter point, so a ring
    // drawn from the start, as without liveBipolar, would cover it.
    EXPECT_FALSE (isWhitish (probe (image, 250.0f, 10.0f)));
    EXPECT_FALSE (isWhitish (probe (image, 40.0f, 10.0f)));
}

TEST (Look, barShowsItsValuePartOnlyAboveZero)
{
    ui::Look look;
    juce::Slider bar;
    ui::styleAsBar (bar, juce::Colour (0xffff0000));
    bar.setRange (0.0, 1.0);
    EXPECT_TRUE (bar.getProperties().contains ("bar"));
    EXPECT_EQ (bar.getTextBoxPosition(), juce::Slider::NoTextBox);

    const auto drawBar = [&] (float pos) {
        // The look is handed both the slider and a position, so the two are set alike; otherwise a
        // text read from the slider could disagree with the filled part.
        bar.setValue (pos, juce::dontSendNotification);
        return paintImage (120, 24, [&] (juce::Graphics& g) { look.drawRotarySlider (g, 0, 0, 120, 24, pos, 0.0f, 1.0f, bar); });
    };

    const auto countPixels = [] (const juce::Image& image, int fromX, int toX, bool (*test) (juce::Colour)) {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = fromX; x < toX; ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    };

    const auto empty = drawBar (0.0f);
    EXPECT_EQ (countPixels (empty, 0, 120, isRed), 0);
    EXPECT_GT (countPixels (empty, 0, 120, isWhitish), 10); // the value text
    EXPECT_NEAR (empty.getPixelAt (3, 12).getAlpha(), 204, 2);

    // Half of 120 px ends at 60. Counting from 64 leaves 4 px for a soft edge of the fill.
    const auto half = drawBar (0.5f);
    EXPECT_GT (countPixels (half, 0, 30, isRed), 100);
    EXPECT_EQ (countPixels (half, 64, 120, isRed), 0);
}

TEST (Look, fontsUseTheEmbeddedFaces)
{
    const auto bodyBold = ui::bodyFont (12.0f, juce::Font::bold);
    EXPECT_EQ (ui::bodyFont (12.0f).getTypefacePtr()->getName(), "Barlow");
    EXPECT_TRUE (bodyBold.isBold());
    EXPECT_EQ (ui::condensedFont (12.0f).getTypefacePtr()->getName(), "Barlow Condensed");
    EXPECT_EQ (ui::headlineFont (17.0f).getTypefacePtr()->getName(), "Michroma");
    EXPECT_FLOAT_EQ (ui::headlineFont (17.0f).getHeight(), 17.0f);

    // Bold is a cut of its own, not a lost style.
    const auto render = [] (const juce::Font& font) {
        return paintImage (120, 30, [&] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText ("Quenzel", 0, 0, 120, 30, juce::Justification::centredLeft);
        });
    };
    const auto plainImage = render (ui::bodyFont (20.0f));
    const auto boldImage = render (ui::bodyFont (20.0f, juce::Font::bold));
    int differing = 0;

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            differing += plainImage.getPixelAt (x, y) != boldImage.getPixelAt (x, y) ? 1 : 0;

    // If bold fell back to the regular face, the two pictures would be equal and the count 0.
    EXPECT_GT (differing, 50);

    const juce::String title ("DRAG BUILD TO DAW");
    // Both widths are measured at height 14, so bodyBold, made at 12, is resized first.
    EXPECT_LT (ui::condensedFont (14.0f).getStringWidthFloat (title), 0.9f * bodyBold.withHeight (14.0f).getStringWidthFloat (title));
}

TEST (Look, fontsNamedAnywhereGetTheEmbeddedFacesWhileALookLives)
{
    const auto* frameworkDefault = &juce::LookAndFeel::getDefaultLookAndFeel();
    {
        ui::Look look;
        // Two looks live at once. They go in reverse order at the end of the scope, second before
        // look, and the default is compared after that.
        ui::Look second;

        juce::Label label;
        EXPECT_EQ (label.getFont().getTypefacePtr()->getName(), "Barlow");
        EXPECT_EQ (label.getFont().getTypefacePtr()->getStyle(), "Regular");

        // These families are not embedded. The name with Condensed in it leads to the condensed
        // face, the other to the body face in the style asked for. Comparing pointers demands the
        // very same typeface, not one with an equal name.
        EXPECT_EQ (juce::Font ("Avenir Next", 12.0f, juce::Font::bold).getTypefacePtr(), ui::bodyFont (12.0f, juce::Font::bold).getTypefacePtr());
        EXPECT_EQ (juce::Font ("Avenir Next Condensed", 12.0f, juce::Font::plain).getTypefacePtr(), ui::condensedFont (12.0f).getTypefacePtr());

        // A style change on one of the kit's fonts resolves by family name, and stays embedded.
        EXPECT_EQ (ui::bodyFont (14.0f).boldened().getTypefacePtr(), ui::bodyFont (14.0f, juce::Font::bold).getTypefacePtr());

        // Windows without an editor behind them draw with the theme too.
        EXPECT_NE (dynamic_cast<ui::Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), frameworkDefault);
}

TEST (Look, buttonAndMenuFonts)
{
    ui::Look look;
    juce::TextButton button;
    juce::ComboBox box;

    // 20 x 0.62 = 12.4. The same factor would make 14.26 of 23, but 14 comes back, so the height
    // is capped.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 20).getHeight(), 12.4f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 23).getHeight(), 14.0f);
    EXPECT_EQ (look.getTextButtonFont (button, 20).getTypefacePtr(), ui::condensedFont (10.0f).getTypefacePtr());
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 14.0f);
    EXPECT_FALSE (look.getPopupMenuFont().isBold());
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 13.0f);
}

TEST (Look, panelContentAreaSitsBelowTheTitle)
{
    // The insets are 10 px at each side, 28 on top and 6 at the bottom: 300 - 20 = 280 and 200 -
    // 34 = 166. A 12 x 20 panel is smaller than its insets, so both sizes stop at 0 while the
    // corner still moves by 10 and 28.
    EXPECT_EQ (ui::panelContentArea ({ 10, 20, 300, 200 }), juce::Rectangle<int> (20, 48, 280, 166));
    EXPECT_EQ (ui::panelContentArea ({ 0, 0, 12, 20 }), juce::Rectangle<int> (10, 28, 0, 0));
}

TEST (Look, knobSliderHandsTheRightButtonToItsHook)
{
    ui::KnobSlider knob;
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5);
    knob.setBounds (0, 0, 60, 80);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);

    const auto rightDrag = [&knob] {
        knob.mouseDown (mouseEvent (knob, { 30, 40 }, rightButton));
        knob.mouseDrag (mouseEvent (knob, { 30, 0 }, rightButton, { 30, 40 }));
        knob.mouseUp (mouseEvent (knob, { 30, 0 }, rightButton, { 30, 40 }));
    };

    int clicks = 0;
    // With a hook set, the press calls it once and the 40 px drag that follows must not turn the
    // knob. Without one, the same gesture raises the value.
    knob.onRightClick = [&clicks] { ++clicks; };
    rightDrag();
    EXPECT_EQ (clicks, 1);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);

    knob.onRightClick = nullptr;
    rightDrag();
    EXPECT_GT (knob.getValue(), 0.5);
}
