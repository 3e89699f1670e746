/*
 * Builds the plugin's window, binds its controls to the processor, and then keeps the views in
 * step by polling on a timer. An edit is stored in the processor first; the views follow at once
 * through selectLane, refreshLaneKnobs or refreshAll, or on a tick that finds a change count or
 * value different from the one last seen. The "last" members hold those seen values. setPage turns
 * the page and the MIDI-only mode into visibility, and resized turns the visible tabs into
 * positions, so a mode change needs setPage first and resized after it.
 */
#include "editor/PluginEditor.h"

#include "edition/Edition.h"
#include "editor/Dialogs.h"
#include "editor/KnobMenu.h"
#include "editor/KnobStrip.h"
#include "engine/EngineSettings.h"
#include "engine/HitLists.h"
#include "engine/Lanes.h"
#include "engine/Modulation.h"
#include "processor/ChoiceLists.h"
#include "processor/Resources.h"

#include <algorithm>
#include <cmath>

namespace
{

    // The order is that of the page indices: entry i labels tabs[i], whose click opens page i.
    const char* const tabCaptions[window::numPages] { "BUILD", "PATTERN", "LFO", "MOD", "FX", "SIDECHAIN", "SETUP" };

    constexpr juce::uint32 bomberColour = 0xff3fd1ff;
    constexpr juce::uint32 headerKnobColour = 0xffd8dde6;
    // Bounds both the title's box and the strip that timerCallback repaints. The tempo line ends
    // at 31 + 26 = 57, just inside it; a smaller value would leave part of the tempo stale.
    constexpr int headerBandHeight = 58;

    /** The logo, decoded on first use and kept until the framework shuts down, when its
        pixels go with the other singletons, before the leak checker counts. */
    class Logo final : private juce::DeletedAtShutdown
    {
    public:
        Logo() = default;
        // Without this the singleton pointer would still refer to the deleted object, and a later
        // getInstance would return it.
        ~Logo() override { clearSingletonInstance(); }

        juce::Image image = decode();

        JUCE_DECLARE_SINGLETON (Logo, false)

    private:
        static juce::Image decode()
        {
            int size = 0;
            const auto* data = resources::getNamedResource ("hollowmerelogo_png", size);
            // A missing or empty resource gives a null image, which paintHeader leaves out after
            // its isValid test.
            return data != nullptr && size > 0 ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
        }
    };

    JUCE_IMPLEMENT_SINGLETON (Logo)

    void clearLiveValue (juce::Component& component)
    {
        // The repaint happens only when there was a value to remove, so the idle ticks that call
        // this for the knobs cost no painting.
        if (component.getProperties().contains ("live"))
        {
            component.getProperties().remove ("live");
            component.repaint();
        }
    }

    bool isLetter (const juce::KeyPress& key, char upperCase) noexcept
    {
        // A letter's key code may come in either case: for 'Z' both 90 and 122 match. The argument
        // must be the capital.
        const auto code = key.getKeyCode();
        return code == upperCase || code == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) upperCase);
    }
}

//==============================================================================
TavelikAudioProcessorEditor::TavelikAudioProcessorEditor (TavelikAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , midiLearn (p)
    , processor (p)
    , presetBar (p)
    , slots (p)
    , laneBar (p)
    , laneEditor (p)
    , dragOut (p)
    , lfoPage (p)
    , modPage (p)
    , patternPage (p)
    , fxPage (p)
    , sidechainPage (p)
    , setupPage (p)
    , dragMidi (p, true, "DRAG PATTERN TO YOUR MIDI")
{
    addMouseListener (&midiLearn, true);

    // The theme comes before applyThemeColours, which reads it, and both come before the controls
    // are built, because captions take their colour from the current theme when they are styled. A
    // stored index outside 0..5 is held to the nearest end.
    ui::setTheme (juce::jlimit (0, ui::numThemes - 1, processor.themeIndex.load()));
    look.applyThemeColours();
    setLookAndFeel (&look);

    addAndMakeVisible (presetBar);

    for (int page = 0; page < window::numPages; ++page)
    {
        auto& tab = tabs[(size_t) page];
        tab.setButtonText (tabCaptions[page]);
        tab.setClickingTogglesState (true);
        // The group unlights the other tabs on a click. setPage also writes the toggle states
        // itself, silently, so that it is not called back from its own change.
        tab.setRadioGroupId (1);
        tab.onClick = [this, page] { setPage (page); };
        addAndMakeVisible (tab);
    }

    for (auto* child : std::initializer_list<juce::Component*> { &slots, &laneBar, &laneEditor, &dragOut, &animation })
        addAndMakeVisible (child);

    // The pages start hidden; the setPage call at the end of this constructor decides what is
    // shown.
    for (auto* page : std::initializer_list<juce::Component*> { &lfoPage, &modPage, &patternPage, &fxPage, &sidechainPage, &setupPage })
        addChildComponent (page);

    wireCallbacks();
    buildTopRow();
    buildKnobStrip();

    for (auto* knob : { &compKnob, &limitKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (headerKnobColour));
        knob->setMouseDragSensitivity (200);
        // These knobs have no text box. drawHeaderMeter paints their value beside them, so a
        // change has to repaint that area of the window.
        knob->onValueChange = [this] { repaint (meterArea); };
        addAndMakeVisible (*knob);
    }

    compAttachment = ui::attachSlider (processor.apvts, "compThresh", compKnob);
    limitAttachment = ui::attachSlider (processor.apvts, "ceiling", limitKnob);
    compKnob.setTooltip ("Compressor threshold");
    limitKnob.setTooltip ("Limiter ceiling");

    buildBomberStrip();

    tabs[window::buildPage].setToggleState (true, juce::dontSendNotification);
    refreshLaneKnobs();
    setWantsKeyboardFocus (true);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setSize (defaultWidth, defaultHeight);
    sendLookAndFeelChange();

    // Set before the tick run by hand below, so that its time step is measured from here.
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    setPage (window::buildPage);
    // setSize has already caused one layout, but setPage has since decided which tabs are visible,
    // and the layout depends on that.
    resized();
    // One tick by hand brings the views in line with the processor at once, instead of after the
    // first timer interval.
    timerCallback();
    startTimer (timerIntervalMs);
}

TavelikAudioProcessorEditor::~TavelikAudioProcessorEditor()
{
    // Stopped first, so that no tick touches the window while it is being taken apart.
    stopTimer();

    // Menus and dialogs draw with the look, which goes with the members.
    ui::closeDialogs (*this);
    removeMouseListener (&midiLearn);
    // The look is a member of this window, and JUCE requires that no component still uses a
    // look-and-feel when it is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
void TavelikAudioProcessorEditor::wireCallbacks()
{
    // The views are refreshed only when the processor answers true; handleCommandKey treats the
    // undo and redo keys the same way.
    presetBar.onUndo = [this] {
        if (processor.undo())
            refreshAll();
    };

    presetBar.onRedo = [this] {
        if (processor.redo())
            refreshAll();
    };

    // The lane bar has stored any new lane in the processor already.
    laneBar.onChange = [this] { selectLane (processor.selectedLane); };

    // The change comes from the lane editor itself, so this does not go through selectLane, which
    // would also refresh the curve being edited.
    laneEditor.onChange = [this] {
        refreshLaneKnobs();
        laneBar.repaint();
        lfoPage.pullLaneLfo();
    };

    lfoPage.onSelectLane = [this] (int lane) { selectLane (lane); };

    // The look's colours are rebuilt first. Captions then need restyling of their own, because a
    // colour set directly on a label overrides the one from the look and would keep the old theme.
    fxPage.onLookChanged = [this] {
        look.applyThemeColours();
        refreshLaneKnobs();
        restyleCaptions();
        sendLookAndFeelChange();
        repaint();
    };
}

void TavelikAudioProcessorEditor::buildTopRow()
{
    auto& tree = processor.apvts;

    ui::bindComboBox (*this, patternBox, tree, "Pattern", patternNames(), "pattern");
    ui::bindComboBox (*this, lengthBox, tree, "Length", lengthNames(), "length");
    // No parameter is bound here: the shape belongs to the selected lane. applyShapeChoice writes
    // it and followLineShape reads it back.
    ui::bindComboBox (*this, shapeBox, tree, "Line Shape (selected lane)", {}, nullptr);

    const auto shapeNames = curveShapeNames();

    // JUCE keeps item id 0 for "nothing selected", so each shape id is shifted by one: shape 0 is
    // item 1. applyShapeChoice and followLineShape rely on the same shift.
    for (const auto id : curveShapeIds())
        shapeBox.box.addItem (shapeNames[id], id + 1);

    // This text appears when followLineShape selects id 0, which it does for a negative shape.
    shapeBox.box.setTextWhenNothingSelected ("Custom / flat");
    shapeBox.box.onChange = [this] { applyShapeChoice(); };

    ui::bindComboBox (*this, tapeStopBox, tree, "Tape Stop (before drop)", tapeStopNames(), "tapeStop");
    ui::bindComboBox (*this, dropGapBox, tree, "Drop Gap (silence before drop)", rateChoices(), "dropGap");
    ui::bindComboBox (*this, endFillBox, tree, "End Fill (last bar)", endFillNames(), "endFill");
    ui::bindComboBox (*this, offsetBox, tree, "Start", offsetNames(), "offset");
    offsetBox.box.setTooltip ("Where the build sits on your song grid: -8 .. +8 bars (same as SETUP > Grid Offset)");

    const auto lockNames = TavelikAudioProcessor::lockSectionNames();
    // indexOf gives -1 for a name that is not in the list; setLock and isLocked check the range
    // before they use these as array indices.
    patternLockSection = lockNames.indexOf ("Pattern + sequence");
    lengthLockSection = lockNames.indexOf ("Length");

    for (auto* toggle : { &patternLockToggle, &lengthLockToggle })
    {
        toggle->setTooltip ("Keep this when presets change / RND");
        addAndMakeVisible (*toggle);
    }

    patternLockToggle.onClick = [this] { setLock (patternLockSection, patternLockToggle.getToggleState()); };
    lengthLockToggle.onClick = [this] { setLock (lengthLockSection, lengthLockToggle.getToggleState()); };

    tailToggle.setTooltip ("Tail: in the drop gap only the dry sound stops - the reverb and echo tails ring on through the gap");
    gapTailAttachment = ui::attachButton (tree, "gapTail", tailToggle);
    addAndMakeVisible (tailToggle);

    midiOnlyToggle.setTooltip ("MIDI Only: your MIDI notes play the one-shots - each note starts the sound and its release ends it, "
                               "C3 = the one-shot's own pitch, other notes transpose. The pattern is off (hidden) while it is on; "
                               "the lanes and effects still run");
    midiOnlyAttachment = ui::attachButton (tree, "midiOnly", midiOnlyToggle);
    addAndMakeVisible (midiOnlyToggle);
    // setPage must come first: it may show or hide the pattern tab, and resized then lays out the
    // tabs that are left.
    midiOnlyToggle.onClick = [this] {
        setPage (currentPage);
        resized();
        laneEditor.repaint();
    };

    dragMidi.setTooltip ("Drag onto a MIDI track in your DAW: the pattern of this build length becomes MIDI notes (C3). "
                         "Then switch MIDI Only on and the notes play the plugin. ONE LONG HIT (pad) = one long note");
    // As a child of the lane editor this component is hidden along with it, whatever applyPageView
    // sets on it. resized gives it no bounds; the lane editor gets a pointer to it instead.
    laneEditor.addChildComponent (dragMidi);
    laneEditor.sideComponent = &dragMidi;

    addAndMakeVisible (previewToggle);
    previewToggle.setButtonText ("Preview (no DAW)");
    previewToggle.setTooltip ("Plays the build inside the plugin without pressing play in your DAW (to try presets). In the DAW it follows your song.");
    previewAttachment = ui::attachButton (tree, "preview", previewToggle);
}

// Adds one entry to knobs and one to laneToggles for each row, so that the same index fits both
// lists. resized, applyPageView and refreshLaneKnobs depend on this, which is why a row without a
// lane still adds a null toggle.
void TavelikAudioProcessorEditor::buildKnobStrip()
{
    for (const auto& row : knobstrip::knobRows())
    {
        auto knob = std::make_unique<ui::LabeledKnob>();
        ui::addKnob (*this, *knob, processor.apvts, row.paramId, row.caption, row.lane);
        const auto lane = row.lane;

        if (lane >= 0)
        {
            const juce::String paramId (row.paramId);

            knob->knob.onDragStart = [this, lane] {
                // Touching the knob of a switched-off lane switches the lane on.
                if (! processor.isLaneOn (lane))
                    processor.setLaneOn (lane, true);

                selectLane (lane);
            };

            // Setting this hook also makes midiLearnTarget pass over the knob, so that one right
            // click does not open two menus.
            knob->knob.onRightClick = [this, lane, paramId] {
                selectLane (lane);
                showKnobMenu (lane, paramId);
            };

            knob->knob.setTooltip ("Drag = amount, right click = settings + MIDI Learn");

            auto toggle = std::make_unique<juce::ToggleButton>();
            toggle->setTooltip (juce::String (row.caption) + " lane on / off");
            // The raw pointer stays good after the toggle is moved into the list: only the owning
            // pointer moves, and the callback is a part of the toggle itself.
            auto* t = toggle.get();
            toggle->onClick = [this, lane, t] {
                processor.setLaneOn (lane, t->getToggleState());
                selectLane (lane);
            };
            addAndMakeVisible (*toggle);
            laneToggles.push_back (std::move (toggle));
        }
        else
        {
            laneToggles.push_back (nullptr);
        }

        knobstrip::installValueText (*knob, row.text, processor);
        knobs.push_back (std::move (knob));
    }
}

void TavelikAudioProcessorEditor::buildBomberStrip()
{
    auto& tree = processor.apvts;

    ui::addKnob (*this, bomberKnob, tree, "transition", {}, lanes::bomber);
    bomberKnob.knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 18);
    // A drag here only selects the lane; unlike the knobs of the strip, it does not switch the
    // lane on.
    bomberKnob.knob.onDragStart = [this] { selectLane (lanes::bomber); };
    ui::percentText (bomberKnob.knob, 1.0f, "%");

    const auto& captions = knobstrip::bomberTargetCaptions();

    for (int target = 0; target < window::numBomberTargets; ++target)
    {
        const juce::String caption (captions[(size_t) target]);
        // The same suffix names two parameters, "tk_on_" for the tick and "tk_hi_" for the bar, so
        // a toggle and a bar with one index belong together.
        const auto id = bomberTargetId (target);
        auto& toggle = bomberToggles[(size_t) target];
        auto& bar = bomberBars[(size_t) target];

        toggle.setButtonText (caption);
        toggle.setTooltip ("Full ranges: SETUP tab");
        addAndMakeVisible (toggle);
        bomberToggleAttachments[(size_t) target] = ui::attachButton (tree, "tk_on_" + id, toggle);

        // The BOMBER blue at alpha 0x73, which is 115 of 255 or about 45 %.
        ui::styleAsBar (bar, juce::Colour (0x733fd1ff));
        bar.setTooltip ("How far BOMBER pushes " + caption + " at 100% - drag up / down");
        addAndMakeVisible (bar);
        bomberBarAttachments[(size_t) target] = ui::attachSlider (tree, "tk_hi_" + id, bar);

        if (target == 0)
            ui::percentText (bar, 24.0f, "st");
        else
            ui::percentText (bar, 1.0f, "%");
    }
}

void TavelikAudioProcessorEditor::restyleCaptions()
{
    // Captions take the theme's colour when styled; the lane knobs' follow refreshLaneKnobs.
    for (auto* combo : { &patternBox, &lengthBox, &shapeBox, &tapeStopBox, &dropGapBox, &endFillBox, &offsetBox })
        combo->label.setColour (juce::Label::textColourId, ui::currentTheme().dimText);

    for (auto& knob : knobs)
        if (knob->lane < 0)
            knob->label.setColour (juce::Label::textColourId, ui::currentTheme().dimText);
}

void TavelikAudioProcessorEditor::applyShapeChoice()
{
    const auto id = shapeBox.box.getSelectedId();

    // Id 0 means nothing is selected, and the line stays as it is. Otherwise the shift of
    // buildTopRow is undone: item 3 applies shape 2.
    if (id <= 0)
        return;

    // Clamped before use, as the lane is an array index in the next line.
    const auto lane = juce::jlimit (0, TavelikAudioProcessor::numLanes - 1, processor.selectedLane);
    processor.laneShapeId[(size_t) lane] = id - 1;
    processor.applyLaneShape (lane, id - 1, false);

    refreshLaneKnobs();
    laneEditor.repaint();
    laneBar.repaint();
}

void TavelikAudioProcessorEditor::setLock (int section, bool locked)
{
    // A section of -1, from a name that was not found, stores nothing; the preset bar is refreshed
    // all the same.
    if (section >= 0 && section < TavelikAudioProcessor::numLockGroups)
        processor.presetLocks[(size_t) section] = locked;

    presetBar.refreshPresetBar();
}

bool TavelikAudioProcessorEditor::isLocked (int section) const noexcept
{
    // The range test stands before the array access, so an unknown section reads as unlocked.
    return section >= 0 && section < TavelikAudioProcessor::numLockGroups && processor.presetLocks[(size_t) section];
}

//==============================================================================
void TavelikAudioProcessorEditor::setPage (int page)
{
    const auto midiOnly = laneEditor.isMidiOnly();
    const auto view = window::pageView (page, midiOnly);

    tabs[window::patternPage].setVisible (view.patternTab);
    // The page is taken from pageView's answer and not from the argument, because the MIDI-only
    // mode has a say in it. The tabs below are lit from this value too, so they agree with what is
    // shown even if another tab was clicked.
    currentPage = view.page;

    for (int i = 0; i < window::numPages; ++i)
        tabs[(size_t) i].setToggleState (i == currentPage, juce::dontSendNotification);

    lfoPage.setVisible (view.shows (window::lfoPage));
    patternPage.setVisible (view.shows (window::patternPage));
    fxPage.setVisible (view.shows (window::fxPage));
    sidechainPage.setVisible (view.shows (window::sidechainPage));
    setupPage.setVisible (view.shows (window::setupPage));
    modPage.setVisible (view.shows (window::modPage));

    // The timer refreshes the pattern and sidechain pages only while they are visible, so a page
    // may have missed changes and is brought up to date when it is shown.
    if (view.shows (window::patternPage))
        patternPage.refreshPatternPage();
    else if (view.shows (window::sidechainPage))
        sidechainPage.refreshSidechainPage();
    else if (view.shows (window::lfoPage))
        lfoPage.pullLaneLfo();

    // followMidiOnly compares the current mode with this and calls setPage again when they differ.
    midiOnlyShown = midiOnly;
    applyPageView (view);
    repaint();
}

void TavelikAudioProcessorEditor::applyPageView (const window::PageView& view)
{
    for (auto* child : std::initializer_list<juce::Component*> { &animation, &previewToggle, &patternLockToggle, &lengthLockToggle, &tailToggle })
        child->setVisible (view.buildRow);

    // These need both flags, so they can be hidden while the rest of the build row stays.
    for (auto* child : std::initializer_list<juce::Component*> { &slots, &dragOut, &midiOnlyToggle })
        child->setVisible (view.buildRow && view.oneShots);

    for (auto* combo : { &patternBox, &lengthBox, &shapeBox, &tapeStopBox, &dropGapBox, &endFillBox, &offsetBox })
    {
        combo->box.setVisible (view.buildRow);
        combo->label.setVisible (view.buildRow);
    }

    // This must follow the two loops above, which have just shown or hidden the same components
    // with the rest of the build row; the last call decides.
    for (auto* child : std::initializer_list<juce::Component*> { &patternBox.box, &patternBox.label, &patternLockToggle })
        child->setVisible (view.patternBox);

    dragMidi.setVisible (view.dragMidi);

    for (auto* child : std::initializer_list<juce::Component*> { &laneBar, &laneEditor, &bomberKnob.knob, &bomberKnob.label })
        child->setVisible (view.laneViews);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i]->knob.setVisible (view.laneViews);
        knobs[i]->label.setVisible (view.laneViews);

        if (laneToggles[i] != nullptr)
            laneToggles[i]->setVisible (view.laneViews);
    }

    // A target that isBomberTargetShown rejects still has its controls bound to their parameters;
    // they are only kept hidden, whatever the page.
    for (int target = 0; target < window::numBomberTargets; ++target)
    {
        const auto shown = view.laneViews && window::isBomberTargetShown (target);
        bomberToggles[(size_t) target].setVisible (shown);
        bomberBars[(size_t) target].setVisible (shown);
    }
}

//==============================================================================
void TavelikAudioProcessorEditor::resized()
{
    // Listed in the order of the knobs, so that layout.knobs[i] describes knobs[i].
    std::vector<bool> knobHasToggle;

    for (const auto& toggle : laneToggles)
        knobHasToggle.push_back (toggle != nullptr);

    const auto layout = window::layoutWindow (getWidth(), getHeight(), tabs[window::patternPage].isVisible(),
                                              tabs[window::sidechainPage].isVisible(), knobHasToggle);

    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i].setBounds (layout.tabs[i]);

    meterArea = layout.meterArea;
    compKnob.setBounds (layout.compKnob);
    limitKnob.setBounds (layout.limitKnob);
    presetBar.setBounds (layout.presetBar);

    for (auto* page : std::initializer_list<juce::Component*> { &patternPage, &fxPage, &sidechainPage, &setupPage, &modPage })
        page->setBounds (layout.pages);

    lfoPage.setBounds (layout.lfoPage);
    slots.setBounds (layout.slots);
    dragOut.setBounds (layout.dragOut);
    previewToggle.setBounds (layout.previewToggle);
    midiOnlyToggle.setBounds (layout.midiOnlyToggle);
    animation.setBounds (layout.animation);

    const std::pair<ui::LabeledCombo*, const window::CaptionedBox*> boxes[] {
        { &patternBox, &layout.pattern },
        { &lengthBox, &layout.length },
        { &offsetBox, &layout.offset },
        { &shapeBox, &layout.shape },
        { &tapeStopBox, &layout.tapeStop },
        { &dropGapBox, &layout.dropGap },
        { &endFillBox, &layout.endFill }
    };

    for (const auto& [combo, place] : boxes)
    {
        combo->label.setBounds (place->caption);
        combo->box.setBounds (place->box);
    }

    patternLockToggle.setBounds (layout.patternLock);
    lengthLockToggle.setBounds (layout.lengthLock);
    tailToggle.setBounds (layout.tail);

    laneBar.setBounds (layout.laneBar);
    laneEditor.setBounds (layout.laneEditor);
    bomberArea = layout.bomberArea;
    bomberKnob.knob.setBounds (layout.bomberKnob);
    // paintBomberPanel draws the title, so the knob's own caption gets an empty box. applyPageView
    // may set it visible, but it still takes no room.
    bomberKnob.label.setBounds ({});

    for (size_t i = 0; i < window::placedBomberTargets.size(); ++i)
    {
        // The places are listed in display order and not by target number: place i belongs to the
        // target named in placedBomberTargets[i].
        const auto target = (size_t) window::placedBomberTargets[i];
        bomberToggles[target].setBounds (layout.targets[i].toggle);
        bomberBars[target].setBounds (layout.targets[i].bar);
    }

    // Both sizes bound the loop, so a layout with fewer places than knobs leaves the remaining
    // knobs where they are instead of reading past its end.
    for (size_t i = 0; i < knobs.size() && i < layout.knobs.size(); ++i)
    {
        knobs[i]->label.setBounds (layout.knobs[i].caption);
        knobs[i]->knob.setBounds (layout.knobs[i].knob);

        if (laneToggles[i] != nullptr)
            laneToggles[i]->setBounds (layout.knobs[i].toggle);
    }
}

//==============================================================================
void TavelikAudioProcessorEditor::paint (juce::Graphics& g)
{
    // A partial repaint, such as the timer's header strip, runs this whole method again, clipped
    // to that part, so nothing here may depend on being drawn only once.
    g.fillAll (ui::currentTheme().bg);
    paintHeader (g);

    if (window::paintsBomberPanel (currentPage))
        paintBomberPanel (g);
}

void TavelikAudioProcessorEditor::paintHeader (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto width = getWidth(), height = getHeight();

    g.setColour (juce::Colours::white);
    g.setFont (ui::headlineFont (17.0f));
    // In a window of normal height the box is 58 - 24 = 34 high, and the text is centred in it.
    // The outer max calls keep a tiny window from giving a negative size.
    g.drawText ("QUENZEL", 18, 0, std::max (width - 36, 0), std::max (std::min (height, headerBandHeight) - 24, 0),
                juce::Justification::centredLeft, true);

    if (const auto& logo = Logo::getInstance()->image; logo.isValid())
    {
        // Keeps the proportions at a drawn height of 26: an image of 400 x 100 becomes 400 * 26 /
        // 100 = 104 wide. The max avoids a division by zero.
        const auto logoWidth = logo.getWidth() * 26 / std::max (logo.getHeight(), 1);
        g.drawImageWithin (logo, 18, 31, logoWidth, 26, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
    }

    auto tempo = juce::String (juce::roundToInt (processor.currentBpm.load())) + " BPM";

    if (processor.buildRunning.load())
        tempo << " >";

    g.setColour (theme.accent);
    g.setFont (ui::bodyFont (10.0f, juce::Font::bold));
    g.drawText (tempo, 18, 31, 160, 26, juce::Justification::centredRight, false);

    drawHeaderMeter (g, compKnob, "COMP", juce::String (juce::roundToInt (compKnob.getValue())) + " dB", compMeter, 8.0f);
    drawHeaderMeter (g, limitKnob, "LIMIT", juce::String (limitKnob.getValue(), 1) + " dB", limitMeter, 3.0f);
}

void TavelikAudioProcessorEditor::drawHeaderMeter (juce::Graphics& g, const juce::Slider& knob, const juce::String& label,
                                                   const juce::String& valueText, float reductionDb, float redFromDb)
{
    const auto& theme = ui::currentTheme();
    const auto x = knob.getRight() + 4;
    const auto my = meterArea.getY(), mh = meterArea.getHeight();
    // Label, bar and reduction text are stacked, and each takes what the one above leaves. With mh
    // = 50 the label is 16 high, the bar starts at my + 20 and is 8 high, and the text gets the 22
    // below my + 28. With mh = 28 the bar shrinks to 4 and the text to 4.
    const auto lineHeight = std::max (std::min (mh - 8, 16), 0);

    g.setColour (theme.dimText);
    g.setFont (ui::bodyFont (10.0f, juce::Font::bold));
    g.drawFittedText (label + " " + valueText, { x, my + 4, 70, lineHeight }, juce::Justification::centredLeft, 1, 0.8f);

    const auto barY = my + 4 + lineHeight;
    // Below a height of 24 there is no room for a bar. The test gives 0 there, where mh - 24 would
    // be negative.
    const auto rest = mh - 8 < 16 ? 0 : mh - 24;
    const auto barHeight = std::min (rest, 8);
    const juce::Rectangle<float> bar { (float) x, (float) barY, (float) window::meterBarLength, (float) barHeight };

    g.setColour (theme.outline);
    g.fillRoundedRectangle (bar, 3.0f);

    // The fill is a width in the bar's own pixels. At 0 nothing is drawn over the empty track.
    if (const auto fill = window::meterFill (reductionDb); fill > 0.0f)
    {
        g.setColour (window::meterColour (reductionDb, redFromDb, theme));
        g.fillRoundedRectangle (bar.withWidth (fill), 3.0f);
    }

    const auto textY = barY + barHeight;
    // The cast selects the withAlpha overload that takes 0..255; 204 is 80 %.
    g.setColour (theme.dimText.withAlpha ((juce::uint8) 204));
    g.setFont (ui::bodyFont (9.0f));
    g.drawText (window::gainReductionText (reductionDb), x, textY, 70, std::max (my + mh - textY, 0),
                juce::Justification::centredLeft, true);
}

void TavelikAudioProcessorEditor::paintBomberPanel (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const bool selected = processor.selectedLane == lanes::bomber;
    const auto area = bomberArea;

    g.setColour (theme.panel);
    g.fillRoundedRectangle (area.toFloat(), 8.0f);

    g.setColour (juce::Colour (bomberColour).withAlpha ((juce::uint8) juce::roundToInt ((selected ? 0.9f : 0.35f) * 255.0f)));
    // Moved in by half a pixel, so that a line about one pixel wide falls on whole pixels and is
    // not smeared over two.
    const juce::Rectangle<float> outline { (float) area.getX() + 0.5f, (float) area.getY() + 0.5f,
                                           (float) std::max (area.getWidth() - 1, 0), (float) std::max (area.getHeight() - 1, 0) };
    g.drawRoundedRectangle (outline, 8.0f, selected ? 1.6f : 1.0f);

    // The title and the hint share this box, one aligned left and the other right.
    const juce::Rectangle<int> title { area.getX() + 12, area.getY() + 6, std::max (area.getWidth() - 24, 0), std::min (std::max (area.getHeight() - 12, 0), 22) };
    g.setColour (juce::Colour (bomberColour));
    g.setFont (ui::condensedFont (22.0f));
    g.drawText ("BOMBER", title, juce::Justification::centredLeft, true);

    g.setColour (theme.dimText);
    g.setFont (ui::bodyFont (10.0f));
    g.drawText ("pushes the ticked targets up to their limits", title, juce::Justification::centredRight, true);

    // The window paints this highlight, and JUCE draws child components over their parent, so it
    // shows behind the knob. A change of lane therefore has to repaint the window and not just the
    // knobs, as selectLane does.
    for (const auto& knob : knobs)
    {
        if (knob->lane < 0 || knob->lane != processor.selectedLane || ! knob->knob.isVisible())
            continue;

        const auto box = knob->knob.getBounds().getUnion (knob->label.getBounds());
        // Grows by 2 at the sides and 3 above and below: a box at 10, 20 of 60 x 80 becomes 8, 17
        // of 64 x 86.
        const auto highlight = juce::Rectangle<int> (box.getX() - 2, box.getY() - 3, box.getWidth() + 4, box.getHeight() + 6).toFloat();
        const auto colour = ui::laneColour (knob->lane);

        g.setColour (colour.withAlpha ((juce::uint8) 26));
        g.fillRoundedRectangle (highlight, 6.0f);
        g.setColour (colour.withAlpha ((juce::uint8) 153));
        g.drawRoundedRectangle (highlight, 6.0f, 1.0f);
    }
}

//==============================================================================
void TavelikAudioProcessorEditor::selectLane (int lane)
{
    // Stored before anything else, because the refreshes below read the lane from the processor.
    // The clamp lets a caller pass any number.
    processor.selectedLane = juce::jlimit (0, TavelikAudioProcessor::numLanes - 1, lane);
    refreshLaneKnobs();
    laneBar.repaint();
    laneEditor.refreshCurveEditor();
    laneEditor.repaint();
    lfoPage.pullLaneLfo();
    // A value apart from the -1 that followLineShape uses for no shape. The next tick then sees a
    // difference and sets the shape box again, even if both lanes have the same shape.
    lastShape = -3;
    repaint();
}

void TavelikAudioProcessorEditor::refreshLaneKnobs()
{
    const auto selected = processor.selectedLane;
    // The build lane always counts as having a line; another lane does so only while its custom
    // flag is set.
    const auto drawn = [this] (int lane) { return lane == lanes::build || processor.laneCustom[(size_t) lane].load(); };

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        const auto lane = knob.lane;

        // A knob without a lane has no on/off state and no toggle; it gets its caption and nothing
        // more.
        if (lane < 0)
        {
            ui::updateKnobLabel (knob, selected, false);
            continue;
        }

        const auto on = processor.isLaneOn (lane);
        ui::updateKnobLabel (knob, selected, drawn (lane) && on);

        if (on)
            knob.knob.getProperties().remove ("off");
        else
            knob.knob.getProperties().set ("off", true);

        if (auto* toggle = laneToggles[i].get())
        {
            // Silent, because the toggle's onClick would store the state again and call
            // selectLane, which leads back into this method.
            toggle->setToggleState (on, juce::dontSendNotification);
            toggle->setColour (juce::ToggleButton::tickColourId, ui::laneColour (lane));
        }

        // A changed property does not repaint a component by itself.
        knob.knob.repaint();
    }

    // These knobs must have a lane of 0 or more, since drawn uses it as an array index.
    for (auto* knob : { &lfoPage.modDepthKnob, &lfoPage.modFromKnob, &lfoPage.modToKnob })
        ui::updateKnobLabel (*knob, selected, drawn (knob->lane));

    bomberKnob.knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (bomberColour));

    patternLockToggle.setToggleState (isLocked (patternLockSection), juce::dontSendNotification);
    lengthLockToggle.setToggleState (isLocked (lengthLockSection), juce::dontSendNotification);
}

void TavelikAudioProcessorEditor::refreshAll()
{
    slots.refreshSlots();
    presetBar.refreshPresetBar();
    refreshLaneKnobs();
    laneBar.repaint();
    laneEditor.refreshCurveEditor();
    // Uses the values followBuildLength saw last, with a negative pattern taken as 0. If the
    // refresh was for a change in these parameters, the next tick finds the difference and passes
    // the new ones on.
    laneEditor.setBuildLength (std::max (lastPattern, 0), barsOfLength (lastLength), gapBeatsOf (lastDropGap));
    lfoPage.pullLaneLfo();

    if (patternPage.isVisible())
        patternPage.refreshPatternPage();

    if (sidechainPage.isVisible())
        sidechainPage.refreshSidechainPage();

    lastShape = -3;
    repaint();
}

void TavelikAudioProcessorEditor::updateLiveValues()
{
    // Once the build stops, the live values of the last playing tick have to go, or the knobs
    // would keep showing them.
    if (! processor.buildRunning.load())
    {
        for (auto& knob : knobs)
            clearLiveValue (knob->knob);

        clearLiveValue (bomberKnob.knob);
        return;
    }

    // The settings and the lane tables are taken once per tick, so that all the knobs are worked
    // out from the same state.
    const auto settings = processor.snapshotParameters();
    processor.copyLaneTables (liveTables);

    const auto bpm = processor.currentBpm.load();
    const auto lengthBeats = settings.bars * 4.0;
    // Wraps the position into one build. With 4 bars, 16 beats, position 18 becomes 2 and x is
    // 0.125; position -2 stays -2 in fmod and is lifted to 14, so x is 0.875.
    auto position = std::fmod (processor.buildPosition.load(), lengthBeats);

    // An infinite or NaN position comes out of fmod as NaN, which would spread into each live
    // value; it counts as the start of the build.
    if (! std::isfinite (position))
        position = 0.0;
    else if (position < 0.0)
        position += lengthBeats;

    const auto x = position / lengthBeats;
    const auto build = buildValueAt (settings, liveTables, x, bpm);

    for (auto& knob : knobs)
    {
        // A lane switched off during playback drops the value that an earlier tick gave its knob.
        if (knob->lane < 0 || ! processor.isLaneOn (knob->lane))
        {
            clearLiveValue (knob->knob);
            continue;
        }

        const auto live = knobstrip::liveValue (settings, liveTables, knob->lane, x, build, bpm, knob->knob);
        auto& knobProperties = knob->knob.getProperties();
        knobProperties.set ("live", live.position);

        // Removed when it does not apply, because the property would otherwise stay on the knob
        // from an earlier tick.
        if (live.bipolar)
            knobProperties.set ("liveBipolar", true);
        else
            knobProperties.remove ("liveBipolar");

        knob->knob.repaint();
    }

    if (const auto bomber = knobstrip::bomberLiveValue (settings, liveTables, x, bpm); bomber.shown)
    {
        bomberKnob.knob.getProperties().set ("live", bomber.position);
        bomberKnob.knob.repaint();
    }
    else
    {
        clearLiveValue (bomberKnob.knob);
    }
}

//==============================================================================
int TavelikAudioProcessorEditor::barsOfLength (int length) noexcept
{
    // The index is held to the table, so -1 reads the first entry and one past the end reads the
    // last.
    return engineTables::barsByLength[(size_t) juce::jlimit (0, (int) engineTables::barsByLength.size() - 1, length)];
}

double TavelikAudioProcessorEditor::gapBeatsOf (int dropGap) noexcept
{
    return engineTables::dropGapBeats[(size_t) juce::jlimit (0, (int) engineTables::dropGapBeats.size() - 1, dropGap)];
}

// The order counts. followWatchedParameters runs before lanesChangeCount is compared, so a moved
// parameter reaches the lane views within the same tick. followBuildLength and followLineShape run
// on every tick, because they do their own comparing.
void TavelikAudioProcessorEditor::timerCallback()
{
    // The effect has no MIDI Only mode to follow: its switch changes no view.
    if constexpr (! edition::isEffect)
        followMidiOnly();

    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto dt = window::tickSeconds (now, lastTickMs);
    lastTickMs = now;

    // The count is read once and that value is kept, so a change that arrives during the refresh
    // still differs on the next tick.
    if (const auto count = processor.samplesChangeCount.load(); count != lastSlotCount)
    {
        lastSlotCount = count;
        slots.refreshSlots();
    }

    followBuildLength();
    followLineShape();

    if (const auto count = processor.stateChangeCount.load(); count != lastStateCount)
    {
        lastStateCount = count;
        presetBar.refreshPresetBar();
        refreshLaneKnobs();
        laneBar.repaint();
        laneEditor.refreshCurveEditor();
        lfoPage.pullLaneLfo();

        if (patternPage.isVisible())
            patternPage.refreshPatternPage();

        if (sidechainPage.isVisible())
            sidechainPage.refreshSidechainPage();
    }

    followWatchedParameters();

    if (const auto count = processor.lanesChangeCount.load(); count != lastLaneCount)
    {
        lastLaneCount = count;
        laneEditor.repaint();
        laneEditor.refreshCurveEditor();
        refreshLaneKnobs();
        laneBar.repaint();

        if (lfoPage.isVisible())
            lfoPage.pullLaneLfo();

        if (sidechainPage.isVisible())
            sidechainPage.refreshSidechainPage();
    }

    takeUndoStep();

    const auto playing = processor.buildRunning.load();
    advanceAnimation (dt);
    updateLiveValues();
    decayMeters();
    repaintWhilePlaying (playing);

    // The tempo and the meters have no change count, so their areas are repainted on each tick;
    // limiting it to these two spares the rest of the window.
    repaint (0, 0, presetBar.getX(), std::min (getHeight(), headerBandHeight));
    repaint (meterArea);
}

void TavelikAudioProcessorEditor::followMidiOnly()
{
    // The mode can also change without a click on the toggle, for example by host automation.
    // setPage stores the new mode, so the work below runs once per change.
    if (laneEditor.isMidiOnly() == midiOnlyShown)
        return;

    setPage (currentPage);
    resized();
    laneEditor.repaint();
}

void TavelikAudioProcessorEditor::followBuildLength()
{
    const auto& raw = processor.rawParams;
    const auto pattern = (int) ui::rawValue (raw.pattern);
    const auto length = (int) ui::rawValue (raw.length);
    const auto dropGap = (int) ui::rawValue (raw.dropGap);
    const auto hits = processor.customChangeCount.load();

    // The hits of the rate-lane pattern follow the drawn hit-rate lane, so they are re-read on
    // every tick.
    if (pattern == lastPattern && length == lastLength && dropGap == lastDropGap && hits == lastHitsCount && pattern != hitTables::lfoPattern)
        return;

    // Worked out before the old values are overwritten. A new gap or new hits alone leave it
    // false.
    const auto changed = pattern != lastPattern || length != lastLength;
    lastPattern = pattern;
    lastLength = length;
    lastDropGap = dropGap;
    lastHitsCount = hits;
    laneEditor.setBuildLength (pattern, barsOfLength (length), gapBeatsOf (dropGap));

    if (! patternPage.isVisible())
        return;

    // A new pattern or length rebuilds the page. For the rest, including the unchanged ticks of
    // the rate-lane pattern, repainting the page's first child is enough; a page without children
    // is skipped.
    if (changed)
        patternPage.refreshPatternPage();
    else if (auto* hitGrid = patternPage.getChildComponent (0))
        hitGrid->repaint();
}

void TavelikAudioProcessorEditor::followLineShape()
{
    const auto lane = juce::jlimit (0, TavelikAudioProcessor::numLanes - 1, processor.selectedLane);
    // Stays -1 when the selected lane has no line of its own. The build lane is read from its own
    // field and needs no custom flag.
    auto shape = -1;

    if (lane == lanes::build)
        shape = processor.buildShapeId;
    else if (processor.laneCustom[(size_t) lane].load())
        shape = processor.laneShapeId[(size_t) lane];

    if (shape == lastShape)
        return;

    lastShape = shape;
    // Silent, because onChange would run applyShapeChoice and write the shape over the lane. Shape
    // 2 selects item 3, and a negative one selects nothing.
    shapeBox.box.setSelectedId (shape >= 0 ? shape + 1 : 0, juce::dontSendNotification);
    refreshLaneKnobs();
    laneBar.repaint();
}

void TavelikAudioProcessorEditor::followWatchedParameters()
{
    // Collected once and then kept: the processor owns its parameters for its whole life and
    // outlives its editor.
    if (watchedParams.empty())
        watchedParams = window::watchedParameters (processor);

    const auto sum = window::watchSum (watchedParams);

    // Host automation, MIDI learn and attachments move these without the processor's lane
    // count; the views then follow the same count as the processor's own lane edits.
    if (sum != lastWatchSum || std::isnan (sum) || std::isnan (lastWatchSum))
    {
        lastWatchSum = sum;
        processor.lanesChangeCount.fetch_add (1);
    }
}

void TavelikAudioProcessorEditor::takeUndoStep()
{
    // While a button is held the count runs on, so that a drag becomes one step, taken on the
    // first tick after the release.
    if (++tickCount < undoTicks || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    // The count starts again only when a step is taken, so after a long drag it is already past
    // the limit and the release is not followed by another full wait.
    tickCount = 0;
    processor.commitUndoStep();
    presetBar.refreshPresetBar();
}

void TavelikAudioProcessorEditor::advanceAnimation (double dt)
{
    const auto playing = processor.buildRunning.load();
    const auto transition = ui::rawValue (processor.rawParams.transition);
    // The larger of the two drives the animation: a knob at 0.3 and a build at 0.7 give 0.7. While
    // stopped the build counts as 0, and the knob alone decides.
    const auto target = std::max (transition, playing ? processor.buildValue.load() : 0.0f);
    animation.advance (target, processor.buildPosition.load(), playing, dt);
}

// A new peak shows at once and then falls by 8 % per tick: 10 dB is followed by 9.2 and 8.46,
// until a larger reduction arrives.
void TavelikAudioProcessorEditor::decayMeters()
{
    // The audio thread keeps the largest reduction since the last tick; taking it with an
    // exchange sees each peak exactly once.
    limitMeter = std::max (limitMeter * 0.92f, processor.limiterReductionDb.exchange (0.0f));
    compMeter = std::max (compMeter * 0.92f, processor.compressorReductionDb.exchange (0.0f));

    if (fxPage.isVisible())
    {
        // The page is given copies, because the exchange above has already reset the processor's
        // values to 0.
        fxPage.compMeterDb = compMeter;
        fxPage.limitMeterDb = limitMeter;
        fxPage.repaint (fxPage.meterArea);
    }
}

void TavelikAudioProcessorEditor::repaintWhilePlaying (bool playing)
{
    if (playing)
    {
        if (lfoPage.isVisible())
            lfoPage.scope.repaint();

        if (patternPage.isVisible())
            patternPage.repaint();

        // Child 0 is looked up by position, and JUCE returns null when there is none.
        if (sidechainPage.isVisible())
            if (auto* shapeEditor = sidechainPage.getChildComponent (0))
                shapeEditor->repaint();

        if (laneEditor.isVisible())
            laneEditor.repaintPlayLine();
    }

    // On the first tick after playback stops the whole lane editor is repainted once, since the
    // play-line repaint above no longer runs to clear the last line.
    if (wasPlaying && ! playing)
        laneEditor.repaint();

    wasPlaying = playing;
}

//==============================================================================
void TavelikAudioProcessorEditor::showKnobMenu (int lane, const juce::String& paramId)
{
    // The callback holds this window, so a menu that is still open has to be closed before the
    // window goes, as the destructor does.
    ui::showMenu (knobmenu::build (processor, lane, paramId), *this,
                  [this, lane, paramId] (int result) { handleKnobMenuResult (result, lane, paramId); });
}

void TavelikAudioProcessorEditor::handleKnobMenuResult (int itemId, int lane, const juce::String& paramId)
{
    if (! knobmenu::apply (processor, itemId, lane, paramId))
        return;

    // The value texts were set up with the processor at hand, and a menu choice can change its
    // settings without moving a knob. A slider would not ask for its text again without a new
    // value.
    for (auto& knob : knobs)
        knob->knob.updateText();

    slots.refreshSlots();
    selectLane (lane);
}

void TavelikAudioProcessorEditor::setParameterById (const juce::String& id, float plainValue)
{
    processor.setParameterById (id, plainValue);
}

void setParameterById (TavelikAudioProcessor& processor, const juce::String& id, float plainValue)
{
    processor.setParameterById (id, plainValue);
}

//==============================================================================
bool TavelikAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The answer tells JUCE whether the key was used; a false lets it travel on to the parents and
    // the host. isCommandDown means Command on macOS and Ctrl elsewhere.
    if (key.getModifiers().isCommandDown())
        return handleCommandKey (key);

    return handlePlainKey (key);
}

bool TavelikAudioProcessorEditor::handleCommandKey (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (isLetter (key, 'Z') || isLetter (key, 'Y'))
    {
        // Y always means redo, and Z does so with Shift. The key counts as used even when there is
        // nothing to undo or redo.
        const auto redo = isLetter (key, 'Y') || key.getModifiers().isShiftDown();

        if (redo ? processor.redo() : processor.undo())
            refreshAll();
    }
    else if (isLetter (key, 'S'))
    {
        presetBar.savePreset (nullptr);
    }
    else if (isLetter (key, 'A'))
    {
        laneEditor.selectAllPoints();
    }
    else if (isLetter (key, 'C'))
    {
        laneEditor.copyLine();
    }
    else if (isLetter (key, 'V'))
    {
        // A pasted line reaches the knobs and the lane bar through the lane editor's onChange.
        laneEditor.pasteLine();
    }
    else if (code == '1' || code == '2')
    {
        laneEditor.stepGrid (code == '1' ? 1 : -1);
    }
    else if (code == '4')
    {
        laneEditor.snapOn = ! laneEditor.snapOn;
    }
    else
    {
        return false;
    }

    return true;
}

bool TavelikAudioProcessorEditor::handlePlainKey (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto lane = processor.selectedLane;

    if (isLetter (key, 'B'))
    {
        // From any other tool B goes to drawing; from drawing it goes to the points tool,
        // whichever tool was in use before.
        laneEditor.setTool (laneEditor.tool != CurveEditor::drawTool ? CurveEditor::drawTool : CurveEditor::pointsTool);
        return true;
    }

    if (isLetter (key, 'M'))
    {
        processor.masterOnRef.set (processor.masterOnRef.isOn() ? 0.0f : 1.0f);
        // Raising the count makes the next tick refresh the lane views that selectLane does not
        // reach, such as a visible sidechain page.
        processor.lanesChangeCount.fetch_add (1);
        selectLane (lane);
        return true;
    }

    if (code == '0')
    {
        processor.setLaneOn (lane, ! processor.isLaneOn (lane));
        // The lane is already selected; the call is made for the refreshes that come with it.
        selectLane (lane);
        return true;
    }

    const auto mods = key.getModifiers();

    // B, M and 0 above work with Shift or Alt held too. From here on such a combination is left to
    // others.
    if (mods.isShiftDown() || mods.isAltDown())
        return false;

    // Taken in every tool: a Delete meant for the lane editor must never reach the host.
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        laneEditor.deleteSelectedPoints();
        return true;
    }

    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey)
    {
        presetBar.step (1);
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey)
    {
        presetBar.step (-1);
        return true;
    }

    return false;
}

//==============================================================================
bool TavelikAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // An effect on a track imports no MIDI hits and loads no sounds by drop.
    if constexpr (edition::isEffect)
        return false;

    // One MIDI path among the dragged files is enough to accept the drag.
    return std::any_of (files.begin(), files.end(), isMidiFilePath);
}

void TavelikAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // The import decides what a usable file is; a drop may carry other files beside it.
    const auto imported = std::any_of (files.begin(), files.end(), [this] (const juce::String& path) {
        // any_of stops at the first file that imports, so one drop imports at most one. The path
        // is tested first because juce::File expects an absolute one.
        return juce::File::isAbsolutePath (path) && processor.importMidiHits (juce::File (path));
    });

    if (! imported)
        return;

    patternPage.refreshPatternPage();
    laneEditor.repaint();
    repaint();
}

//==============================================================================
namespace window
{
    double tickSeconds (double nowMs, double lastMs) noexcept
    {
        // A gap of 40 ms gives 0.04, a stall of 5 s is cut to 0.2 so that the animation does not
        // leap, and a clock that went backwards gives 0. The finite test is needed as well,
        // because a clamp cannot put a NaN in order.
        const auto seconds = (nowMs - lastMs) / 1000.0;
        return std::isfinite (seconds) ? juce::jlimit (0.0, 0.2, seconds) : 0.0;
    }

    double watchSum (const std::vector<juce::RangedAudioParameter*>& parameters)
    {
        double sum = 0.0;

        // The weights, 1 to 97, tell parameters apart, so that opposite moves do not cancel out.
        // The first two have weights 2 and 3: values 1 and 0 give 2, while 0 and 1 give 3. The
        // weight hangs on the position, so sums can be compared only for a list in unchanged
        // order.
        for (size_t i = 0; i < parameters.size(); ++i)
            sum += (double) parameters[i]->getValue() * (double) (((i + 1) % 97) + 1);

        return sum;
    }

    std::vector<juce::RangedAudioParameter*> watchedParameters (juce::AudioProcessor& processor)
    {
        std::vector<juce::RangedAudioParameter*> watched;

        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            // The id and the type of the result belong to RangedAudioParameter, so a parameter of
            // another kind is left out.
            if (ranged == nullptr)
                continue;

            const auto& id = ranged->paramID;

            // "mod" has no underscore, unlike the other prefixes, so it takes in each id that
            // begins with these letters. A new lane parameter must match one of these tests for
            // the views to follow its automation.
            if (id.startsWith ("lfo_") || id.startsWith ("on_") || id == "masterOn" || id.startsWith ("mod"))
                watched.push_back (ranged);
        }

        return watched;
    }
}
