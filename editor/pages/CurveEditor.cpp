/*
 * Runs the lane editor: its tool row and the mouse gestures on the curve, the chop rows, the hits
 * row and the shapes panel. mouseDown offers a press to these areas in a fixed order, and the one
 * that takes it usually sets dragState, which mouseDrag and mouseUp then act on. Geometry comes
 * from a LaneView that view() builds afresh from the current size, grid and tool. The processor
 * holds the real data; points, hits and selection are working copies that have to be read again
 * when it changes. Edits are written to the processor first and then announced through
 * notifyChanged.
 */
#include "editor/pages/CurveEditor.h"

#include "edition/Edition.h"
#include "editor/Binding.h"
#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "editor/pages/LaneMenus.h"
#include "editor/pages/PatternsPopup.h"
#include "engine/ChopPatterns.h"
#include "engine/HitLists.h"
#include "processor/ChoiceLists.h"

#include <cmath>

using namespace laneEditing;

namespace
{
    constexpr int toolRadioGroup = 7;
    constexpr int clickSlopPixels = 4;
    constexpr float edgeGrabPixels = 5.0f;
    constexpr float hitGrabPixels = 5.0f;
    constexpr float pressMargin = 6.0f;
    // For this long after a click has added a point, a double click on that point leaves it in
    // place.
    constexpr double doubleClickKeepsAddMs = 600.0;
}

bool isLaneSynced (const TavelikAudioProcessor& processor, int lane)
{
    // These two lanes have a sync switch of their own; any other lane counts as free running.
    if (lane == lanes::lfoRate)
        return ui::rawIsOn (processor.rawParams.lfoSync);

    if (lane == lanes::hitRate)
        return ui::rawIsOn (processor.rawParams.hitSync);

    return false;
}

//==============================================================================
CurveEditor::CurveEditor (TavelikAudioProcessor& p)
    : processor (p)
{
    // The position in this table becomes the tool number, so the order must match the button list
    // in setTool and constants such as pointsTool and drawTool.
    const struct
    {
        juce::TextButton& button;
        const char* tooltip;
    } toolButtons[] {
        { pointsButton, "Points: click = point, drag = move, double / right click = delete, drag the round handle = bend" },
        { drawButton, "Draw freehand (B)" },
        { stepButton, "Each grid cell gets one flat value - steps, on / off, gates" },
        { lfoButton, "Draw with the lane's LFO: the mouse height sets the level, the LFO cuts it" },
    };

    for (int i = 0; i < 4; ++i)
    {
        auto& button = toolButtons[i].button;
        button.setTooltip (toolButtons[i].tooltip);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (toolRadioGroup);

        // The buttons the group turns off get a click too; only the one left on chooses.
        button.onClick = [this, i, &button] {
            if (! button.getToggleState())
                return;

            tool = i;
            selection.clear();
            repaint();
        };
    }

    pointsButton.setToggleState (true, juce::dontSendNotification);

    shapesButton.setTooltip ("Shapes with pictures: one click puts it on this lane");
    shapesButton.setClickingTogglesState (true);
    shapesButton.onClick = [this] {
        shapesPanelOpen = shapesButton.getToggleState();
        repaint();
    };

    prevShapeButton.setTooltip ("Previous shape on this lane");
    prevShapeButton.onClick = [this] { stepShape (-1); };
    nextShapeButton.setTooltip ("Next shape on this lane");
    nextShapeButton.onClick = [this] { stepShape (1); };

    laneLfoButton.setTooltip ("This lane's own LFO on / off (shape, rate, depth: LFO page)");
    laneLfoButton.setClickingTogglesState (true);
    laneLfoButton.onClick = [this] {
        const int lane = selectedLane();
        // The whole LFO is read, one flag changed and the whole written back, so its other
        // settings stay as they were.
        auto lfo = processor.laneLfo (lane);
        lfo.on = laneLfoButton.getToggleState();
        processor.setLaneLfo (lane, lfo);
        notifyChanged();
    };

    laneOnButton.setTooltip ("This lane on / off (0). Off = the effect rests; the master's switch = master line on / off (M)");
    laneOnButton.setClickingTogglesState (true);
    laneOnButton.onClick = [this] {
        processor.setLaneOn (selectedLane(), laneOnButton.getToggleState());
        // Reads the state back so that the caption and colour follow the switch; it also drops the
        // point selection.
        refreshCurveEditor();
        notifyChanged();
    };

    gridBox.setTooltip ("Grid: points snap to it (Cmd = free), step cells, what a drag on the hits / chops fills");
    gridBox.addItemList (gridNames(), 1);
    gridBox.setSelectedItemIndex (defaultGridIndex, juce::dontSendNotification);

    // No control here keeps the keyboard: the window's shortcuts and the host's keys (its
    // transport's space bar) must reach them after a click on the tool row.
    for (auto* c : std::initializer_list<juce::Component*> { &prevShapeButton, &shapesButton, &nextShapeButton, &laneOnButton,
                                                             &laneLfoButton, &pointsButton, &drawButton, &stepButton, &lfoButton, &gridBox })
    {
        c->setWantsKeyboardFocus (false);
        addAndMakeVisible (c);
    }

    refreshCurveEditor();
}

CurveEditor::~CurveEditor()
{
    // A menu or save dialog of this editor must not outlive it, nor draw with a look that
    // may go with the window.
    ui::closeDialogs (*this);
}

//==============================================================================
int CurveEditor::selectedLane() const noexcept
{
    // The result indexes the processor's per-lane arrays, so a lane number out of range is pulled
    // to the nearest valid one.
    return juce::jlimit (0, TavelikAudioProcessor::numLanes - 1, processor.selectedLane);
}

bool CurveEditor::isImplicitLine (int lane) const
{
    // These three lanes follow the build until they get a line of their own, which laneCustom
    // records.
    return (lane == lanes::lfoRate || lane == lanes::glitch || lane == lanes::hitRate) && ! processor.laneCustom[(size_t) lane].load();
}

std::vector<CurvePoint> CurveEditor::shownPoints (int lane)
{
    // A line that follows the build has no points to grab, so the list is empty even though the
    // lane's table may still hold some.
    return isImplicitLine (lane) ? std::vector<CurvePoint> {} : processor.lanePoints (lane);
}

std::shared_ptr<tvx::ChopPattern> CurveEditor::chopPattern() const
{
    // Handing out a shared pointer keeps the pattern alive while a caller reads it, even if the
    // processor moves on to another one.
    return processor.chopPattern;
}

LaneView CurveEditor::view() const
{
    // The view is a snapshot: make a new one for each event and do not keep it, since the size,
    // grid, tool or lane may change in between.
    LaneView v;
    v.width = (float) getWidth();
    v.height = (float) getHeight();
    v.lengthBeats = lengthBeats;
    v.gridIndex = gridBox.getSelectedItemIndex();
    v.snapOn = snapOn;
    v.tool = tool;
    v.synced = isLaneSynced (processor, selectedLane());
    return v;
}

void CurveEditor::setBuildLength (int pattern, int bars, double dropGap)
{
    ratePattern = pattern;
    dropGapBeats = dropGap;
    // Four beats to a bar, so 8 bars give 32 beats. Every conversion between pixels and beats in a
    // LaneView starts from this length.
    lengthBeats = bars * 4.0;
    hits = processor.currentHits();
    repaint();
}

void CurveEditor::refreshCurveEditor()
{
    const int lane = selectedLane();
    const auto colour = ui::laneColour (lane);

    // The buttons are set without notifications, otherwise their click handlers would write the
    // shown state back to the processor.
    laneLfoButton.setToggleState (processor.laneLfo (lane).on, juce::dontSendNotification);
    laneLfoButton.setColour (juce::TextButton::buttonOnColourId, colour);
    laneOnButton.setColour (juce::TextButton::buttonOnColourId, colour);

    // LFO Rate and Chop play their line always: they have no switch.
    const bool hasSwitch = lane != lanes::lfoRate && lane != lanes::glitch;
    const bool on = hasSwitch && processor.isLaneOn (lane);
    laneOnButton.setEnabled (hasSwitch);
    laneOnButton.setToggleState (on, juce::dontSendNotification);
    laneOnButton.setButtonText (! hasSwitch ? "-" : on ? "ON"
                                                       : "OFF");

    // The selection holds point indexes, which mean nothing once another lane is shown.
    selection.clear();
}

void CurveEditor::setTool (int t)
{
    tool = clampTool (t);
    juce::TextButton* buttons[] { &pointsButton, &drawButton, &stepButton, &lfoButton };
    // The radio group turns the other tools off. No click handler runs here, so the selection and
    // the repaint are dealt with below.
    buttons[tool]->setToggleState (true, juce::dontSendNotification);
    selection.clear();
    repaint();
}

void CurveEditor::stepGrid (int delta)
{
    // Stops at the first and last grid instead of wrapping round.
    gridBox.setSelectedItemIndex (juce::jlimit (0, numGridItems - 1, gridBox.getSelectedItemIndex() + delta), juce::sendNotificationAsync);
    repaint();
}

void CurveEditor::repaintPlayLine()
{
    // The previous x goes in so that the strip can cover the old line as well as the new one,
    // which spares a repaint of the whole editor. It has to be stored again after each call.
    const auto strip = view().playLineStrip (processor.buildPosition.load(), lastPlayLineX);
    repaint (strip.repaint);
    lastPlayLineX = strip.x;
}

bool CurveEditor::isMidiOnly() const
{
    if constexpr (edition::isEffect)
        return false;

    return ui::rawIsOn (processor.rawParams.midiOnly);
}

CurveEditor::HitsRowView CurveEditor::hitsRowView() const
{
    HitsRowView row;

    if constexpr (edition::isEffect)
    {
        // In the effect edition the hits act as a gate only with the LFO pattern; with any other
        // pattern, or without hits, the row draws no marks.
        const auto gateOn = ratePattern == hitTables::lfoPattern;
        row.caption = gateOn ? "TRACK GATE" : "NO GATE";
        row.marks = gateOn && ! hits.empty();
        row.patternEdited = processor.hasCustomHits();
        return row;
    }

    // With MIDI Only the hint replaces the marks, and drawn hits are not reported as an edit.
    const auto midiOnly = isMidiOnly();
    row.caption = midiOnly ? juce::String ("MIDI NOTES") : "HITS " + gridBox.getText();
    row.marks = ! midiOnly;
    row.midiOnlyHint = midiOnly;
    row.patternEdited = ! midiOnly && processor.hasCustomHits();
    return row;
}

void CurveEditor::notifyChanged()
{
    repaint();

    if (onChange != nullptr)
        onChange();
}

void CurveEditor::stepShape (int delta)
{
    const int lane = selectedLane();
    // The new id is stored with the lane because the next step counts on from it.
    const int shape = stepShapeId (processor.laneShapeId[(size_t) lane], delta);
    processor.applyLaneShape (lane, shape, false);
    processor.laneShapeId[(size_t) lane] = shape;
    notifyChanged();
}

void CurveEditor::showChopMenu (int row)
{
    // The menu answers later, when the editor may be gone; the safe pointer then reads null and
    // the answer is dropped.
    juce::Component::SafePointer<CurveEditor> self (this);

    chopMenu (processor, *this, row, [self] {
        if (self != nullptr)
            self->notifyChanged();
    });
}

void CurveEditor::showHitMenu()
{
    juce::Component::SafePointer<CurveEditor> self (this);

    hitMenu (processor, *this, view().gridBeats(), [self] {
        if (self == nullptr)
            return;

        // The menu works on the processor's hits, so the local copy is read again before the
        // repaint.
        self->hits = self->processor.currentHits();
        self->notifyChanged();
    });
}

void CurveEditor::copyLine()
{
    const auto& table = processor.laneValues[(size_t) selectedLane()];
    auto& clipboard = lineClipboard();
    clipboard.resize (table.size());

    // The table holds atomics, so the values are loaded one by one into a plain vector.
    for (size_t i = 0; i < table.size(); ++i)
        clipboard[i] = table[i].load();
}

void CurveEditor::pasteLine()
{
    const auto& clipboard = lineClipboard();

    // A clipboard of another size, which includes one that was never filled, pastes nothing. The
    // loop below relies on a full table.
    if (clipboard.size() != (size_t) TavelikAudioProcessor::laneSize)
        return;

    const int lane = selectedLane();
    // Comes before the first value is written, in the same order as at the start of a stroke.
    processor.beginLaneEdit (lane);

    for (int i = 0; i < TavelikAudioProcessor::laneSize; ++i)
        processor.setLaneValue (lane, i, clipboard[(size_t) i]);

    notifyChanged();
}

void CurveEditor::selectAllPoints()
{
    // The tool goes first because setTool clears the selection, which is then built from the
    // points on show.
    setTool (pointsTool);
    points = shownPoints (selectedLane());
    selection.clear();

    for (int i = 0; i < (int) points.size(); ++i)
        selection.push_back (i);

    repaint();
}

bool CurveEditor::deleteSelectedPoints()
{
    // False tells the caller that nothing was deleted. Selected points count only while the points
    // tool is active.
    if (tool != pointsTool || selection.empty())
        return false;

    const int lane = selectedLane();
    points = withoutSelectedPoints (processor.lanePoints (lane), selection);
    selection.clear();
    processor.setLanePoints (lane, points);
    notifyChanged();
    return true;
}

//==============================================================================
void CurveEditor::resized()
{
    const auto v = view();
    // The row is 20 px high and starts 4 px down; in an editor lower than 28 px it shrinks, down
    // to zero.
    auto row = getLocalBounds().reduced (12, 0).withTrimmedTop (4).withHeight (std::min (20, std::max (0, getHeight() - 8)));

    const auto take = [&row] (int width) { return row.removeFromRight (std::min (width, row.getWidth())); };
    const auto place = [&take] (juce::Component& button, int width) {
        // Each button stays 1 px inside its slot on both sides, so a 56 px slot holds a 54 px
        // button.
        const auto slot = take (width);
        button.setBounds (slot.getX() + 1, slot.getY(), std::max (0, slot.getWidth() - 2), slot.getHeight());
    };

    // The row is filled from the right, hence the tools in reverse order. The slots and gaps add
    // up to 518 px, or 542 with the margins; in a narrower editor the previous-shape button at the
    // far left is the first to shrink.
    gridBox.setBounds (take (64));
    take (6);

    for (auto* button : { &lfoButton, &stepButton, &drawButton, &pointsButton })
        place (*button, 56);

    take (10);
    place (laneLfoButton, 54);
    place (laneOnButton, 46);
    take (6);
    place (nextShapeButton, 22);
    place (shapesButton, 64);
    place (prevShapeButton, 22);

    if (sideComponent != nullptr)
        sideComponent->setBounds (v.sideBounds());
}

//==============================================================================
float CurveEditor::toolValue (const LaneView& v, int lane, const LaneLfo& lfo, float x, float y) const
{
    // The mouse height sets the level for each drawing tool. The LFO tool also needs the beat
    // under x, the tempo and the build length to work out how far the LFO cuts it at that spot.
    const auto level = v.valueAtY (y);

    if (tool != lfoTool)
        return level;

    return laneEditing::lfoToolValue (lane, level, lfo, v.beatAtX (x), processor.currentBpm.load(), lengthBeats);
}

void CurveEditor::writeLaneSegment (juce::Point<float> from, juce::Point<float> to)
{
    const auto v = view();
    const int lane = selectedLane();
    const auto lfo = processor.laneLfo (lane);

    // Covers the table indexes between the two mouse positions, so that a fast move leaves no
    // unwritten gap between two events.
    v.forEachSegmentIndex (from, to, [&] (int index, float x, float y) { processor.setLaneValue (lane, index, toolValue (v, lane, lfo, x, y)); });
}

void CurveEditor::drawStrokeTo (juce::Point<float> position)
{
    writeLaneSegment (lastMouse, position);
    // Moved on only after the segment is written, since the next segment starts here.
    lastMouse = position;
    repaint();
}

void CurveEditor::fillGridCell (juce::Point<float> position)
{
    const auto v = view();
    const int lane = selectedLane();
    const auto lfo = processor.laneLfo (lane);
    const auto cell = v.gridCellIndexes (position.x);

    // Both ends are included. One height serves the whole cell, so the step tool writes a flat
    // value, while the LFO tool still varies with the x of each index.
    for (int i = cell.first; i <= cell.last; ++i)
        processor.setLaneValue (lane, i, toolValue (v, lane, lfo, v.xOfIndex (i), position.y));

    lastMouse = position;
    repaint();
}

void CurveEditor::continueStroke (juce::Point<float> position)
{
    // The step and LFO tools both work on whole grid cells. The points tool does not start a
    // stroke.
    if (tool == drawTool)
        drawStrokeTo (position);
    else
        fillGridCell (position);

    notifyChanged();
}

//==============================================================================
void CurveEditor::showLaneMenu()
{
    const int lane = selectedLane();
    const auto files = listUserXmlFiles (itemKinds::line.folder);

    // The lane and the file list go into the callback by value, so the chosen number is matched
    // against the very list the menu was built from, even if the folder changes meanwhile.
    ui::showMenu (laneMenus::laneMenu (processor, lane, files), *this,
                  [this, lane, files] (int result) { handleLaneMenuResult (lane, files, result); });
}

void CurveEditor::handleLaneMenuResult (int lane, const juce::Array<juce::File>& lineFiles, int result)
{
    using namespace laneMenus;

    // Menu ids come in blocks, and the offset within a block is the item: firstTransform + 2 runs
    // transform 2. The saved files have no upper bound, so the single commands in the switch need
    // ids below firstSavedFile.
    if (result >= firstShape && result < firstShape + curves::numShapes)
    {
        processor.applyLaneShape (lane, result - firstShape, false);
        processor.laneShapeId[(size_t) lane] = result - firstShape;
    }
    else if (result >= firstTransform && result < firstTransform + curves::numTransforms)
    {
        processor.transformLane (lane, result - firstTransform);
    }
    else if (result >= firstSavedFile)
    {
        const int index = result - firstSavedFile;

        // The message appears when a load was tried and failed; an index past the list is passed
        // over quietly.
        if (index < lineFiles.size() && ! processor.loadLine (lane, lineFiles[index]))
            ui::showMessage (*this, "Line not loaded", processor.itemStatusText);
    }
    else
    {
        switch (result)
        {
            case saveLine: saveLineAs (lane); break;
            case laneOn: processor.setLaneOn (lane, ! processor.isLaneOn (lane)); break;
            case dryWetLine:
                // This writes masterOnRef directly instead of going through setLaneOn, so the
                // change count is raised here by hand.
                processor.masterOnRef.set (processor.isMasterLineOn() ? 0.0f : 1.0f);
                processor.lanesChangeCount.fetch_add (1);
                break;
            case smooth: processor.smoothLane (lane); break;
            case resetLine: processor.resetLane (lane); break;
            case resetPatternEdits: processor.clearCustomHits(); break;
            case laneMenus::copyLine: copyLine(); break;
            case laneMenus::pasteLine: pasteLine(); break;
            default: break;
        }
    }

    refreshCurveEditor();
    notifyChanged();
}

void CurveEditor::saveLineAs (int lane)
{
    // The lane is fixed when the dialog opens. The callback holds a plain this, which relies on
    // the destructor closing the editor's dialogs.
    ui::askName (*this, "Save line", "Saved lines can go on any lane", laneMenus::defaultLineName (lane), {}, {},
                 [this, lane] (const juce::String& name, const juce::String&) {
                     if (! processor.saveLine (lane, name))
                         ui::showMessage (*this, "Line not saved", processor.itemStatusText);
                 });
}

//==============================================================================
ChopRun CurveEditor::runNearEdge (int row, float x) const
{
    const auto v = view();
    const auto pattern = chopPattern();

    if (pattern == nullptr)
        return {};

    const int s = v.stepAtX (x);

    // Just right of an edge the mouse is already on the next step, so the step before is tried
    // too. With steps of 20 px and a run ending on step 7, the edge lies at 160; a mouse at 163 is
    // on step 8, and step 7 finds the run 3 px away.
    for (const int candidate : { s, s - 1 })
    {
        const auto run = chopRunAt (pattern->steps, v.stepCount(), row, candidate);

        if (run.isRun() && std::abs ((float) (run.lastStep + 1) * v.stepPixels() + LaneView::curveLeft - x) <= edgeGrabPixels)
            return run;
    }

    return {};
}

bool CurveEditor::overChopEdge (juce::Point<float> position) const
{
    const auto v = view();

    if (position.x < LaneView::curveLeft || position.x >= LaneView::curveLeft + v.curveWidth())
        return false;

    // Uses the same runNearEdge test as pressChopCell, so that the resize cursor matches what a
    // press would do.
    for (int row = 0; row < chopRowIds::numRows; ++row)
    {
        const auto bounds = v.chopRowBounds (row);

        if (position.y >= bounds.getY() && position.y < bounds.getBottom())
            return runNearEdge (row, position.x).isRun();
    }

    return false;
}

bool CurveEditor::pressShapesPanel (juce::Point<float> position)
{
    const auto v = view();

    if (! shapesPanelOpen || ! v.shapesPanelBounds().contains (position))
        return false;

    const auto& ids = curveShapeIds();
    const int tile = v.shapeTileAt (position, (int) ids.size());

    // A press between the tiles changes nothing but still counts as taken, so it does not reach
    // the curve beneath the panel.
    if (tile >= 0)
    {
        const int lane = selectedLane();
        processor.applyLaneShape (lane, ids[(size_t) tile], false);
        processor.laneShapeId[(size_t) lane] = ids[(size_t) tile];
        notifyChanged();
    }

    return true;
}

bool CurveEditor::pressChopLabel (const juce::MouseEvent& e)
{
    const auto v = view();

    // On a label the right button opens the row's menu, the first 14 px switch the row, and the
    // rest steps through its paint actions.
    for (int row = 0; row < chopRowIds::numRows; ++row)
    {
        if (! v.chopLabelBounds (row).contains (e.position))
            continue;

        if (e.mods.isRightButtonDown())
        {
            showChopMenu (row);
        }
        else if (e.position.x < LaneView::labelLeft + 14.0f)
        {
            // The dot at the label's left switches the row.
            if (const auto* raw = processor.rawParams.chopRow[(size_t) row])
                processor.setParameterById ("chopRow" + juce::String (row), raw->load() > 0.5f ? 0.0f : 1.0f);

            notifyChanged();
        }
        else
        {
            // The action is kept in the processor, where pressChopCell picks it up for the next
            // paint. No steps change here, so a repaint is enough.
            auto& action = processor.chopPaintActions[(size_t) row];
            action = nextChopPaintAction (row, action);
            repaint();
        }

        return true;
    }

    return false;
}

bool CurveEditor::pressChopCell (const juce::MouseEvent& e)
{
    const auto v = view();
    const auto x = e.position.x;

    if (x < LaneView::curveLeft || x >= LaneView::curveLeft + v.curveWidth())
        return false;

    for (int row = 0; row < chopRowIds::numRows; ++row)
    {
        // Each row also takes half of the 1 px gaps around it.
        const auto bounds = v.chopRowBounds (row);

        if (e.position.y < bounds.getY() - 0.5f || e.position.y >= bounds.getBottom() + 0.5f)
            continue;

        const int s = v.stepAtX (x);
        const auto pattern = chopPattern();
        const auto run = pattern != nullptr ? chopRunAt (pattern->steps, v.stepCount(), row, s) : ChopRun {};
        chopEditRow = row;
        chopStartStep = s;

        if (e.mods.isRightButtonDown() || e.mods.isAltDown())
        {
            // On a run the whole run goes at once and the drag erases on. On an empty cell a right
            // press waits to become a menu or an erase, while Alt starts erasing straight away.
            if (run.isRun())
            {
                processor.paintChopSteps (run.firstStep, run.lastStep, chopActions::none, row);
                dragState = chopErase;
                notifyChanged();
            }
            else
            {
                dragState = e.mods.isRightButtonDown() ? menuClick : chopErase;
                menuRow = row;
            }

            return true;
        }

        // Tested before the run itself, because the last pixels of a run are both inside it and
        // near its edge. An edge also implies a pattern, since runNearEdge finds none without one.
        if (const auto edge = runNearEdge (row, x); edge.isRun())
        {
            dragState = chopResize;
            resizeRun = edge;
            chopStepsCopy = tileChopSteps (pattern->steps, v.stepCount());
            return true;
        }

        // A plain press inside a run is taken but starts no gesture: dragState stays idle.
        if (run.isRun())
            return true;

        dragState = chopPaint;
        chopPaintAction = processor.chopPaintActions[(size_t) row];
        const int cell = v.chopCellSteps (chopPaintAction);
        // Moves the start back to a cell boundary: with cells of 4 steps, step 7 becomes 7 - 3 = 4
        // and steps 4 to 7 are painted.
        chopStartStep = s - s % cell;
        processor.paintChopSteps (chopStartStep, chopStartStep + cell - 1, chopPaintAction, row);
        notifyChanged();
        return true;
    }

    return false;
}

bool CurveEditor::pressHitsRow (const juce::MouseEvent& e)
{
    const auto v = view();
    const auto hitsTop = v.hitsRowBounds().getY();
    const auto x = e.position.x;

    // Three pixels of slack above and below; with MIDI only the row takes no edits.
    if (isMidiOnly() || x < LaneView::curveLeft || x >= LaneView::curveLeft + v.curveWidth() || e.position.y < hitsTop - 3.0f
        || e.position.y >= hitsTop + LaneView::hitsRowHeight + 3.0f)
        return false;

    hitAnchorBeat = v.beatAtX (x);

    if (e.mods.isRightButtonDown())
    {
        // Turns the grab distance from pixels into beats: on a curve 800 px wide showing 32 beats,
        // 5 px are 0.2 beats. The minimum of 1 keeps the division from failing at zero width.
        const auto tolerance = hitGrabPixels / std::max (1.0f, v.curveWidth()) * lengthBeats;
        const int index = processor.hitIndexAt (hitAnchorBeat, tolerance);

        if (index >= 0)
        {
            auto remaining = processor.currentHits();
            remaining.erase (remaining.begin() + index);
            processor.setCustomHits (std::move (remaining));
            hits = processor.currentHits();
            dragState = hitsErase;
            notifyChanged();
        }
        else
        {
            dragState = menuClick;
            // Chop rows count from 0, so -2 stands for the hits row when mouseDrag and mouseUp
            // decide what the press becomes.
            menuRow = -2;
        }

        return true;
    }

    dragState = hitsFill;
    // The click passes the same beat as both ends; a drag then widens the range from this anchor.
    processor.editHitsInRange (hitAnchorBeat, hitAnchorBeat, v.gridBeats(), true);
    hits = processor.currentHits();
    notifyChanged();
    return true;
}

void CurveEditor::pressCurveArea (const juce::MouseEvent& e)
{
    const auto v = view();

    if (! v.curveBounds().expanded (pressMargin).contains (e.position))
        return;

    const int lane = selectedLane();

    if (e.mods.isRightButtonDown())
    {
        if (tool == pointsTool)
        {
            points = shownPoints (lane);
            const int hit = v.hitPoint (points, e.position);

            // The first and last points cannot be deleted: of four points, only 1 and 2 can go. A
            // right click on an end point opens the lane menu instead.
            if (hit > 0 && hit + 1 < (int) points.size())
            {
                points.erase (points.begin() + hit);
                processor.setLanePoints (lane, points);
                selection.clear();
                notifyChanged();
                return;
            }
        }

        showLaneMenu();
        return;
    }

    if (tool != pointsTool)
    {
        // Called once per stroke, before its first value is written.
        processor.beginLaneEdit (lane);
        dragState = stroke;
        continueStroke (e.position);
        return;
    }

    points = shownPoints (lane);
    // Moves and bends are worked out from this copy on each event, so small steps do not pile up
    // during the drag.
    dragStartPoints = points;

    int segment = v.hitBendHandle (points, e.position);

    // Alt bends the segment under the mouse without aiming at its handle. It takes two points to
    // have a segment, and a width above zero for the division.
    if (segment < 0 && e.mods.isAltDown() && points.size() >= 2 && v.curveWidth() > 0.0f)
        segment = v.segmentAt (points, (e.position.x - LaneView::curveLeft) / v.curveWidth());

    if (segment >= 0)
    {
        dragState = bendDrag;
        bendSegment = segment;
        // A segment's bend is stored with the point at its left end.
        startBend = points[(size_t) segment].bend;
        return;
    }

    if (const int hit = v.hitPoint (points, e.position); hit >= 0)
    {
        const auto selected = std::find (selection.begin(), selection.end(), hit);

        // Shift adds the point to the selection or takes it out. Without Shift, a point that is
        // already selected keeps the others selected, so the group can be dragged together.
        if (e.mods.isShiftDown())
        {
            if (selected != selection.end())
                selection.erase (selected);
            else
                selection.push_back (hit);
        }
        else if (selected == selection.end())
        {
            selection = { hit };
        }

        dragState = movePoints;
        repaint();
        return;
    }

    if (! e.mods.isShiftDown())
        selection.clear();

    // Still undecided: a release adds a point, while a drag past the slop turns into a selection
    // band.
    dragState = pointClick;
    repaint();
}

//==============================================================================
void CurveEditor::mouseDown (const juce::MouseEvent& e)
{
    dragState = idle;
    lastMouse = downPos = e.position;

    // The first area that takes the press decides the gesture.
    if (pressShapesPanel (e.position) || pressChopLabel (e) || pressChopCell (e))
        return;

    // The effect's hits row only shows the track gate: a press there matches nothing.
    if constexpr (! edition::isEffect)
        if (pressHitsRow (e))
            return;

    pressCurveArea (e);
}

void CurveEditor::dragChopResize (float x)
{
    if (chopStepsCopy.empty())
        return;

    // Every event starts again from the steps at the press, so the result follows the mouse.
    const int boundary = (int) std::round (view().beatAtX (x) * 4.0);
    // The boundary is in steps, four to a beat: beat 2.1 gives 8.4, which rounds to step 8.
    processor.setChopSteps (resizeChopRun (chopStepsCopy, resizeRun, boundary));
    notifyChanged();
}

void CurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto v = view();
    const int lane = selectedLane();
    // The distance is rounded first: a jitter of 4.4 px is still a click, 4.6 px is a drag.
    const bool pastSlop = juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > clickSlopPixels;

    if (dragState == menuClick)
    {
        if (! pastSlop)
            return;

        // A right press that moves erases instead of opening its menu.
        dragState = menuRow == -2 ? hitsErase : chopErase;
        // The hits marker of -2 is no valid row, so it is raised to 0; an erase on the hits row
        // does not use it.
        chopEditRow = std::max (0, menuRow);
    }

    // A menu press that has just turned into an erase is carried out in this same event.
    switch (dragState)
    {
        case chopPaint:
        {
            const int s = v.stepAtX (e.position.x);
            const int cell = v.chopCellSteps (chopPaintAction);
            // The cell first pressed stays in the range whichever way the drag goes: from cell 4
            // to 7, moving to step 9 paints 4 to 9, and moving to step 2 paints 2 to 7.
            processor.paintChopSteps (std::min (s, chopStartStep), std::max (s, chopStartStep + cell - 1), chopPaintAction, chopEditRow);
            notifyChanged();
            break;
        }

        case chopErase:
        {
            const int s = v.stepAtX (e.position.x);
            // The range runs from the pressed step to the current one, so steps that a fast drag
            // jumps over are erased too.
            processor.paintChopSteps (std::min (s, chopStartStep), std::max (s, chopStartStep), chopActions::none, chopEditRow);
            notifyChanged();
            break;
        }

        case chopResize: dragChopResize (e.position.x); break;

        case hitsFill:
        case hitsErase:
            processor.editHitsInRange (hitAnchorBeat, v.beatAtX (e.position.x), v.gridBeats(), dragState == hitsFill);
            hits = processor.currentHits();
            notifyChanged();
            break;

        case movePoints:
            // Shift may have taken the last point out of the selection on the press, which leaves
            // nothing to move.
            if (selection.empty())
                break;

            points = v.movePoints (dragStartPoints, selection, e.position - e.mouseDownPosition, e.mods.isShiftDown(), e.mods.isCommandDown());
            processor.setLanePoints (lane, points);
            notifyChanged();
            break;

        case bendDrag:
            if (bendSegment < 0 || bendSegment + 1 >= (int) dragStartPoints.size())
                break;

            // Screen y grows downwards, so the press minus the current position is positive for an
            // upward drag.
            points = LaneView::bendPoints (dragStartPoints, bendSegment, startBend, e.mouseDownPosition.y - e.position.y);
            processor.setLanePoints (lane, points);
            notifyChanged();
            break;

        case pointClick:
        case bandSelect:
            if (! pastSlop)
                break;

            // Leaving pointClick also keeps mouseUp from adding a point at the end of the band.
            dragState = bandSelect;
            rubberBand = juce::Rectangle<float> (downPos, e.position);

            // The selection is rebuilt on each event, so points the band has left drop out again.
            // With Shift they stay.
            if (! e.mods.isShiftDown())
                selection.clear();

            v.selectPointsIn (rubberBand, points, selection);
            repaint();
            break;

        case stroke: continueStroke (e.position); break;

        default: break;
    }
}

void CurveEditor::mouseUp (const juce::MouseEvent& e)
{
    const auto v = view();
    const int lane = selectedLane();

    if (dragState == pointClick && v.curveWidth() > 0.0f)
    {
        const auto fx = v.snapX ((e.position.x - LaneView::curveLeft) / v.curveWidth(), e.mods.isCommandDown());

        // A line that follows the build gets its points from what it shows, not from the
        // table it left behind.
        if (isImplicitLine (lane))
            processor.beginLaneEdit (lane);

        points = processor.lanePoints (lane);

        // A negative index means the point has no place in the line, and nothing is added.
        if (const int at = LaneView::insertionIndex (points, fx); at >= 0)
        {
            points.insert (points.begin() + at, { fx, v.valueAtY (e.position.y), 0.0f });
            processor.setLanePoints (lane, points);
            // The new point becomes the selection, and its index and time let mouseDoubleClick
            // recognise it.
            selection = { at };
            lastAddedPoint = at;
            lastAddTimeMs = juce::Time::getMillisecondCounterHiRes();
        }

        notifyChanged();
    }
    else if (dragState == menuClick)
    {
        // The state is still menuClick only if the mouse stayed within the slop, so this was a
        // click and the menu opens.
        if (menuRow == -2)
            showHitMenu();
        else
            showChopMenu (menuRow);
    }

    // Read again whatever the gesture was, so the next paint starts from the processor's hits.
    hits = processor.currentHits();
    dragState = idle;
    bendSegment = -1;
    repaint();
}

void CurveEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto v = view();

    if (tool != pointsTool || ! v.curveBounds().expanded (pressMargin).contains (e.position))
        return;

    const int lane = selectedLane();
    points = shownPoints (lane);
    const int hit = v.hitPoint (points, e.position);

    // The first click of this double click may just have added the point under it.
    if (hit == lastAddedPoint && juce::Time::getMillisecondCounterHiRes() - lastAddTimeMs < doubleClickKeepsAddMs)
        return;

    // The end points stay here too, as with a right click.
    if (hit > 0 && hit + 1 < (int) points.size())
    {
        points.erase (points.begin() + hit);
        processor.setLanePoints (lane, points);
        selection.clear();
        notifyChanged();
    }
}

void CurveEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto v = view();
    const auto p = e.position;
    const bool inside = p.x >= LaneView::curveLeft && p.x <= LaneView::curveLeft + v.curveWidth() && p.y >= LaneView::curveTop
                        && p.y <= v.hitsRowBounds().getBottom();
    const int step = inside ? v.stepAtX (p.x) : -1;

    // Moves within one step cause no repaint; -1 stands for a mouse outside the curve and rows.
    if (step != hoveredStep)
    {
        hoveredStep = step;
        repaint();
    }

    setMouseCursor (overChopEdge (p) ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void CurveEditor::mouseExit (const juce::MouseEvent&)
{
    hoveredStep = -1;
    repaint();
}
