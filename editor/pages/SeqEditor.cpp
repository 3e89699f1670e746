/*
 * Shows the sequencer as a piano roll and turns mouse gestures on it into edits of step pitches or
 * melody notes. The pattern data stays in the processor: each paint or gesture reads it there and
 * builds a new SeqRollGeometry, which maps pixels to rows, columns and beats and back. A press
 * picks a drag mode, the drag publishes the change as it goes, and the release reports it through
 * onEdited and clears the mode. Painting lays the steps or notes and the playback mark over a
 * cached backdrop.
 */
#include "editor/pages/SeqEditor.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "engine/LaneTables.h"
#include "engine/NotePatterns.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The constructor's 38 and 8 rest on these offsets: 34 left plus 4 right, and 4 above plus 4
    // below. Change them together, or the roll no longer ends 4 px inside the component.
    constexpr float rollLeft = 34.0f;
    constexpr float rollTop = 4.0f;
    constexpr float keyboardLeft = 4.0f;
    constexpr float whiteKeyWidth = 28.0f;
    constexpr float blackKeyWidth = 17.36f;
    constexpr int defaultLowest = -12;
    constexpr int defaultHighest = 24;
    // Lower limit for both the grid and a stretched note. It keeps the grid above zero, which the
    // snapping divides by.
    constexpr double shortestNote = 1.0 / 32.0;
    // Tolerance in beats for finding a newly added note again by its start.
    constexpr double sameStart = 1.0e-6;
    constexpr float nearNotePixels = 6.0f;
    // The stretch zone of a note is this share of its width, but at most widestEdge, so a short
    // note keeps room on its left to be grabbed for moving.
    constexpr float edgeShare = 0.4f;
    constexpr float widestEdge = 8.0f;

    const juce::Colour blackKey { 0xff1b1e24 };
    const juce::Colour whiteKey { 0xffd9dde4 };
    const juce::Colour noteEdge = juce::Colours::black.withAlpha ((juce::uint8) 115);

    /** The sequencer plays pitches, so its notes and steps take the pitch lane's colour. */
    juce::Colour noteColour()
    {
        return ui::laneColour (lanes::pitch);
    }

    // The second modulo keeps negative semitones in 0..11, where C++'s % alone would return a
    // negative remainder: -1 gives -1, then 11, which is B.
    int pitchClass (int semitone) noexcept
    {
        return ((semitone % 12) + 12) % 12;
    }

    bool isBlackKey (int semitone) noexcept
    {
        switch (pitchClass (semitone))
        {
            case 1:
            case 3:
            case 6:
            case 8:
            case 10: return true;
            default: return false;
        }
    }

    // Rounds down rather than towards zero, so that the semitones below C3 fall into the octave
    // below: 0 gives 3, -1 gives 2 and -12 gives 2.
    int octaveOf (int semitone) noexcept
    {
        return (int) std::floor ((double) semitone / 12.0) + 3;
    }

    // Alt counts as well as the right button, so erasing also works with a single button.
    bool isErasePress (const juce::MouseEvent& e) noexcept
    {
        return e.mods.isRightButtonDown() || e.mods.isAltDown();
    }
}

//==============================================================================
SeqRollGeometry::SeqRollGeometry (int width, int height, int lowestSemitone, int highestSemitone, double spanBeats) noexcept
    : rollWidth ((float) std::max (0, width - 38)), rollHeight ((float) std::max (0, height - 8)), lo (lowestSemitone), hi (std::max (lowestSemitone, highestSemitone)), span (spanBeats > 0.0 ? spanBeats : 4.0)
{
}

juce::Rectangle<float> SeqRollGeometry::rollArea() const noexcept
{
    return { rollLeft, rollTop, rollWidth, rollHeight };
}

bool SeqRollGeometry::insideRoll (juce::Point<float> p) const noexcept
{
    return rollArea().contains (p);
}

// The constructor never lets hi fall below lo, so there is at least one row and the division is
// sound.
float SeqRollGeometry::rowHeight() const noexcept
{
    return rollHeight / (float) rows();
}

// Rows count upwards from the bottom while y grows downwards. With a roll 148 px high and rows
// -12..24, each of the 37 rows is 4 px: semitone 24 starts at y 4, 0 at 100 and -12 at 148.
float SeqRollGeometry::rowTop (int semitone) const noexcept
{
    return rollHeight + rollTop - rowHeight() * (float) (semitone - lo + 1);
}

// Inverse of rowTop. In the same 148 px roll, y 102 gives floor (50 / 4) = 12 rows above -12, so
// semitone 0. The clamp lets a drag leave the roll and stay on its outermost row. Call it only
// when hasRoll is true, as the row height divides.
int SeqRollGeometry::semitoneAt (float y) const noexcept
{
    const auto row = std::floor ((rollHeight + rollTop - y) / rowHeight());
    return (int) juce::jlimit ((float) lo, (float) hi, (float) lo + row);
}

float SeqRollGeometry::xOfBeat (double beat) const noexcept
{
    return rollLeft + (float) (beat / span) * rollWidth;
}

// The result stays just below the span, so that rounding down to the grid never starts a note at
// the very end: in 4 beats with a 0.25 grid, the last cell is 3.75. Needs a roll with a width
// above zero.
double SeqRollGeometry::beatAtX (float x) const noexcept
{
    return juce::jlimit (0.0, span - 1.0e-6, (double) ((x - rollLeft) / rollWidth) * span);
}

// The clamp is done in float before the cast, so positions left or right of the roll land on
// column 0 or 15.
int SeqRollGeometry::columnAt (float x) const noexcept
{
    const auto c = std::floor ((x - rollLeft) / rollWidth * (float) numColumns);
    return (int) juce::jlimit (0.0f, (float) (numColumns - 1), c);
}

float SeqRollGeometry::columnX (int column) const noexcept
{
    return rollLeft + (float) column * columnWidth();
}

//==============================================================================
SeqEditor::SeqEditor (TavelikAudioProcessor& p)
    : processor (p)
{
}

SeqEditor::~SeqEditor() = default;

// A value that is not finite falls back to a sixteenth; zero and negative values become 1/32.
void SeqEditor::setGrid (double beats)
{
    grid = std::isfinite (beats) ? std::max (beats, shortestNote) : 0.25;
}

// The parameter is a float, so the switch is read at its midpoint. Without the parameter the roll
// is in Steps mode.
bool SeqEditor::isMelodyMode() const noexcept
{
    return processor.rawParams.seqMode != nullptr && processor.rawParams.seqMode->load() > 0.5f;
}

bool SeqEditor::sequencerOn() const noexcept
{
    return processor.rawParams.seqOn != nullptr && processor.rawParams.seqOn->load() > 0.5f;
}

// Rounded and held to 1..16, so it can limit a column index; 16 when the parameter is absent.
int SeqEditor::stepCount() const noexcept
{
    const auto raw = processor.rawParams.seqLen != nullptr ? processor.rawParams.seqLen->load() : 16.0f;
    return juce::jlimit (1, SeqRollGeometry::numColumns, (int) std::lround (raw));
}

// Returns a copy, so a caller can change the notes freely; nothing reaches the processor until
// applyNotePattern. No pattern gives an empty one.
tvx::NotePattern SeqEditor::currentNotes() const
{
    const auto shared = processor.notePattern;
    return shared != nullptr ? *shared : tvx::NotePattern {};
}

// The default range is only ever widened. Since semitoneAt holds the pointer to the rows shown, a
// press or drag can't pick a pitch outside this range.
std::pair<int, int> SeqEditor::pitchRange() const
{
    auto lo = defaultLowest;
    auto hi = defaultHighest;

    // Every value is held to what the sequencer plays before it widens the range, so the roll
    // never has more than 49 rows, whatever a state or file held.
    const auto include = [&lo, &hi] (int semitone) {
        const auto s = clampSequenceStep (semitone);
        lo = std::min (lo, s);
        hi = std::max (hi, s);
    };

    if (isMelodyMode())
    {
        if (const auto shared = processor.notePattern; shared != nullptr)
            for (const auto& note : shared->notes)
                include (note.semitone);
    }
    else
    {
        for (const auto& step : processor.sequenceSteps)
            include (step.load());
    }

    return { lo, hi };
}

// Melody mode without a pattern falls through to the step length. Twelve steps make 3 beats, two
// bars make 8.
double SeqEditor::lengthBeats() const
{
    if (isMelodyMode())
        if (const auto shared = processor.notePattern; shared != nullptr)
            return std::max (shared->bars, 1) * 4.0;

    return stepCount() * 0.25;
}

// Steps mode spans 4 beats whatever the step count, so its sixteen columns match the sixteenth
// lines of the grid; unused columns are veiled instead of cut off.
SeqRollGeometry SeqEditor::geometry() const
{
    const auto [lo, hi] = pitchRange();
    return { getWidth(), getHeight(), lo, hi, isMelodyMode() ? lengthBeats() : 4.0 };
}

SeqEditor::NoteHit SeqEditor::noteAt (juce::Point<float> p) const
{
    const auto geo = geometry();
    const auto shared = processor.notePattern;

    if (shared == nullptr || ! geo.hasRoll())
        return {};

    const auto rh = geo.rowHeight();

    // Searched backwards because paintNotes draws forwards: where notes overlap, the one on top is
    // found.
    for (int i = (int) shared->notes.size() - 1; i >= 0; --i)
    {
        const auto& note = shared->notes[(size_t) i];
        const auto left = geo.xOfBeat (note.start);
        const auto right = geo.xOfBeat (note.start + note.length);
        const auto top = geo.rowTop (note.semitone);

        // The right end is exclusive, so of two notes that touch only the later one is hit at the
        // seam. One pixel of slack above and below makes thin rows easier to hit. The edge zone of
        // a 10 px note is 4 px, that of a 40 px note 8 px.
        if (p.x >= left && p.x < right && p.y >= top - 1.0f && p.y < top + rh + 1.0f)
            return { i, p.x > right - std::min (edgeShare * (right - left), widestEdge) };
    }

    return {};
}

int SeqEditor::noteNear (juce::Point<float> p) const
{
    if (const auto hit = noteAt (p); hit.index >= 0)
        return hit.index;

    const auto geo = geometry();
    const auto shared = processor.notePattern;

    if (shared == nullptr || ! geo.hasRoll())
        return -1;

    const auto semitone = geo.semitoneAt (p.y);
    const auto beat = geo.beatAtX (p.x);
    // Converts the pixel slack to beats: 6 px on a 480 px roll of 4 beats is 0.05 beats, so the
    // reach looks the same at any zoom.
    const auto slack = (double) (nearNotePixels / geo.rollWidth) * geo.span;

    for (size_t i = 0; i < shared->notes.size(); ++i)
    {
        const auto& note = shared->notes[i];

        if (std::abs (note.semitone - semitone) <= 1 && beat >= note.start - slack && beat < note.start + note.length + slack)
            return (int) i;
    }

    return -1;
}

//==============================================================================
void SeqEditor::edited()
{
    if (onEdited != nullptr)
        onEdited();
}

void SeqEditor::mouseMove (const juce::MouseEvent& e)
{
    const bool onEdge = isMelodyMode() && noteAt (e.position).onRightEdge;
    setMouseCursor (onEdge ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

// The mode is cleared before any early return, so a press outside the roll leaves the following
// drag and release without effect.
void SeqEditor::mouseDown (const juce::MouseEvent& e)
{
    dragMode = noDrag;
    const auto geo = geometry();

    if (! geo.hasRoll() || ! geo.insideRoll (e.position))
        return;

    if (isMelodyMode())
        pressMelody (e, geo);
    else
        pressSteps (e, geo);
}

void SeqEditor::pressSteps (const juce::MouseEvent& e, const SeqRollGeometry& geo)
{
    const auto column = geo.columnAt (e.position.x);
    const auto count = stepCount();

    // The length test comes first, so the hit bits are never read past the steps they were asked
    // for.
    if (column >= count || ! processor.hitStepBits (count)[(size_t) column])
        return;

    if (isErasePress (e))
    {
        // Erasing a step only returns its pitch to 0; its hit stays. No drag mode is set, so
        // mouseUp will not report the change and edited has to be called here.
        processor.setSeqStep (column, 0);
        repaint();
        edited();
        return;
    }

    const auto semitone = geo.semitoneAt (e.position.y);
    dragIndex = column;
    // Compared before the new value is written. Pressing the step's own block allows it to be
    // carried to other columns; pressing another row sets that pitch, and the drag then changes
    // only this step.
    dragMode = semitone == processor.sequenceSteps[(size_t) column].load() ? moveStep : setStep;
    processor.setSeqStep (column, semitone);
    repaint();
}

void SeqEditor::pressMelody (const juce::MouseEvent& e, const SeqRollGeometry& geo)
{
    const auto hit = noteAt (e.position);
    // The base for the whole gesture: dragNote applies each pointer position to this copy, not to
    // the result of the previous event.
    workingCopy = currentNotes();

    if (isErasePress (e))
    {
        const auto index = hit.index >= 0 ? hit.index : noteNear (e.position);

        if (index >= 0 && index < (int) workingCopy.notes.size())
        {
            workingCopy.notes.erase (workingCopy.notes.begin() + index);
            processor.applyNotePattern (workingCopy);
            edited();
        }

        // Set even when no note was under the press, so that a sweep begun on an empty spot still
        // erases the notes it passes.
        dragMode = eraseNotes;
        repaint();
        return;
    }

    const auto beat = geo.beatAtX (e.position.x);

    if (hit.index >= 0)
    {
        const auto& note = workingCopy.notes[(size_t) hit.index];
        dragIndex = hit.index;
        dragMode = hit.onRightEdge ? stretchNote : moveNote;
        // Remembers how far into the note it was grabbed, so it doesn't jump to the pointer. A
        // note at 1.0 grabbed at 1.1 keeps 0.1; with the pointer at 2.15 and a 0.25 grid it lands
        // on 2.0.
        grabOffset = beat - note.start;
        grabSemitone = note.semitone;
        return;
    }

    NoteEvent note;
    // Rounds down, so the note fills the grid cell under the pointer: 1.3 on a 0.25 grid starts at
    // 1.25. The Command modifier places it freely.
    note.start = e.mods.isCommandDown() ? beat : std::floor (beat / grid) * grid;
    note.length = grid;
    note.semitone = geo.semitoneAt (e.position.y);
    workingCopy.notes.push_back (note);

    dragMode = moveNote;
    grabOffset = beat - note.start;
    grabSemitone = note.semitone;
    processor.applyNotePattern (workingCopy);

    // The processor sorts the notes, so the new one is found again by its start and pitch.
    workingCopy = currentNotes();
    // If the search finds nothing, -1 remains and dragNote ignores the rest of the gesture.
    dragIndex = -1;

    for (size_t i = 0; i < workingCopy.notes.size(); ++i)
    {
        const auto& n = workingCopy.notes[i];

        if (std::abs (n.start - note.start) <= sameStart && n.semitone == grabSemitone)
        {
            dragIndex = (int) i;
            break;
        }
    }

    repaint();
    edited();
}

void SeqEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == noDrag)
        return;

    const auto geo = geometry();

    if (! geo.hasRoll())
        return;

    if (dragMode == setStep || dragMode == moveStep)
    {
        const auto count = stepCount();
        // Held to the last step in use, so a drag into the veiled columns stays on that step.
        const auto column = std::min (geo.columnAt (e.position.x), count - 1);

        // Dragging a step by its value onto another step that carries a hit swaps the two.
        if (dragMode == moveStep && column != dragIndex && processor.hitStepBits (count)[(size_t) column])
        {
            const auto moved = processor.sequenceSteps[(size_t) dragIndex].load();
            const auto other = processor.sequenceSteps[(size_t) column].load();
            processor.setSeqStep (dragIndex, other);
            processor.setSeqStep (column, moved);
            // The drag now follows the carried value, and a further column swaps again from here.
            // With 7 on one step and 2 on another, dragging the first along row 7 leaves 2 behind
            // and puts 7 on the target.
            dragIndex = column;
        }

        // Runs after a swap too, so the pitch follows the pointer's row. Over a column without a
        // hit, the step held last keeps changing.
        processor.setSeqStep (dragIndex, geo.semitoneAt (e.position.y));
        repaint();
    }
    else if (dragMode == eraseNotes)
    {
        // The index is looked up in the processor's present pattern on each event, because every
        // removal shifts the notes after it.
        if (const auto index = noteNear (e.position); index >= 0)
            removeNote (index);

        repaint();
    }
    else
    {
        dragNote (e, geo);
    }
}

void SeqEditor::dragNote (const juce::MouseEvent& e, const SeqRollGeometry& geo)
{
    // Also covers the -1 left when a new note was not found again.
    if (dragIndex < 0 || dragIndex >= (int) workingCopy.notes.size())
        return;

    // Every event starts again from the copy taken at the press, so the note keeps its index
    // for the whole gesture, whatever order the processor sorts the published notes into.
    auto copy = workingCopy;
    auto& note = copy.notes[(size_t) dragIndex];
    const auto patternEnd = std::max (copy.bars, 1) * 4.0;
    const bool free = e.mods.isCommandDown();
    // Rounds to the nearest line, unlike the placing of a new note, so a moved note snaps halfway
    // between two lines.
    const auto snapped = [this, free] (double beat) { return free ? beat : std::round (beat / grid) * grid; };

    if (dragMode == moveNote)
    {
        const auto start = snapped (geo.beatAtX (e.position.x) - grabOffset);
        // Stops the note at the pattern's end without shortening it: in one bar, a note of 0.5
        // beats dragged to 3.75 starts at 3.5.
        note.start = start < 0.0 ? 0.0 : std::min (patternEnd - note.length, start);
        note.semitone = geo.semitoneAt (e.position.y);
    }
    else
    {
        // The end is snapped, not the length: a note starting at 1.1 with the pointer at 2.07 ends
        // at 2.0 and is 0.9 long. Rounding also lets the end reach the last bar line, which
        // beatAtX alone stops just short of.
        const auto length = snapped (geo.beatAtX (e.position.x)) - note.start;
        note.length = length < shortestNote ? shortestNote : std::min (patternEnd - note.start, length);
    }

    processor.applyNotePattern (copy);
    repaint();
}

// The index must come from the pattern as it is now, not from workingCopy. An index of -1 changes
// nothing and returns false, so the result of noteAt can be passed in directly.
bool SeqEditor::removeNote (int index)
{
    auto copy = currentNotes();

    if (index < 0 || index >= (int) copy.notes.size())
        return false;

    copy.notes.erase (copy.notes.begin() + index);
    processor.applyNotePattern (copy);
    return true;
}

// Drags publish their changes without reporting them, so this is where listeners hear of the
// finished gesture. An added note or an erasing press has already been reported once at the press.
void SeqEditor::mouseUp (const juce::MouseEvent&)
{
    if (dragMode != noDrag)
        edited();

    dragMode = noDrag;
    dragIndex = -1;
}

void SeqEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isMelodyMode())
        return;

    // The release before the double click has already reported the gesture; the removal
    // is reported again, so that the other roll and the page follow it.
    if (removeNote (noteAt (e.position).index))
    {
        repaint();
        edited();
    }
}

//==============================================================================
bool SeqEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The effect edition takes no file drops anywhere.
    return ! edition::isEffect && files.size() == 1 && ! juce::File (files[0]).isDirectory();
}

void SeqEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // Tested again at the drop, so that exactly one path is present before the first is used.
    if (! isInterestedInFileDrag (files))
        return;

    if (processor.importMidiNotes (juce::File (files[0])))
        edited();
    else
        ui::showMessage (*this, "MIDI import", processor.itemStatusText);

    repaint();
}

//==============================================================================
bool SeqEditor::BackdropKey::operator== (const BackdropKey& other) const noexcept
{
    return width == other.width && height == other.height && lo == other.lo && hi == other.hi && theme == other.theme
           && span == other.span && scale == other.scale;
}

void SeqEditor::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto geo = geometry();
    paintBackdrop (g, geo);

    if (! geo.hasRoll())
        return;

    const bool melody = isMelodyMode();
    const bool on = sequencerOn();

    // Values for a stopped player: no note contains a position of -1 and no column has index -1,
    // so nothing is highlighted.
    auto position = -1.0;
    auto currentStep = -1;

    if (processor.buildRunning.load())
    {
        const auto played = std::max (processor.buildPosition.load(), 0.0);
        // The step wraps at the pattern's own length, the position at the roll's span. With 12
        // steps, 3.3 beats played is sixteenth 13, shown as step index 1.
        const auto steps = std::max ((int) std::lround (lengthBeats() * 4.0), 1);
        position = std::fmod (played, geo.span);
        currentStep = (int) ((long long) std::floor (played * 4.0) % steps);
    }

    if (melody)
        paintNotes (g, geo, position, on);
    else
        paintSteps (g, geo, currentStep, on);

    // Only the melody gets a moving line; in Steps mode the current step is brightened instead.
    if (melody && position >= 0.0)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 178));
        g.fillRect (std::floor (geo.xOfBeat (position)), rollTop, 1.0f, geo.rollHeight);
    }

    if (! on)
    {
        g.setColour (theme.dimText);
        g.setFont (ui::bodyFont (11.0f, juce::Font::bold));
        g.drawText ("sequencer off - tick On", juce::Rectangle<float> (rollLeft, rollTop, geo.rollWidth, 18.0f),
                    juce::Justification::centred, false);
    }
}

void SeqEditor::paintBackdrop (juce::Graphics& g, const SeqRollGeometry& geo)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const BackdropKey key { getWidth(), getHeight(), geo.lo, geo.hi, ui::currentThemeIndex(), geo.span, scale };

    // An image needs a size above zero. It also means the default key, with its width of -1, can
    // never match.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    if (! (key == backdropKey) || ! backdrop.isValid())
    {
        // Sized in device pixels to stay sharp on scaled displays: 400 px at a scale of 1.5 gives
        // an image 600 px wide.
        backdrop = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) getWidth() * scale),
                                juce::roundToInt ((float) getHeight() * scale), true);
        juce::Graphics layer (backdrop);
        // Lets the painters below work in component coordinates, as they would on the screen.
        layer.addTransform (juce::AffineTransform::scale (scale));
        layer.setColour (ui::currentTheme().bg.withAlpha ((juce::uint8) 153));
        layer.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

        if (geo.hasRoll())
        {
            paintKeyboard (layer, geo);
            paintGrid (layer, geo);
        }

        // Must list everything the drawing above depends on; an input left out of the key would
        // leave an outdated picture on show.
        backdropKey = key;
    }

    g.drawImage (backdrop, getLocalBounds().toFloat());
}

void SeqEditor::paintKeyboard (juce::Graphics& g, const SeqRollGeometry& geo)
{
    const auto& theme = ui::currentTheme();
    const auto rh = geo.rowHeight();
    const auto octaveLine = theme.outline.brighter (0.3f);
    const auto blackBand = theme.bg.withAlpha ((juce::uint8) 140);
    const auto whiteBand = juce::Colours::white.withAlpha ((juce::uint8) 6);
    const auto label = juce::Colours::black.withAlpha ((juce::uint8) 204);
    g.setFont (ui::bodyFont (std::min (rh, 9.5f), juce::Font::bold));

    for (int s = geo.lo; s <= geo.hi; ++s)
    {
        const auto y = geo.rowTop (s);
        const bool black = isBlackKey (s);

        g.setColour (black ? blackBand : whiteBand);
        g.fillRect (rollLeft, y, geo.rollWidth, rh);
        g.setColour (black ? blackKey : whiteKey);
        g.fillRect (keyboardLeft, y + 0.5f, black ? blackKeyWidth : whiteKeyWidth, rh - 1.0f);

        // Only C rows go on to get the octave line, along their lower edge between B and C, and
        // the label.
        if (pitchClass (s) != 0)
            continue;

        g.setColour (octaveLine);
        g.fillRect (rollLeft, std::floor (y + rh), geo.rollWidth, 1.0f);

        // Below 7 px the text would be unreadable. The default 37 rows reach that height when the
        // component is 267 px high.
        if (rh >= 7.0f)
        {
            g.setColour (label);
            g.drawText ("C" + juce::String (octaveOf (s)), juce::Rectangle<float> (keyboardLeft, y, 26.0f, rh),
                        juce::Justification::centred, false);
        }
    }
}

void SeqEditor::paintGrid (juce::Graphics& g, const SeqRollGeometry& geo)
{
    const auto& theme = ui::currentTheme();
    const auto barLine = theme.outline.brighter (0.5f);
    const auto beatLine = theme.outline.brighter (0.15f);
    const auto sixteenthLine = theme.outline.withAlpha ((juce::uint8) 128);
    const auto sixteenths = (int) std::lround (geo.span * 4.0);

    // Includes the last index, so the roll is closed by a line on its right: a span of 4 beats
    // draws 17 lines.
    for (int k = 0; k <= sixteenths; ++k)
    {
        g.setColour (k % 16 == 0 ? barLine : k % 4 == 0 ? beatLine
                                                        : sixteenthLine);
        g.fillRect (std::floor (geo.xOfBeat (k * 0.25)), rollTop, 1.0f, geo.rollHeight);
    }
}

void SeqEditor::paintNotes (juce::Graphics& g, const SeqRollGeometry& geo, double position, bool on)
{
    const auto shared = processor.notePattern;

    if (shared == nullptr)
        return;

    const auto rh = geo.rowHeight();
    const auto colour = noteColour();

    for (const auto& note : shared->notes)
    {
        const auto top = geo.rowTop (clampSequenceStep (note.semitone));
        // Inset by half a pixel on each side, which leaves a gap between notes that touch.
        const juce::Rectangle<float> body { geo.xOfBeat (note.start) + 0.5f, top + 0.5f,
                                            geo.xOfBeat (note.start + note.length) - geo.xOfBeat (note.start) - 1.0f,
                                            rh - 1.0f };
        // The end is exclusive, so two notes in a row don't light up together.
        const bool playing = position >= note.start && position < note.start + note.length;

        g.setColour (colour.withAlpha ((juce::uint8) (! on ? 89 : playing ? 255
                                                                          : 204)));
        g.fillRoundedRectangle (body, 2.0f);
        g.setColour (noteEdge);
        g.drawRoundedRectangle (body, 2.0f, 1.0f);
        g.fillRect (body.getRight() - 3.0f, body.getY() + 2.0f, 3.0f, body.getHeight() - 4.0f);
    }
}

void SeqEditor::paintSteps (juce::Graphics& g, const SeqRollGeometry& geo, int currentStep, bool on)
{
    const auto& theme = ui::currentTheme();
    const auto count = stepCount();
    const auto hits = processor.hitStepBits (count);
    const auto width = geo.columnWidth();
    const auto rh = geo.rowHeight();
    const auto colour = noteColour();
    const auto veil = theme.bg.withAlpha ((juce::uint8) 140);
    const auto dim = theme.dimText.withAlpha ((juce::uint8) 128);
    g.setFont (ui::bodyFont (9.0f));

    for (int j = 0; j < SeqRollGeometry::numColumns; ++j)
    {
        const auto x = geo.columnX (j);

        // The length is tested before the hit bits are read, as the loop runs over all sixteen
        // columns.
        if (j < count && hits[(size_t) j])
        {
            const auto value = clampSequenceStep (processor.sequenceSteps[(size_t) j].load());
            const juce::Rectangle<float> step { x + 1.0f, geo.rowTop (value) + 0.5f, width - 2.0f, rh - 1.0f };

            g.setColour (colour.withAlpha ((juce::uint8) (! on ? 89 : j == currentStep ? 255
                                                                                       : 204)));
            g.fillRoundedRectangle (step, 2.0f);
            g.setColour (noteEdge);
            g.drawRoundedRectangle (step, 2.0f, 1.0f);
        }
        else
        {
            // Drawn over the backdrop, so the rows and grid lines show through faintly.
            g.setColour (veil);
            g.fillRect (x, rollTop, width, geo.rollHeight);

            // A step that carries no hit plays nothing: "-"; steps past the length are only veiled.
            if (j < count)
            {
                g.setColour (dim);
                g.drawText ("-", juce::Rectangle<float> (x, rollTop, width, 14.0f), juce::Justification::centred, false);
            }
        }

        // Numbered from 1 in every column, veiled or not. The text box ends exactly on the roll's
        // lower edge, since its top of 4 px cancels out: rollHeight - 8 + 12.
        g.setColour (theme.dimText);
        g.drawText (juce::String (j + 1), juce::Rectangle<float> (x, geo.rollHeight - 8.0f, width, 12.0f),
                    juce::Justification::centred, false);
    }
}
