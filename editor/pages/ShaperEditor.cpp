/*
 * Edits one cycle of a sidechain shape whose 256 steps live in the processor. ShaperLayout turns a
 * component size into geometry and maps pixels to steps and values; the shaperEdit functions turn
 * gestures, menu results and whole-band operations into changes of the table; ShaperEditor joins
 * the two and picks the band through activeShaperBand() for its reads and writes. mouseDown()
 * decides the gesture and sets at most one of three flags, which mouseDrag() and mouseUp() then
 * follow. Painting reads the table again, so an edit needs no more than a repaint, and notify()
 * tells the owner.
 */
#include "editor/pages/ShaperEditor.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "engine/Dynamics.h"
#include "engine/Lanes.h"
#include "processor/PluginProcessor.h"

#include <cmath>

//==============================================================================
ShaperLayout::ShaperLayout (int width, int height, int tileCount)
{
    const auto aw = (float) std::max (0, width - 24);
    const auto ah = (float) std::max (0, height - 20);
    editArea = { left, top, aw, ah };

    // The picker sits 10 px inside the edit area on each side. Its cells start another 4 px in,
    // which is why 8 px come off before dividing. At 800 x 300 the edit area is 776 x 280 and the
    // picker 756 x 260.
    const auto pw = std::max (0.0f, aw - 20.0f);
    const auto ph = std::max (0.0f, ah - 20.0f);
    pickerArea = { 22.0f, 20.0f, pw, ph };
    // Rounds up, so 28 tiles make 4 rows and 29 would make 5. At least one row is kept so that the
    // cell height never divides by zero.
    pickerRows = std::max (1, (tileCount + pickerColumns - 1) / pickerColumns);
    cellWidth = std::max (0.0f, (pw - 8.0f) / (float) pickerColumns);
    cellHeight = std::max (0.0f, (ph - 8.0f) / (float) pickerRows);
}

int ShaperLayout::stepAt (float x) const noexcept
{
    // Divides by the width, so callers check editable() first. The right edge works out as 256 and
    // is limited to 255, and a drag that leaves the area keeps hitting the first or last step.
    const auto step = (int) ((x - left) / editArea.getWidth() * (float) steps);
    return juce::jlimit (0, steps - 1, step);
}

float ShaperLayout::valueAt (float y) const noexcept
{
    return juce::jlimit (0.0f, 1.0f, (top + editArea.getHeight() - y) / editArea.getHeight());
}

float ShaperLayout::xOfStep (float step) const noexcept
{
    return left + step * editArea.getWidth() / (float) steps;
}

float ShaperLayout::yOfValue (float value) const noexcept
{
    return top + editArea.getHeight() - value * editArea.getHeight();
}

int ShaperLayout::gridCellAt (float x, int cells) const noexcept
{
    // A grid of 0 would give jlimit an upper bound below its lower one, so one cell is the least.
    cells = std::max (1, cells);
    return juce::jlimit (0, cells - 1, (int) ((x - left) / editArea.getWidth() * (float) cells));
}

int ShaperLayout::tileAt (juce::Point<float> point, int tileCount) const noexcept
{
    if (cellWidth <= 0.0f || cellHeight <= 0.0f || ! pickerArea.contains (point))
        return -1;

    // The picker's margins lie outside every cell: a column past the last would otherwise
    // count as the first tile of the next row.
    const auto column = (int) ((point.x - 26.0f) / cellWidth);
    // 26 and 24 are the picker's origin, 22 and 20, plus its 4 px margin. The gaps between the
    // drawn tiles belong to the cells, so a press in a gap still picks a tile.
    const auto row = (int) ((point.y - 24.0f) / cellHeight);

    if (column < 0 || column >= pickerColumns || row < 0)
        return -1;

    // This last check also catches the empty cells of a part-filled bottom row and any row below
    // it.
    const auto index = row * pickerColumns + column;
    return index < tileCount ? index : -1;
}

juce::Rectangle<float> ShaperLayout::tileBounds (int tile) const noexcept
{
    // The tile is its cell less 3 px on each side, so neighbours are drawn 6 px apart. The cell
    // origin here has to match the 26 and 24 used in tileAt().
    return { 29.0f + (float) (tile % pickerColumns) * cellWidth, 27.0f + (float) (tile / pickerColumns) * cellHeight,
             std::max (0.0f, cellWidth - 6.0f), std::max (0.0f, cellHeight - 6.0f) };
}

//==============================================================================
namespace shaperEdit
{
    std::vector<float> bandValues (const TavelikAudioProcessor& processor, int band)
    {
        // The steps are atomics read one by one with no order between them. If another thread
        // writes meanwhile, the copy can hold a mix of old and new steps, but each single value is
        // whole.
        const auto& shape = processor.sidechainShapes[(size_t) juce::jlimit (0, TavelikAudioProcessor::numShapes - 1, band)];
        std::vector<float> values (shape.size());

        for (size_t i = 0; i < shape.size(); ++i)
            values[i] = shape[i].load (std::memory_order_relaxed);

        return values;
    }

    void storeBand (TavelikAudioProcessor& processor, int band, const std::vector<float>& values)
    {
        // A list shorter than the table leaves the remaining steps as they are, and surplus values
        // are ignored.
        for (int i = 0; i < std::min ((int) values.size(), TavelikAudioProcessor::shapeSize); ++i)
            processor.setShaperStep (band, i, values[(size_t) i]);
    }

    void writeStroke (TavelikAudioProcessor& processor, int band, int tool, int grid, const ShaperLayout& layout,
                      juce::Point<float> from, juce::Point<float> to)
    {
        if (! layout.editable())
            return;

        constexpr int steps = ShaperLayout::steps;

        if (tool == stepTool)
        {
            grid = std::max (1, grid);
            const auto cell = layout.gridCellAt (to.x, grid);
            const auto value = layout.valueAt (to.y);

            // The end of a cell is worked out by the same rounding as the start of the next, so
            // uneven grids leave no gap or overlap. With 16 cells, cell 3 covers steps 48 to 63;
            // with 12, the first three cover 0 to 20, 21 to 41 and 42 to 63.
            for (int i = cell * steps / grid; i < (cell * steps + steps) / grid; ++i)
                processor.setShaperStep (band, i, value);

            return;
        }

        const auto i0 = layout.stepAt (from.x), i1 = layout.stepAt (to.x);

        // A stroke within one step takes the newest height. It also has to leave here because the
        // interpolation below divides by the distance between the steps.
        if (i0 == i1)
        {
            processor.setShaperStep (band, i1, layout.valueAt (to.y));
            return;
        }

        // The ends are sorted by step and their heights swapped along with them. A stroke from
        // step 14 at 0.6 back to step 10 at 0.2 therefore writes the same line as the forward one,
        // with 0.4 at step 12.
        const bool forward = i0 < i1;
        const auto kL = forward ? i0 : i1, kH = forward ? i1 : i0;
        const auto yL = layout.valueAt (forward ? from.y : to.y), yH = layout.valueAt (forward ? to.y : from.y);

        for (int k = kL; k <= kH; ++k)
            processor.setShaperStep (band, k, yL + (float) (k - kL) / (float) (kH - kL) * (yH - yL));
    }

    void applyShape (TavelikAudioProcessor& processor, int band, int shapeId)
    {
        // Dividing by 255 rather than 256 makes the last step sample the shape at exactly 1, so
        // both of its ends land in the table.
        for (int i = 0; i < ShaperLayout::steps; ++i)
            processor.setShaperStep (band, i, shapeValue (shapeId, (float) i / (float) (ShaperLayout::steps - 1), 1));
    }

    void invertBand (TavelikAudioProcessor& processor, int band)
    {
        const auto values = bandValues (processor, band);

        for (int i = 0; i < (int) values.size(); ++i)
            processor.setShaperStep (band, i, 1.0f - values[(size_t) i]);
    }

    void copyBandToOthers (TavelikAudioProcessor& processor, int band)
    {
        // bandValues() limits the band for itself, but the loop compares against it too: without
        // this, an out-of-range band would not be recognised as the source.
        band = juce::jlimit (0, TavelikAudioProcessor::numShapes - 1, band);
        const auto values = bandValues (processor, band);

        for (int other = 0; other < TavelikAudioProcessor::numShapes; ++other)
            if (other != band)
                storeBand (processor, other, values);
    }

    double cycleBeats (int lengthChoice) noexcept
    {
        const auto& beats = dynamicsTables::sidechainLengthBeats;
        return beats[(size_t) juce::jlimit (0, (int) beats.size() - 1, lengthChoice)];
    }

    juce::PopupMenu shapeMenu()
    {
        const auto names = curveShapeNames();
        juce::PopupMenu shapes;

        // The id serves both as the item number and as the index into the names, so the offered
        // ids may have gaps or any order. Item numbers start at 1 because JUCE reports 0 for a
        // dismissed menu, and a shape id has to stay below 299 to keep clear of the transforms.
        for (const auto id : curveShapeIds())
            shapes.addItem (firstShapeItem + id, names[id]);

        juce::PopupMenu menu;
        menu.addSubMenu ("Shape", shapes);

        const auto transforms = curveTransformNames();

        for (int i = 0; i < transforms.size(); ++i)
            menu.addItem (firstTransformItem + i, transforms[i]);

        return menu;
    }

    bool applyMenuResult (TavelikAudioProcessor& processor, int band, int result)
    {
        // Undoes the offsets of shapeMenu(): 303 is transform 3 and 5 is shape 4. A 0 from a
        // dismissed menu matches neither range and changes nothing.
        if (result >= firstTransformItem && result < firstTransformItem + curves::numTransforms)
        {
            processor.transformShaperBand (band, result - firstTransformItem);
            return true;
        }

        if (result >= firstShapeItem && result < firstShapeItem + curves::numShapes)
        {
            applyShape (processor, band, result - firstShapeItem);
            return true;
        }

        return false;
    }
}

//==============================================================================
namespace
{
    constexpr int thumbnailPoints = 49;

    int tileCount()
    {
        return (int) curveShapeIds().size();
    }
}

ShaperEditor::ShaperEditor (TavelikAudioProcessor& p)
    : processor (p)
{
    // The points are fitted from the active band's steps whenever they are asked for, so an edit
    // made by another tool or the menu cannot leave a stale point list behind in this class.
    pointEditor.getPoints = [this] { return TavelikAudioProcessor::fitPoints (shaperEdit::bandValues (processor, activeShaperBand())); };

    pointEditor.setPoints = [this] (const std::vector<CurvePoint>& points) {
        // Rendering works on a copy because the list handed in is const. What is stored is the
        // rendered steps and not the points, so reading them back goes through the fit above.
        auto line = points;
        shaperEdit::storeBand (processor, activeShaperBand(), renderPoints (line, ShaperLayout::steps));
        repaint();
        notify();
    };

    pointEditor.onEmptyRightClick = [this] { showShaperMenu(); };
}

int ShaperEditor::activeShaperBand() const
{
    const auto* multi = processor.rawParams.scMulti;
    // The switch is a float parameter, hence the comparison with 0.5. Without its pointer the
    // editor behaves as if multiband were off.
    return multi != nullptr && multi->load() > 0.5f ? juce::jlimit (0, TavelikAudioProcessor::numShapes - 1, band) : 0;
}

juce::Colour ShaperEditor::curveColour() const
{
    const auto* multi = processor.rawParams.scMulti;
    // With multiband off the edits go to band 0 but the curve has colour 2, so the colour can't be
    // derived from activeShaperBand().
    return ui::bandColour (multi != nullptr && multi->load() > 0.5f ? band : 2);
}

ShaperLayout ShaperEditor::layout() const
{
    // Worked out from the current size on each call, so there is nothing to refresh in resized()
    // and a gesture follows a size change at once.
    return { getWidth(), getHeight(), tileCount() };
}

int ShaperEditor::playheadX() const
{
    const auto area = layout().editArea;

    if (! processor.buildRunning.load() || area.getHeight() <= 0.0f)
        return -1;

    const auto* length = processor.rawParams.scLen;
    const auto p = processor.hostBeat.load() / shaperEdit::cycleBeats (length != nullptr ? (int) length->load() : 2);

    if (! std::isfinite (p))
        return -1;

    // Keeps the fraction of the cycle count: beat 10 of a 4 beat cycle is 2.5 cycles, so the line
    // stands halfway. floor() also wraps positions before the song start the right way round, with
    // -0.25 becoming 0.75. The finite check above is needed because converting NaN or infinity to
    // int is undefined.
    return (int) (area.getWidth() * (float) (p - std::floor (p)) + ShaperLayout::left);
}

void ShaperEditor::notify()
{
    if (onChange != nullptr)
        onChange();
}

void ShaperEditor::showShaperMenu()
{
    ui::showMenu (shaperEdit::shapeMenu(), *this, [this] (int result) {
        shaperEdit::applyMenuResult (processor, activeShaperBand(), result);
        repaint();
        notify();
    });
}

//==============================================================================
void ShaperEditor::mouseDown (const juce::MouseEvent& e)
{
    // Cleared before anything else, so a gesture whose mouse up never arrived can't continue in
    // this one. The early returns below rely on it too: with all flags false, the drags that
    // follow do nothing.
    lineActive = false;
    pointGesture = false;
    strokeActive = false;
    const auto area = layout();

    if (shapesOpen)
    {
        const auto& ids = curveShapeIds();

        if (const auto tile = area.tileAt (e.position, (int) ids.size()); tile >= 0)
            shaperEdit::applyShape (processor, activeShaperBand(), ids[(size_t) tile]);

        // A press closes the picker whether or not it hit a tile, and it starts no stroke on the
        // curve underneath.
        shapesOpen = false;
        repaint();
        notify();
        return;
    }

    if (tool != shaperEdit::pointsTool)
    {
        if (e.mods.isRightButtonDown())
            return;

        downPos = lastPos = e.position;
        lineActive = tool == shaperEdit::lineTool;
        strokeActive = ! lineActive;

        // DRAW and STEP write at the press, so a click without a drag already counts. LINE writes
        // nothing until mouseUp() and only shows a preview between downPos and lastPos.
        if (strokeActive)
        {
            shaperEdit::writeStroke (processor, activeShaperBand(), tool, grid, area, e.position, e.position);
            repaint();
        }

        return;
    }

    // grid is a public member that can change at any time, so it is handed over right before use,
    // here and in paint().
    pointEditor.gridDivisions = grid;
    pointGesture = pointEditor.mouseDown (e, area.editArea);
    repaint();
}

void ShaperEditor::mouseDrag (const juce::MouseEvent& e)
{
    // Comes before the right button test, so the point editor gets every drag of a gesture it has
    // accepted, whichever button started it.
    if (pointGesture)
    {
        pointEditor.mouseDrag (e, layout().editArea);
        return;
    }

    if (e.mods.isRightButtonDown())
        return;

    if (lineActive)
    {
        lastPos = e.position;
        repaint();
        return;
    }

    if (strokeActive)
    {
        // Each drag draws from the previous position, so with DRAW a fast mouse that jumps from
        // step 10 to step 30 still fills the steps between. lastPos moves on only after the write.
        shaperEdit::writeStroke (processor, activeShaperBand(), tool, grid, layout(), lastPos, e.position);
        lastPos = e.position;
        repaint();
    }
}

void ShaperEditor::mouseUp (const juce::MouseEvent& e)
{
    // Has to run before the flags are cleared, since they say which gesture is ending. A DRAW or
    // STEP stroke needs nothing here, as its steps were written during the drag.
    if (pointGesture)
        pointEditor.mouseUp (e, layout().editArea);
    else if (lineActive)
        shaperEdit::writeStroke (processor, activeShaperBand(), tool, grid, layout(), downPos, e.position);

    lineActive = false;
    pointGesture = false;
    strokeActive = false;
    repaint();
    notify();
}

void ShaperEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (tool == shaperEdit::pointsTool && ! shapesOpen)
        pointEditor.mouseDoubleClick (e, layout().editArea);
}

//==============================================================================
void ShaperEditor::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto area = layout();
    const auto aw = area.editArea.getWidth(), ah = area.editArea.getHeight();
    const auto left = ShaperLayout::left, top = ShaperLayout::top;

    g.setColour (theme.bg.withAlpha (0.65f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    if (ah > 0.0f)
    {
        const auto strong = theme.outline.brighter (0.35f);

        // The loop includes grid itself to close the right edge. Positions are cut to whole pixels
        // so that the 1 px lines stay sharp.
        for (int i = 0; i <= grid; ++i)
        {
            g.setColour (i % 4 == 0 ? strong : theme.outline);
            g.fillRect ((float) (int) ((float) i * aw / (float) grid + left), top, 1.0f, ah);
        }
    }

    if (aw > 0.0f)
    {
        g.setColour (theme.outline);

        for (int i = 1; i <= 3; ++i)
            g.fillRect (left, (float) (int) (ah * (float) i * 0.25f + top), aw, 1.0f);
    }

    const auto colour = curveColour();
    const auto values = shaperEdit::bandValues (processor, activeShaperBand());
    juce::Path curve;

    // Step i is plotted at its left edge, so a point 257 is needed to reach the right edge, and it
    // repeats the height of step 255.
    for (int i = 0; i <= ShaperLayout::steps; ++i)
    {
        const juce::Point<float> point { area.xOfStep ((float) i), area.yOfValue (values[(size_t) std::min (i, ShaperLayout::steps - 1)]) };

        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    auto fill = curve;
    // The fill goes down to the bottom corners and closes there, on a copy, so that the strokes
    // below follow the curve alone and not the floor.
    fill.lineTo (left + aw, top + ah);
    fill.lineTo (left, top + ah);
    fill.closeSubPath();
    // The casts pick the 0..255 overload of withAlpha; a plain int would be ambiguous between it
    // and the 0..1 float one.
    g.setGradientFill ({ colour.withAlpha ((juce::uint8) 0x40), 0.0f, top, colour.withAlpha ((juce::uint8) 0x05), 0.0f, top + ah, false });
    g.fillPath (fill);

    g.setColour (colour.withAlpha ((juce::uint8) 0x40));
    g.strokePath (curve, juce::PathStrokeType (7.0f));
    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (2.5f));

    if (lineActive)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        g.drawLine ({ downPos, lastPos }, 1.5f);
    }

    if (tool == shaperEdit::pointsTool && ! shapesOpen)
    {
        pointEditor.gridDivisions = grid;
        pointEditor.paint (g, area.editArea, colour);
    }

    if (shapesOpen)
        drawPicker (g, area, colour);
    else
        pickerImage = {};

    // Drawn after the picker, so the playhead stays visible over it.
    if (const auto x = playheadX(); x >= 0)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        g.fillRect ((float) x, top, 1.0f, ah);
    }

    g.setColour (theme.dimText);
    g.setFont (ui::bodyFont (10.0f, juce::Font::bold));
    g.drawText ("100%", juce::Rectangle<float> (16.0f, 12.0f, aw, 12.0f), juce::Justification::left, true);
    g.drawText ("silent", juce::Rectangle<float> (16.0f, ah - 6.0f, aw, 14.0f), juce::Justification::left, true);
}

void ShaperEditor::drawPicker (juce::Graphics& g, const ShaperLayout& area, juce::Colour colour)
{
    // The picker's 28 tiles stay the same while it is open, and the window repaints the
    // editor on every tick while the build plays: they are drawn once into an image, at the
    // screen's pixel scale, and drawn again only when their size, theme or colour changes.
    const auto bounds = area.pickerArea.getSmallestIntegerContainer().expanded (1);
    // The image is sized in physical pixels to stay sharp: at scale 2, bounds of 758 x 262 give
    // 1516 x 524. The extra pixel around the bounds keeps the outline, which is centred on the
    // picker's edge, from being cut off.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt ((float) bounds.getWidth() * scale), height = juce::roundToInt ((float) bounds.getHeight() * scale);

    if (width <= 0 || height <= 0)
        return;

    auto& cache = pickerImage;

    // This test has to name everything that changes what paintPicker() draws; a new input left out
    // of it would leave an old picture on screen.
    if (cache.image.isNull() || cache.bounds != bounds || cache.scale != scale || cache.theme != ui::currentThemeIndex() || cache.colour != colour)
    {
        cache = { juce::Image (juce::Image::ARGB, width, height, true), bounds, scale, ui::currentThemeIndex(), colour };
        juce::Graphics image (cache.image);
        // Moves the picker's corner to the image's origin before scaling, so paintPicker() can use
        // component coordinates. The draw below applies the exact inverse.
        image.addTransform (juce::AffineTransform::translation ((float) -bounds.getX(), (float) -bounds.getY()).scaled (scale));
        paintPicker (image, area, colour);
    }

    g.drawImageTransformed (cache.image, juce::AffineTransform::scale (1.0f / scale).translated ((float) bounds.getX(), (float) bounds.getY()));
}

void ShaperEditor::paintPicker (juce::Graphics& g, const ShaperLayout& area, juce::Colour colour)
{
    const auto& theme = ui::currentTheme();
    const auto panel = area.pickerArea;

    g.setColour (theme.bg.withAlpha (0.96f));
    g.fillRoundedRectangle (panel, 6.0f);
    g.setColour (colour.withAlpha (0.6f));
    g.drawRoundedRectangle (panel, 6.0f, 1.0f);

    const auto names = curveShapeNames();
    const auto& ids = curveShapeIds();
    g.setFont (ui::bodyFont (9.0f, juce::Font::bold));

    for (int n = 0; n < (int) ids.size(); ++n)
    {
        const auto tile = area.tileBounds (n);

        if (tile.isEmpty())
            continue;

        g.setColour (theme.panel);
        g.fillRoundedRectangle (tile, 4.0f);
        g.setColour (theme.outline);
        g.drawRoundedRectangle (tile, 4.0f, 1.0f);

        // 4 px of padding at top and bottom and 14 px for the name come off the height: a 57 px
        // tile leaves 35 px for the curve. The inner and outer max keep a tiny tile at 0, where
        // the curve becomes a flat line.
        const auto h = std::max (0.0f, std::max (0.0f, tile.getHeight() - 8.0f) - 14.0f);
        const auto w = std::max (0.0f, tile.getWidth() - 12.0f);
        juce::Path path;

        for (int j = 0; j < thumbnailPoints; ++j)
        {
            // 49 points make 48 segments, so t runs from 0 to exactly 1 as in applyShape() and the
            // thumbnail shows the whole shape.
            const auto t = (float) j / (float) (thumbnailPoints - 1);
            const juce::Point<float> point { tile.getX() + 6.0f + t * w, tile.getY() + 4.0f + h - shapeValue (ids[(size_t) n], t, 1) * h };

            if (j == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }

        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (1.4f));

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
        const auto x = (int) tile.getX(), y = (int) tile.getY(), tw = (int) tile.getWidth(), th = (int) tile.getHeight();
        // The name is looked up by shape id, not by tile number. It stays on one line and may be
        // squeezed to 60% of its width before it is shortened.
        g.drawFittedText (names[ids[(size_t) n]], { x + 2, y + th - 14, std::max (0, tw - 4), 14 }, juce::Justification::centred, 1, 0.6f);
    }
}
