/*
 * Supplies the editor's theme colours, embedded fonts, shared drawing routines and slider
 * behaviour. One theme index selects the row that painting code reads through currentTheme, while
 * a Look copies the colours and needs applyThemeColours to follow a change. The first
 * default-constructed Look also installs a shared Look as the process default, so that fonts made
 * elsewhere in the framework resolve through getTypefaceForFont to the embedded faces. Sliders
 * carry their display state as named properties, which drawRotarySlider reads on each paint.
 */
#include "editor/Look.h"

#include "processor/Resources.h"

#include <algorithm>
#include <array>

namespace ui
{
    namespace
    {
        // Row order is the theme index that setTheme takes and themeNames lists, so moving a row
        // changes what an index selects.
        const std::array<Theme, numThemes>& themeTable()
        {
            static const std::array<Theme, numThemes> table {
                { { "Ember", juce::Colour (0xff101216), juce::Colour (0xff181b21), juce::Colour (0xff2a2f38), juce::Colour (0xffff7a2f), juce::Colour (0xff8a93a3), juce::Colour (0xff1b1e26) },
                  { "Acid", juce::Colour (0xff0e110e), juce::Colour (0xff161a16), juce::Colour (0xff283028), juce::Colour (0xffc6ff3a), juce::Colour (0xff8b998b), juce::Colour (0xff1a1f1a) },
                  { "Rose", juce::Colour (0xff120f12), juce::Colour (0xff1c171c), juce::Colour (0xff302830), juce::Colour (0xffff4f8b), juce::Colour (0xff9a8a96), juce::Colour (0xff221c22) },
                  { "Violet", juce::Colour (0xff100f16), juce::Colour (0xff181722), juce::Colour (0xff2b2a3a), juce::Colour (0xffa78bfa), juce::Colour (0xff8e8aa3), juce::Colour (0xff1d1c28) },
                  { "Gold", juce::Colour (0xff12110d), juce::Colour (0xff1b1a14), juce::Colour (0xff302d22), juce::Colour (0xffffc53d), juce::Colour (0xff9c9682), juce::Colour (0xff211f18) },
                  { "Mono", juce::Colour (0xff0f0f10), juce::Colour (0xff18181a), juce::Colour (0xff2c2c30), juce::Colour (0xffe8ecf2), juce::Colour (0xff8a8a90), juce::Colour (0xff1c1c1f) } }
            };

            return table;
        }

        // Lane order: build, pitch, hp, lp, reverb, delay, vol, gate, width, pan, lfoDepth,
        // lfoRate, glitch, hitRate, bomber.
        constexpr std::array<juce::uint32, 15> laneColours {
            0xffe2e8f0, 0xffffd23f, 0xffff6b6b, 0xff4cd964, 0xffa78bfa, 0xff2dd4bf, 0xffff9f43, 0xfff472b6,
            0xff93c5fd, 0xffc6ff3a, 0xff34d399, 0xfffbbf24, 0xfff43f5e, 0xff60a5fa, 0xff3fd1ff
        };

        // By chop action code: erase, repeat 1/8 .. 1/64, pitch -12, +12, reverse, short decay,
        // mute, tape slow, release, swell.
        constexpr std::array<juce::uint32, 13> chopActionColours {
            0xff8a93a3, 0xff3fd1ff, 0xff60a5fa, 0xffa78bfa, 0xffe879f9, 0xffff9f43, 0xffffd23f,
            0xff2dd4bf, 0xfff472b6, 0xff9ca3af, 0xffff6b6b, 0xffc084fc, 0xff86efac
        };

        constexpr std::array<juce::uint32, 3> bandColours { 0xffff6b6b, 0xffffd23f, 0xff3fd1ff };

        // One value for the whole process, so editors open side by side share a theme. setTheme
        // alone writes it and clamps it, which is why currentTheme can index the table without a
        // check.
        int themeIndex = 0;

        // Out-of-range indices take the nearest entry: with the three band colours, 5 gives the
        // last one and -1 the first.
        template <size_t size>
        juce::Colour tableColour (const std::array<juce::uint32, size>& table, int index)
        {
            return juce::Colour (table[(size_t) juce::jlimit (0, (int) size - 1, index)]);
        }

        //==============================================================================
        juce::Typeface::Ptr typefaceFromResource (const char* resourceName)
        {
            int size = 0;

            if (const auto* data = resources::getNamedResource (resourceName, size); data != nullptr && size > 0)
                return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

            return nullptr;
        }

        /** The embedded faces, made on first use and kept until the framework shuts down:
            released with its other singletons, before the static destructors, since glyphs
            that a face keeps are counted by the leak checker. */
        class Faces final : private juce::DeletedAtShutdown
        {
        public:
            Faces() = default;
            // Clears the static pointer, so that getInstance cannot hand out the deleted object.
            ~Faces() override { clearSingletonInstance(); }

            juce::Typeface::Ptr body = typefaceFromResource ("BarlowRegular_ttf");
            juce::Typeface::Ptr bodyBold = typefaceFromResource ("BarlowBold_ttf");
            juce::Typeface::Ptr condensedBold = typefaceFromResource ("BarlowCondensedBold_ttf");
            juce::Typeface::Ptr headline = typefaceFromResource ("MichromaRegular_ttf");

            // False permits a new instance after deletion, needed when a host closes the last
            // plug-in instance, which shuts the framework down, and opens another in the same
            // process.
            JUCE_DECLARE_SINGLETON (Faces, false)
        };

        JUCE_IMPLEMENT_SINGLETON (Faces)

        const Faces& faces()
        {
            return *Faces::getInstance();
        }

        // The style counts only for the fallback font, since an embedded face has its weight built
        // in.
        juce::Font fontOf (const juce::Typeface::Ptr& face, float height, int fallbackStyle)
        {
            if (face == nullptr)
                return juce::Font (height, fallbackStyle);

            return juce::Font (face).withHeight (height);
        }

        // The family names the pages and the framework ask for, answered with the embedded faces.
        constexpr std::array<const char*, 2> bodyFamilies { "Avenir Next", "Barlow" };
        constexpr std::array<const char*, 2> condensedFamilies { "Avenir Next Condensed", "Barlow Condensed" };
        constexpr std::array<const char*, 1> headlineFamilies { "Michroma" };

        // The whole name must match, case included, so "Avenir Next Condensed" is not taken for
        // "Avenir Next".
        template <size_t size>
        bool isOneOf (const juce::String& name, const std::array<const char*, size>& families)
        {
            return std::any_of (families.begin(), families.end(), [&name] (const char* family) { return name == family; });
        }

        juce::Path arrowPath (ArrowGlyph arrow, juce::Rectangle<float> box)
        {
            juce::Path path;

            if (arrow == ArrowGlyph::down)
                path.addTriangle (box.getTopLeft(), box.getTopRight(), { box.getCentreX(), box.getBottom() });
            else if (arrow == ArrowGlyph::left)
                path.addTriangle (box.getTopRight(), box.getBottomRight(), { box.getX(), box.getCentreY() });
            else
                path.addTriangle (box.getTopLeft(), box.getBottomLeft(), { box.getRight(), box.getCentreY() });

            return path;
        }
    }

    //==============================================================================
    const Theme& currentTheme()
    {
        return themeTable()[(size_t) themeIndex];
    }

    // Changes the index only and repaints nothing. An index outside the table lands on the nearest
    // theme.
    void setTheme (int index)
    {
        themeIndex = juce::jlimit (0, numThemes - 1, index);
    }

    int currentThemeIndex()
    {
        return themeIndex;
    }

    juce::StringArray themeNames()
    {
        juce::StringArray names;

        for (const auto& theme : themeTable())
            names.add (theme.name);

        return names;
    }

    juce::Colour laneColour (int lane)
    {
        return tableColour (laneColours, lane);
    }
    juce::Colour chopActionColour (int action)
    {
        return tableColour (chopActionColours, action);
    }
    juce::Colour bandColour (int band)
    {
        return tableColour (bandColours, band);
    }

    //==============================================================================
    juce::Font bodyFont (float height, int styleFlags)
    {
        const bool bold = (styleFlags & juce::Font::bold) != 0;
        // Only the bold flag is passed on, and underline is added afterwards because fontOf
        // ignores the style when an embedded face exists. Other flags, such as italic, have no
        // effect.
        auto font = fontOf (bold ? faces().bodyBold : faces().body, height, styleFlags & juce::Font::bold);

        if ((styleFlags & juce::Font::underlined) != 0)
            font.setUnderline (true);

        return font;
    }

    juce::Font condensedFont (float height)
    {
        return fontOf (faces().condensedBold, height, juce::Font::bold);
    }

    juce::Font headlineFont (float height)
    {
        // The substitute here is the condensed face, not the system font that fontOf would give,
        // so null is handled first.
        if (faces().headline == nullptr)
            return condensedFont (height);

        return juce::Font (faces().headline).withHeight (height);
    }

    //==============================================================================
    void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                    juce::Colour titleColour, const juce::String& subtitle)
    {
        const auto& theme = currentTheme();
        const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

        g.setColour (theme.panel);
        g.fillRoundedRectangle (area.toFloat(), 8.0f);

        g.setColour (theme.outline);
        // Inset by half a pixel so the 1 px line covers whole pixels and stays inside the area: at
        // x = 0 and w = 100 it is centred on 0.5 and 99.5.
        g.drawRoundedRectangle ({ (float) x + 0.5f, (float) y + 0.5f, (float) std::max (w - 1, 0), (float) std::max (h - 1, 0) }, 8.0f, 1.0f);

        const juce::Rectangle<int> titleArea { x + 12, y + 6, std::max (w - 24, 0), std::min (std::max (h - 12, 0), 18) };
        const auto titleFont = condensedFont (15.0f);
        g.setColour (titleColour);
        g.setFont (titleFont);
        g.drawText (title, titleArea, juce::Justification::topLeft, true);

        if (subtitle.isEmpty())
            return;

        // The subtitle gets what the title leaves, after a 16 px gap: with w = 200 and a 60 px
        // title it starts at x + 88 and is 100 px wide. A title that fills the row leaves width 0.
        const auto tw = juce::roundToInt (titleFont.getStringWidthFloat (title));
        const juce::Rectangle<int> subtitleArea { x + 12 + tw + 16, titleArea.getY(), std::max (titleArea.getWidth() - tw - 16, 0), titleArea.getHeight() };
        g.setColour (theme.dimText);
        g.setFont (bodyFont (10.0f));
        g.drawFittedText (subtitle, subtitleArea, juce::Justification::centredRight, 1, 0.8f);
    }

    juce::Rectangle<int> panelContentArea (juce::Rectangle<int> area)
    {
        // The top 28 px clear the title, which ends at 24, and 6 px stay free below: a 200 x 100
        // panel leaves 180 x 66.
        return { area.getX() + 10, area.getY() + 28, std::max (area.getWidth() - 20, 0), std::max (area.getHeight() - 34, 0) };
    }

    void styleAsBar (juce::Slider& slider, juce::Colour trackColour)
    {
        // The style stays rotary although a bar is shown, since painting then reaches
        // drawRotarySlider, where the "bar" property selects the bar. The text box goes because
        // the bar draws its own value.
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.getProperties().set ("bar", true);
        slider.setColour (juce::Slider::trackColourId, trackColour);
        slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        slider.setMouseDragSensitivity (160);
    }

    float arrowGlyphWidth (float fontHeight) noexcept
    {
        return fontHeight * 0.7f;
    }

    void drawArrowGlyph (juce::Graphics& g, ArrowGlyph arrow, juce::Rectangle<float> area,
                         float fontHeight, juce::Justification justification)
    {
        // A glyph-sized cell placed like text, holding a triangle about as large as the font's
        // x-height.
        const auto cell = juce::Rectangle<float> (arrowGlyphWidth (fontHeight), fontHeight);
        const auto placed = justification.appliedToRectangle (cell, area);
        // At a font height of 10 the cell is 7 x 10 and the triangle 5.6 by 4.2; the long side is
        // the base, so it lies across for a down arrow and upright for the others.
        const auto longSide = fontHeight * 0.56f, shortSide = fontHeight * 0.42f;
        const auto box = arrow == ArrowGlyph::down ? juce::Rectangle<float> (longSide, shortSide)
                                                   : juce::Rectangle<float> (shortSide, longSide);
        g.fillPath (arrowPath (arrow, box.withCentre (placed.getCentre())));
    }

    KnobGeometry knobGeometry (int width, int height) noexcept
    {
        KnobGeometry geometry;
        // The 4 px margin holds the outer half of the glow stroke, at most 3.5 px. A 40 x 50 knob
        // has radius 16 and live radius 10; a 30 x 30 one has radius 11, counts as small and gets
        // 7. Sizes of 8 px or less give no positive radius, and drawRotarySlider then leaves the
        // knob out.
        geometry.radius = (float) std::min (width, height) / 2.0f - 4.0f;

        const bool small = geometry.radius < 14.0f;
        geometry.track = small ? 2.2f : 3.0f;
        geometry.glow = small ? 5.0f : 7.0f;
        geometry.liveRadius = geometry.radius - (small ? 4.0f : 6.0f);
        return geometry;
    }

    //==============================================================================
    /** The shared Look that stands as the process's default while any editor Look lives; the
        last Look to go takes it down again, before it is deleted. */
    struct Look::ProcessDefault
    {
        // The tag constructor is essential: the default one would ask for a ProcessDefault again
        // while this one is being built. The former default is noted in the initialiser list,
        // before the body replaces it.
        ProcessDefault()
            : look (DefaultTag {})
            , previous (&juce::LookAndFeel::getDefaultLookAndFeel())
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            // Faces already cached were resolved through the former default; clearing makes fonts
            // ask the new one.
            juce::Typeface::clearTypefaceCache();
        }

        ~ProcessDefault()
        {
            // Steps back only if no other default has been set meanwhile. The former default is
            // held weakly because it may be gone by now; null then returns the framework to its
            // built-in look.
            if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
                juce::LookAndFeel::setDefaultLookAndFeel (previous.get());

            juce::Typeface::clearTypefaceCache();
        }

        Look look;
        juce::WeakReference<juce::LookAndFeel> previous;
    };

    Look::Look()
    {
        // Weak, so that the Looks alone own the default; a strong static reference would keep it
        // alive until the static destructors, after the framework has shut down.
        static std::weak_ptr<ProcessDefault> sharedDefault;
        auto existing = sharedDefault.lock();

        if (existing == nullptr)
        {
            existing = std::make_shared<ProcessDefault>();
            sharedDefault = existing;
        }

        // Must be stored before applyThemeColours, which recolours the shared default through it;
        // a default made earlier may still carry the colours of another theme.
        processDefault = std::move (existing);
        applyThemeColours();
    }

    // Used for the shared default itself: processDefault stays empty, which ends the recursion and
    // keeps the object from owning itself.
    Look::Look (DefaultTag)
    {
        setThemeColours();
    }

    Look::~Look() = default;

    // Has to run after setTheme for the new colours to be taken over. Components with no Look
    // assigned draw with the process default, so that one is updated too.
    void Look::applyThemeColours()
    {
        setThemeColours();

        if (processDefault != nullptr)
            processDefault->look.setThemeColours();
    }

    void Look::setThemeColours()
    {
        const auto& t = currentTheme();
        const auto white = juce::Colours::white;

        // Has to come first: setting the scheme resets the framework's colour ids, which would
        // undo the setColour calls below.
        setColourScheme ({ t.bg, t.panel, t.panel.brighter (0.08f), t.outline.brighter (0.3f), juce::Colour (0xffe8ecf2),
                           t.panel.brighter (0.08f), white, t.accent, white });

        setColour (juce::Slider::rotarySliderFillColourId, t.accent);
        setColour (juce::Slider::thumbColourId, white);
        // The cast selects the 0..255 overload of withAlpha; 140 is about 55 % opacity.
        setColour (juce::Slider::trackColourId, t.accent.withAlpha ((juce::uint8) 140));
        setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        setColour (juce::Slider::backgroundColourId, t.outline);
        setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd8dde6));
        setColour (juce::ToggleButton::tickColourId, t.accent);
        setColour (juce::TextButton::buttonColourId, t.panel);
        setColour (juce::TextButton::buttonOnColourId, t.accent);
        setColour (juce::TextButton::textColourOnId, juce::Colours::black);
        setColour (juce::ComboBox::backgroundColourId, t.panel.brighter (0.05f));
        setColour (juce::ComboBox::outlineColourId, t.outline);
        setColour (juce::PopupMenu::backgroundColourId, t.panel);
        setColour (juce::PopupMenu::highlightedBackgroundColourId, t.accent.withAlpha ((juce::uint8) 217));
        setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
    }

    // A font with no named family asks for the default sans-serif name and so gets the embedded
    // body face. Bold matters only there, since the condensed and headline families have one face
    // each. Unknown names, and faces that failed to load, go on to the framework's own lookup.
    juce::Typeface::Ptr Look::getTypefaceForFont (const juce::Font& font)
    {
        const auto name = font.getTypefaceName();
        const auto& embedded = faces();
        juce::Typeface::Ptr face;

        if (name == juce::Font::getDefaultSansSerifFontName() || isOneOf (name, bodyFamilies))
            face = font.isBold() ? embedded.bodyBold : embedded.body;
        else if (isOneOf (name, condensedFamilies))
            face = embedded.condensedBold;
        else if (isOneOf (name, headlineFamilies))
            face = embedded.headline;

        return face != nullptr ? face : juce::LookAndFeel_V4::getTypefaceForFont (font);
    }

    juce::Font Look::getTextButtonFont (juce::TextButton&, int buttonHeight)
    {
        return condensedFont (std::min (0.62f * (float) buttonHeight, 14.0f));
    }

    juce::Font Look::getPopupMenuFont()
    {
        return bodyFont (14.0f);
    }

    juce::Font Look::getComboBoxFont (juce::ComboBox&)
    {
        return bodyFont (13.0f);
    }

    // Display state comes from properties tested by presence, not value: "bar" replaces the knob,
    // "live" adds an inner arc, "liveBipolar" starts that arc at the centre and "off" dims the
    // knob. To end a state, remove the property; setting it to false leaves it in force.
    void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                 float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
    {
        const auto& t = currentTheme();
        const auto& properties = slider.getProperties();

        if (properties.contains ("bar"))
        {
            const juce::Rectangle<float> bar { (float) x + 1.0f, (float) y + 1.0f, (float) std::max (width - 2, 0), (float) std::max (height - 2, 0) };

            g.setColour (t.outline.withAlpha ((juce::uint8) 204));
            g.fillRoundedRectangle (bar, 4.0f);

            const auto valueWidth = std::max (bar.getWidth() * sliderPos, 0.0f);

            if (valueWidth > 0.0f)
            {
                g.setColour (slider.findColour (juce::Slider::trackColourId));
                g.fillRoundedRectangle (bar.withWidth (valueWidth), 4.0f);
            }

            g.setColour (juce::Colours::white);
            g.setFont (bodyFont (std::min (0.62f * (float) height, 12.5f), juce::Font::bold));
            // Goes through getTextFromValue so that the bar shows the slider's installed text
            // function, as there is no text box to do it.
            g.drawFittedText (slider.getTextFromValue (slider.getValue()),
                              { juce::roundToInt ((float) x + 5.0f), juce::roundToInt ((float) y + 1.0f),
                                juce::roundToInt (std::max (bar.getWidth() - 8.0f, 0.0f)), juce::roundToInt (bar.getHeight()) },
                              juce::Justification::centred, 1, 0.8f);
            return;
        }

        const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
        const auto geometry = knobGeometry (width, height);
        const auto r = geometry.radius;
        const auto cx = (float) x + (float) width / 2.0f;
        const auto cy = (float) y + (float) height / 2.0f;
        const auto range = rotaryEndAngle - rotaryStartAngle;
        const auto valueAngle = rotaryStartAngle + sliderPos * range;
        // Angles run clockwise from twelve o'clock in radians, the same convention as
        // addCentredArc, so dots land on their arcs: angle 0 lies straight above the centre, pi /
        // 2 to its right.
        const auto pointAt = [cx, cy] (float angle, float distance) {
            return juce::Point<float> (cx + distance * std::sin (angle), cy - distance * std::cos (angle));
        };
        const auto strokeArc = [&g, cx, cy] (float radius, float from, float to, float thickness) {
            juce::Path arc;
            arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
            g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };

        if (r > 0.0f)
        {
            g.setColour (t.outline);
            strokeArc (r, rotaryStartAngle, rotaryEndAngle, geometry.track);

            g.setColour (fill.withAlpha ((juce::uint8) 64));
            strokeArc (r, rotaryStartAngle, valueAngle, geometry.glow);
            g.setColour (fill);
            strokeArc (r, rotaryStartAngle, valueAngle, geometry.track);

            // The inner parts scale with the radius: r = 20 gives a body radius of 13.2 and puts
            // the pointer dot about 9 px from the centre.
            const auto k = 0.66f * r;
            const juce::Rectangle<float> body { cx - k, cy - k, 2.0f * k, 2.0f * k };
            g.setGradientFill (juce::ColourGradient (t.panel.brighter (0.18f), cx, cy - k, t.panel.darker (0.2f), cx, cy + k, false));
            g.fillEllipse (body);
            g.setColour (t.outline.brighter (0.25f));
            g.drawEllipse (body, 1.0f);

            g.setColour (fill);
            g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (pointAt (valueAngle, 0.68f * k)));

            if (properties.contains ("live"))
            {
                const auto live = juce::jlimit (0.0f, 1.0f, (float) static_cast<double> (properties["live"]));
                // The arc starts from the middle of the range for bipolar values and from the low
                // end otherwise: live = 0.25 is drawn from 25 % to 50 %, or from 0 to 25 %.
                const auto reference = properties.contains ("liveBipolar") ? (rotaryStartAngle + rotaryEndAngle) / 2.0f : rotaryStartAngle;
                const auto liveAngle = rotaryStartAngle + live * range;
                const auto ri = geometry.liveRadius;

                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 217));
                strokeArc (ri, std::min (liveAngle, reference), std::max (liveAngle, reference), 2.0f);
                g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (pointAt (liveAngle, ri)));
            }
        }

        if (properties.contains ("off"))
        {
            // Reaches over the full glow, and painting it last veils the live arc as well.
            const auto dim = std::max (r + 4.0f, 0.0f);
            g.setColour (t.bg.withAlpha ((juce::uint8) 140));
            g.fillEllipse (cx - dim, cy - dim, 2.0f * dim, 2.0f * dim);
        }
    }

    //==============================================================================
    KnobSlider::KnobSlider()
        : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow)
    {
    }

    // Without a callback the right button is left to the base class. On release, mods still names
    // the button that was held, so one test serves all three handlers.
    bool KnobSlider::rightButtonTaken (const juce::MouseEvent& e) const
    {
        return e.mods.isRightButtonDown() && onRightClick != nullptr;
    }

    void KnobSlider::mouseDown (const juce::MouseEvent& e)
    {
        if (rightButtonTaken (e))
        {
            // The base class does not see this press, so no drag starts and the value stays as it
            // is.
            onRightClick();
            return;
        }

        juce::Slider::mouseDown (e);
    }

    void KnobSlider::mouseDrag (const juce::MouseEvent& e)
    {
        // A drag whose press was withheld must be withheld too, and so must its release, as the
        // base class has no gesture under way.
        if (! rightButtonTaken (e))
            juce::Slider::mouseDrag (e);
    }

    void KnobSlider::mouseUp (const juce::MouseEvent& e)
    {
        if (! rightButtonTaken (e))
            juce::Slider::mouseUp (e);
    }
}
