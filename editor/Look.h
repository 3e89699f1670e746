#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The editor's visual vocabulary: themes, fixed colour tables, fonts, the look-and-feel and
// the rotary knob. Everything here runs on the message thread.
namespace ui
{
    /** One colour theme, a read-only record of the theme table. */
    struct Theme
    {
        juce::String name;
        juce::Colour bg;      // window background
        juce::Colour panel;   // panel and button fill
        juce::Colour outline; // outlines, unlit tracks, slider background
        juce::Colour accent;  // highlights, value arcs, selected items
        juce::Colour dimText; // captions and secondary text
        juce::Colour panelHi; // a slightly lighter panel shade
    };

    static constexpr int numThemes = 6;

    /** The theme of the process-wide index that every open editor draws with. */
    const Theme& currentTheme();

    /** Sets the process-wide theme index, held to 0..5. */
    void setTheme (int index);
    int currentThemeIndex();

    /** The six theme names in table order; a position in this list is a theme index. */
    juce::StringArray themeNames();

    /** Entries of the fixed colour tables; an index outside a table takes its nearest end. */
    juce::Colour laneColour (int lane);
    juce::Colour chopActionColour (int action);
    juce::Colour bandColour (int band);

    //==============================================================================
    // Fonts are made from the typefaces embedded in the program, never looked up by family
    // name: a family the system lacks would silently lose its bold cut.

    /** Body text at that height; styleFlags are the framework's (plain, bold, underlined). */
    juce::Font bodyFont (float height, int styleFlags = juce::Font::plain);

    /** Condensed bold, for titles and buttons. */
    juce::Font condensedFont (float height);

    /** The headline face (Michroma); condensedFont when it cannot be made. */
    juce::Font headlineFont (float height);

    //==============================================================================
    /** Draws a titled panel box. */
    void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                    juce::Colour titleColour, const juce::String& subtitle);

    /** The area inside a panel of drawPanel, below its title. */
    juce::Rectangle<int> panelContentArea (juce::Rectangle<int> area);

    /** Turns a slider into a horizontal bar control, drawn by Look::drawRotarySlider. */
    void styleAsBar (juce::Slider& slider, juce::Colour trackColour);

    /** The small triangles that stand for "▾", "▸" and "◀": the embedded faces lack those glyphs.
        Drawn as a glyph of that font height would sit in the area. */
    enum class ArrowGlyph
    {
        down,
        right,
        left
    };

    void drawArrowGlyph (juce::Graphics& g, ArrowGlyph arrow, juce::Rectangle<float> area,
                         float fontHeight, juce::Justification justification);

    /** The width drawArrowGlyph takes at that font height, for laying it out after a text. */
    float arrowGlyphWidth (float fontHeight) noexcept;

    //==============================================================================
    /** Sizes of a knob drawn in a width x height box. */
    struct KnobGeometry
    {
        float radius = 0.0f;     // of the value track
        float track = 0.0f;      // thickness of the track and the value arc
        float glow = 0.0f;       // thickness of the glow under the value arc
        float liveRadius = 0.0f; // of the live overlay's inner arc
    };

    KnobGeometry knobGeometry (int width, int height) noexcept;

    //==============================================================================
    /** The editor's look-and-feel. While any Look exists, a shared one of its kind is the
        process's default look-and-feel too, so that fonts asked for by family name ("Avenir
        Next", "Avenir Next Condensed", the default sans-serif) and windows that have no
        component of the editor behind them get the embedded faces and the theme. */
    class Look final : public juce::LookAndFeel_V4
    {
    public:
        Look();
        ~Look() override;

        /** Sets the colour scheme and colour overrides from currentTheme. */
        void applyThemeColours();

        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        juce::Font getPopupMenuFont() override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;

        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    private:
        struct ProcessDefault;
        struct DefaultTag
        {
        };

        explicit Look (DefaultTag);
        void setThemeColours();

        std::shared_ptr<ProcessDefault> processDefault;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
    };

    //==============================================================================
    /** The rotary knob: a rotary vertical-drag slider with its text box below, whose right
        button can be handed to its owner instead of dragging it. */
    class KnobSlider final : public juce::Slider
    {
    public:
        KnobSlider();

        /** When set, a right-button press calls it, and the right-button drag and release
            that follow change nothing. */
        std::function<void()> onRightClick;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        bool rightButtonTaken (const juce::MouseEvent& e) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
    };
}
