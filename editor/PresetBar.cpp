/*
 * Puts preset choice, saving, locks and undo behind one strip of buttons, with the current
 * preset's name painted between < and >. Loads go through confirmThen, which may offer to save
 * first, and then reportLoad, which shows the processor's reason when one fails. The menus return
 * a choice as an item number: listMenu and lockMenu hand the numbers out, showList and showLocks
 * turn them back. Only the changed mark is cached, so refreshPresetBar has to run after the
 * processor's state moves. The pixel numbers in nameArea, textLayout and resized describe one
 * arrangement and must change together.
 */
#include "editor/PresetBar.h"

#include "content/FactoryPresets.h"
#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/Platform.h"
#include "processor/UserFolders.h"

#include <algorithm>

namespace
{
    const juce::String userCategory = "User";

    /** The current library entry, or null when none is current. */
    const PresetEntry* currentEntry (const TavelikAudioProcessor& processor)
    {
        // The result points into presetLibrary, so it is good only until that vector changes.
        // savePreset copies the name and category out of it before it opens its dialog.
        const auto& library = processor.presetLibrary;
        const int index = processor.currentPresetIndex;
        return index >= 0 && index < (int) library.size() ? &library[(size_t) index] : nullptr;
    }

    /** The build length of a factory entry in bars. */
    int factoryBars (const PresetEntry& entry)
    {
        const auto& presets = factoryPresets();
        // A factory entry's kind is its index in factoryPresets(). A kind outside that list falls
        // back to code 0, and the code is clamped to the table on the next line, so neither lookup
        // can run past an end.
        const int code = entry.kind >= 0 && entry.kind < (int) presets.size() ? presets[(size_t) entry.kind].lengthCode : 0;
        return engineTables::barsByLength[(size_t) juce::jlimit (0, (int) engineTables::barsByLength.size() - 1, code)];
    }

    bool isUser (const PresetEntry& entry)
    {
        return entry.kind == PresetEntry::userFileKind;
    }
    bool isFactory (const PresetEntry& entry)
    {
        return entry.kind >= 0;
    }

    /** The distinct categories of the entries that pass, in library order. */
    template <typename Pass>
    juce::StringArray categoriesOf (const std::vector<PresetEntry>& library, Pass pass)
    {
        // Names are compared with case, as in the == tests of listMenu, so two spellings of a
        // category become two submenus and no entry drops out.
        juce::StringArray categories;

        for (const auto& entry : library)
            if (pass (entry))
                categories.addIfNotAlreadyThere (entry.category);

        return categories;
    }

    void setHighlight (juce::TextButton& button, bool on)
    {
        // The colours are copied from the theme current at this moment; a button takes on another
        // theme's colours at the next refresh.
        const auto& theme = ui::currentTheme();
        button.setColour (juce::TextButton::buttonColourId, on ? theme.accent.withAlpha ((juce::uint8) 0xd9) : theme.panel);
        button.setColour (juce::TextButton::textColourOffId, on ? juce::Colours::black : juce::Colours::white);
    }
}

//==============================================================================
PresetBar::PresetBar (TavelikAudioProcessor& p)
    : processor (p)
{
    for (auto* button : { &presetsButton, &saveButton, &prevButton, &nextButton, &randomButton, &lockButton, &helpButton, &undoButton, &redoButton })
        addAndMakeVisible (button);

    presetsButton.onClick = [this] { showList(); };
    saveButton.onClick = [this] { savePreset (nullptr); };
    prevButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };
    // step asks about unsaved changes itself, but randomPreset loads at once, so the question has
    // to be put in front of it here.
    randomButton.onClick = [this] { confirmThen ([this] { randomPreset(); }); };
    lockButton.onClick = [this] { showLocks(); };
    helpButton.onClick = [this] { ui::showShortcuts (helpButton); };
    // The handler is looked up at each click, so the window may set it after the bar is built;
    // until then a click does nothing.
    undoButton.onClick = [this] {
        if (onUndo != nullptr)
            onUndo();
    };
    redoButton.onClick = [this] {
        if (onRedo != nullptr)
            onRedo();
    };

    presetsButton.setTooltip ("Every preset: factory + yours (saved in Music / Quenzel / Presets)");
    saveButton.setTooltip ("Save as your own preset (Cmd + S)");
    randomButton.setTooltip ("Random preset (locked parts stay)");
    lockButton.setTooltip ("Keep parts (length, pattern, sounds...) while you change presets or roll RND");
    helpButton.setTooltip ("Shortcuts");
    undoButton.setTooltip ("Undo (Cmd + Z)");
    redoButton.setTooltip ("Redo (Cmd + Shift + Z)");

    // Gives SAVE and LOCK their first colours and undo and redo their first enabled state.
    refreshPresetBar();
}

PresetBar::~PresetBar()
{
    // A question, name dialog or menu of the bar must not outlive it, wherever it is shown.
    ui::closeDialogs (*this);
}

//==============================================================================
void PresetBar::refreshPresetBar()
{
    // Kept in a member because shownName reads it while painting. It must be set before the
    // repaint below, or the star would lag behind the SAVE highlight.
    changed = processor.isStateModified();
    setHighlight (saveButton, changed);

    const auto& locks = processor.presetLocks;
    setHighlight (lockButton, std::any_of (locks.begin(), locks.end(), [] (bool locked) { return locked; }));

    undoButton.setEnabled (! processor.undoStack.empty());
    redoButton.setEnabled (! processor.redoStack.empty());
    repaint();
}

juce::String PresetBar::shownName() const
{
    // The name is read from the processor on each call, but the star is as old as the last
    // refresh.
    return processor.currentPresetName() + (changed ? " *" : "");
}

void PresetBar::step (int delta)
{
    // The index is read when the continuation runs, so that after "Save" the step starts from
    // the preset just saved.
    confirmThen ([this, delta] { reportLoad ([this, delta] { processor.stepPreset (delta); }); });
}

void PresetBar::randomPreset()
{
    reportLoad ([this] { processor.loadRandomPreset(); });
}

void PresetBar::reportLoad (const std::function<void()>& load)
{
    // A failed load is recognised only by the text it leaves behind, so text from an earlier
    // failure has to go first or it would be reported again.
    processor.presetStatusText = {};
    load();

    if (processor.presetStatusText.isNotEmpty())
        ui::showMessage (*this, "Preset not loaded", processor.presetStatusText);
}

//==============================================================================
void PresetBar::confirmThen (std::function<void()> then)
{
    if (then == nullptr)
        return;

    if (! processor.isStateModified())
    {
        then();
        return;
    }

    // Then is captured by value, so the answer does not depend on this call still running. Save
    // hands it on to savePreset, which runs it only once the file is written; Cancel (0) matches
    // neither branch, so the preset and its changes stay as they are.
    ui::askQuestion (*this, "Save your changes?", "\"" + processor.currentPresetName() + "\" was changed.",
                     { { "Save", 1 }, { "Don't save", 2 }, { "Cancel", 0 } },
                     [this, then] (int result) {
                         if (result == 1)
                             savePreset (then);
                         else if (result == 2)
                             then();
                     });
}

void PresetBar::savePreset (std::function<void()> then)
{
    const auto* current = currentEntry (processor);
    const bool init = current != nullptr && current->kind == PresetEntry::initKind;

    // With no current entry, or with INIT, there is no category worth keeping, so "User" is
    // proposed; a factory or user preset proposes its own.
    const auto category = current == nullptr || init ? userCategory : current->category;
    // A user preset proposes its own name, INIT proposes "My Build", and a factory preset called X
    // proposes "X (my)".
    const auto name = current != nullptr && isUser (*current) ? current->name
                      : init                                  ? juce::String ("My Build")
                                                              : processor.currentPresetName() + " (my)";

    ui::askName (*this, "Save preset", "Your presets: Music / Quenzel / Presets / <category>", name,
                 processor.presetCategories(), category,
                 [this, then] (const juce::String& typedName, const juce::String& typedCategory) {
                     // Only a category of nothing but blanks is replaced; otherwise it is passed
                     // on exactly as typed.
                     const auto chosen = typedCategory.trim().isEmpty() ? userCategory : typedCategory;

                     if (! processor.savePresetFile (typedName, chosen))
                     {
                         // Returning here drops the continuation, so a load that was waiting for
                         // the save does not discard the changes that could not be saved.
                         ui::showMessage (*this, "Preset not saved", processor.presetStatusText);
                         return;
                     }

                     // Comes before the continuation, so the bar shows the saved preset even if
                     // the load that follows fails.
                     refreshPresetBar();

                     if (then != nullptr)
                         then();
                 });
}

//==============================================================================
juce::PopupMenu PresetBar::listMenu (const TavelikAudioProcessor& processor)
{
    const auto& library = processor.presetLibrary;
    const int current = processor.currentPresetIndex;
    const auto* currentOne = currentEntry (processor);
    const auto currentCategory = currentOne != nullptr ? currentOne->category : juce::String();

    // Entry i gets number i + 1 because a menu closed without a choice returns 0. The numbers stay
    // clear of saveItem (100000) while the library has fewer than 100000 entries.
    const auto item = [current] (juce::PopupMenu& menu, size_t index, const juce::String& text) {
        menu.addItem ((int) index + 1, text, true, (int) index == current);
    };

    juce::PopupMenu menu;

    // Every loop here walks the whole library and not a filtered copy, so that i stays the library
    // index the item number is made from.
    for (size_t i = 0; i < library.size(); ++i)
        if (library[i].kind == PresetEntry::initKind)
            item (menu, i, "INIT  (every line flat, no effect)");

    menu.addSectionHeader ("PRESETS");
    const auto factoryCategories = categoriesOf (library, isFactory);

    for (const auto& category : factoryCategories)
    {
        juce::PopupMenu sub;
        bool anyMine = false;

        for (size_t i = 0; i < library.size(); ++i)
        {
            const auto& entry = library[i];

            // Classic entries carry no bar count, matching the "NO BUILD" of categoryLine. The two
            // methods test the category name separately, so renaming it means changing both.
            if (isFactory (entry) && entry.category == category)
                item (sub, i, category == "Classic" ? entry.name : entry.name + "   (" + juce::String (factoryBars (entry)) + " bar)");

            // Noted during the factory pass, so that the MINE header is added only when a user
            // preset shares this category.
            anyMine = anyMine || (isUser (entry) && entry.category == category);
        }

        if (anyMine)
        {
            sub.addSectionHeader ("MINE");

            for (size_t i = 0; i < library.size(); ++i)
                if (isUser (library[i]) && library[i].category == category)
                    item (sub, i, library[i].name);
        }

        // The tick on the submenu leads the user to the current preset, whose own item inside is
        // ticked by its index.
        menu.addSubMenu (category, sub, true, nullptr, category == currentCategory);
    }

    menu.addSectionHeader ("MY PRESETS");
    // User presets in a factory category were already listed under MINE, so leaving those
    // categories out makes each user preset appear once.
    const auto ownCategories = categoriesOf (library, [&factoryCategories] (const PresetEntry& entry) {
        return isUser (entry) && ! factoryCategories.contains (entry.category);
    });

    // The line is disabled and so cannot be chosen; its number -1 also stays clear of the entry
    // numbers and of 0.
    if (ownCategories.isEmpty())
        menu.addItem (-1, "(none yet - SAVE makes one)", false);

    for (const auto& category : ownCategories)
    {
        juce::PopupMenu sub;

        for (size_t i = 0; i < library.size(); ++i)
            if (isUser (library[i]) && library[i].category == category)
                item (sub, i, library[i].name);

        menu.addSubMenu (category, sub, true, nullptr, category == currentCategory);
    }

    menu.addSeparator();
    menu.addItem (saveItem, "Save preset...");
    menu.addItem (revealItem, "Open my presets folder");
    menu.addItem (rescanItem, "Rescan my presets");
    return menu;
}

void PresetBar::showList()
{
    // Must come before listMenu, since the item numbers are positions in the library as it stands
    // when the menu is made.
    processor.buildPresetLibrary();

    ui::showMenu (
        listMenu (processor), *this,
        [this] (int result) {
            // The three command numbers are above 0 too, so they have to be tested before the
            // general case that takes any positive number for a preset. A result of 0 does
            // nothing.
            if (result == saveItem)
            {
                savePreset (nullptr);
            }
            else if (result == revealItem)
            {
                platform::actions().reveal (userDataFolder ("Presets"));
            }
            else if (result == rescanItem)
            {
                // The scan made on opening came before this choice; scanning again takes in what
                // changed in the folder while the menu was up.
                processor.buildPresetLibrary();
                refreshPresetBar();
            }
            else if (result > 0)
            {
                confirmThen ([this, result] { reportLoad ([this, result] { processor.loadPreset (result - 1); }); });
            }
        },
        ui::MenuPlace::atOwner);
}

juce::PopupMenu PresetBar::lockMenu (const TavelikAudioProcessor& processor)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("KEEP WHEN THE PRESET CHANGES");

    const auto names = TavelikAudioProcessor::lockSectionNames();

    // Lock i is item i + 1, which leaves 0 for a closed menu; the number of groups must stay below
    // unlockAllItem (100).
    for (int i = 0; i < TavelikAudioProcessor::numLockGroups; ++i)
        menu.addItem (i + 1, names[i], true, processor.presetLocks[(size_t) i]);

    menu.addSeparator();
    menu.addItem (unlockAllItem, "Unlock all");
    return menu;
}

void PresetBar::showLocks()
{
    ui::showMenu (
        lockMenu (processor), lockButton,
        [this] (int result) {
            // A reference, so the choice changes the processor's own locks; the bar keeps no copy.
            auto& locks = processor.presetLocks;

            if (result == unlockAllItem)
                for (auto& lock : locks)
                    lock = false;
            else if (result >= 1 && result <= (int) locks.size())
                locks[(size_t) result - 1] = ! locks[(size_t) result - 1];

            refreshPresetBar();

            // The menu opened here is built anew, so its ticks show the lock just changed. Closing
            // it without a choice gives 0 and ends the chain.
            if (result != 0)
                showLocks();
        },
        ui::MenuPlace::atOwner);
}

//==============================================================================
juce::String PresetBar::categoryLine (const TavelikAudioProcessor& processor)
{
    const auto* entry = currentEntry (processor);

    if (entry == nullptr)
        return userCategory.toUpperCase();

    // User presets and INIT are answered before the bar count is looked up, because their kinds
    // are not indexes into the factory list.
    if (isUser (*entry))
        return "MY PRESET  -  " + entry->category.toUpperCase();

    if (entry->kind == PresetEntry::initKind)
        return "FLAT  -  NO EFFECT  -  START HERE";

    const auto category = entry->category.toUpperCase();

    if (category == "CLASSIC")
        return category + "  -  NO BUILD";

    return category + "  -  " + juce::String (factoryBars (*entry)) + " BARS";
}

juce::Rectangle<int> PresetBar::nameArea (int width, int height)
{
    // The left edge, 94, is the 64 column, a gap of 4 and the 26 of <. On the right 168 is kept
    // for > (26), RND (38), two pairs of 46 and three gaps of 4, and 94 + 168 = 262. In a bar 600
    // wide the area runs from 94 to 432, where > begins.
    return { 94, 0, std::max (0, width - 262), height };
}

PresetBar::TextLayout PresetBar::textLayout (int width, int height)
{
    TextLayout layout;
    // The panel is inset by 2 at each side, so it starts at 96. A bar 426 wide has a panel of
    // exactly 160 and is the narrowest with the wide form.
    layout.panelWidth = std::max (0, nameArea (width, height).getWidth() - 4);
    layout.wide = layout.panelWidth >= 160;

    const int pad = layout.wide ? 24 : 6;
    const int x = 96 + pad;
    // The narrow form gives up 8 more pixels at the right, where the arrow is drawn; in the wide
    // form the padding of 24 leaves it room.
    const int textWidth = std::max (0, layout.panelWidth - 2 * pad - (layout.wide ? 0 : 8));

    if (layout.wide)
    {
        const auto categoryHeight = 0.42f * (float) height;
        layout.category = { (float) x, 0.0f, (float) textWidth, categoryHeight };
        // At height 42 the category line takes 17.64, so the name starts at 18 and is 24 high,
        // which fills the bar exactly.
        layout.name = { x, juce::roundToInt (categoryHeight), textWidth, juce::roundToInt ((float) height - categoryHeight) };
    }
    else
    {
        layout.name = { x, 0, textWidth, height };
    }

    return layout;
}

//==============================================================================
void PresetBar::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const int h = getHeight();
    const auto layout = textLayout (getWidth(), h);
    const auto panel = juce::Rectangle<int> (96, 0, layout.panelWidth, h).toFloat();

    g.setColour (theme.panel);
    g.fillRoundedRectangle (panel, 6.0f);
    g.setColour (theme.outline);
    g.drawRoundedRectangle (panel, 6.0f, 1.0f);

    const auto name = shownName();

    if (layout.wide)
    {
        g.setColour (theme.accent);
        g.setFont (ui::bodyFont (10.0f, juce::Font::bold));
        g.drawText (categoryLine (processor), layout.category, juce::Justification::centredBottom, true);

        g.setColour (juce::Colours::white);
        g.setFont (ui::condensedFont (18.0f));
        g.drawFittedText (name, layout.name, juce::Justification::centredTop, 1, 0.7f);
    }
    else
    {
        g.setColour (juce::Colours::white);
        g.setFont (ui::condensedFont (12.5f));
        g.drawFittedText (name, layout.name, juce::Justification::centred, 2, 0.6f);
    }

    g.setColour (theme.dimText);
    // The rectangle ends 8 pixels inside the panel's right edge, and the arrow is aligned to that
    // end.
    ui::drawArrowGlyph (g, ui::ArrowGlyph::down, juce::Rectangle<int> (104, 0, std::max (0, layout.panelWidth - 16), h).toFloat(), 9.5f,
                        juce::Justification::centredRight);
}

void PresetBar::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int half = h / 2;
    const int column = std::min (64, std::max (0, w));

    // At height 42 half is 21: PRESETS covers 1 to 20 and SAVE 22 to 41. The lower clamps keep a
    // very low bar from giving negative heights.
    presetsButton.setBounds (0, 1, column, std::max (0, half - 2));
    saveButton.setBounds (0, half + 1, column, std::max (0, h - half - 2));

    // Blocks are taken from the right end, each followed by a gap, as long as room is left.
    const int start = column + std::min (4, w - column);
    int right = w;

    // A block that finds too little room is cut down, if need be to zero width, so those taken
    // first survive longest. In a bar 100 wide start is 68: undo and redo get the 32 left and
    // every later block gets 0.
    const auto takeBlock = [&right, start] (int width) {
        const int taken = std::min (width, right - start);
        right -= taken;
        const int x = right;
        right -= std::min (4, right - start);
        return juce::Range<int> (x, x + taken);
    };

    const auto pair = [h, half] (juce::Range<int> x, juce::Button& top, juce::Button& bottom) {
        top.setBounds (x.getStart(), 1, x.getLength(), std::max (0, half - 2));
        bottom.setBounds (x.getStart(), half + 1, x.getLength(), std::max (0, h - half - 2));
    };

    pair (takeBlock (46), undoButton, redoButton);
    pair (takeBlock (46), lockButton, helpButton);

    const auto random = takeBlock (38);
    randomButton.setBounds (random.getStart(), 0, random.getLength(), h);

    const auto next = takeBlock (26);
    nextButton.setBounds (next.getStart(), 0, next.getLength(), h);

    // < is anchored at the left, next to the column, and what remains between it and > is the name
    // panel.
    prevButton.setBounds (start, 0, std::min (26, right - start), h);
}

void PresetBar::mouseUp (const juce::MouseEvent& e)
{
    // The point tested is where the mouse is released, and the area is the full gap between < and
    // >, slightly wider than the painted panel.
    if (nameArea (getWidth(), getHeight()).contains (e.getPosition()))
        showList();
}
