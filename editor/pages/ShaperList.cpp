/*
 * Shows a scrolling column of sidechain shapes and applies the one that is clicked. Classic
 * presets and saved files share one running row number: rows below classicRowCount() index the
 * preset table, later ones index savedFiles after that count is taken off. Painting and hit
 * testing both use shaperRowBounds(), so scrolling moves the pictures and the click areas
 * together. A click goes to the processor, whose currentSidechainPreset then decides, with
 * lastLoadedFile, which row is lit. No saved file is listed until rescanShapes() has run.
 */
#include "editor/pages/ShaperList.h"

#include "editor/Dialogs.h"
#include "editor/Look.h"
#include "engine/ModPresets.h"
#include "processor/ChoiceLists.h"
#include "processor/ItemFiles.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cmath>

namespace
{
    constexpr int thumbnailPoints = 33;

    /** What a classic row draws of its preset: the bands it shows at their depths, sampled
        at the picture's points. Presets never change, so this is worked out once. */
    struct ClassicPicture
    {
        std::array<bool, 3> shown {};
        std::array<float, 3> depth {};
        std::array<std::array<float, thumbnailPoints>, 3> samples {};
        bool multiband = false;
    };

    const std::vector<ClassicPicture>& classicPictures()
    {
        static const auto table = [] {
            const auto& presets = sidechainPresets();
            std::vector<ClassicPicture> pictures (presets.size());
            // One buffer serves all presets, so the samples have to be copied out before the next
            // renderGateShape() call writes to it.
            GateShape shape;

            for (size_t i = 0; i < presets.size(); ++i)
            {
                renderGateShape ((int) i, shape);
                auto& picture = pictures[i];
                picture.multiband = presets[i].multiband;

                for (size_t band = 0; band < 3; ++band)
                {
                    picture.depth[band] = presets[i].depth[band];
                    // A multiband preset shows the bands whose depth reaches 0.01, so depths of
                    // 0.8, 0.005 and 0.3 show the first and the third. A single-band preset shows
                    // band 0 whatever its depth.
                    picture.shown[band] = picture.multiband ? picture.depth[band] >= 0.01f : band == 0;

                    // Takes every eighth step of the curve. Point 31 reads step 248; point 32 asks
                    // for step 256, and the clamp holds it to the last step the table has.
                    for (int k = 0; k < thumbnailPoints; ++k)
                        picture.samples[band][(size_t) k] = shape[band][std::min (8 * k, modPresetTables::shapeSteps - 1)];
                }
            }

            return pictures;
        }();

        return table;
    }
}

ShaperList::ShaperList (TavelikAudioProcessor& p)
    : processor (p)
{
}

void ShaperList::rescanShapes()
{
    savedFiles = listUserXmlFiles (itemKinds::shape.folder);
    repaint();
}

int ShaperList::classicRowCount()
{
    return (int) sidechainPresets().size();
}

int ShaperList::rowCount() const
{
    return classicRowCount() + savedFiles.size();
}

juce::Rectangle<float> ShaperList::shaperRowBounds (int row) const
{
    return { 6.0f, (float) (firstRowTop + rowPitch * row) - scroll, (float) (getWidth() - 12), (float) rowHeight };
}

int ShaperList::rowAt (juce::Point<float> point) const
{
    if (point.x < 6.0f || point.x >= (float) (getWidth() - 6) || point.y <= (float) clipTop)
        return -1;

    // Undoes shaperRowBounds(). A plain cast rounds toward zero and would turn a point just above
    // the first row into row 0, where floor gives -1.
    const auto row = (int) std::floor ((point.y - (float) firstRowTop + scroll) / (float) rowPitch);

    if (row < 0 || row >= rowCount())
        return -1;

    // The pitch includes the gap between rows, so the row's own edges are tested too. At scroll 0,
    // y = 63 divides to row 0, but that row ends at 62, so the result is -1; y = 65 gives row 1,
    // which spans 64 to 96.
    const auto top = shaperRowBounds (row).getY();
    return point.y >= top && point.y < top + (float) rowHeight ? row : -1;
}

bool ShaperList::isHighlighted (int row) const
{
    if (row < classicRowCount())
        return processor.currentSidechainPreset == row;

    // lastLoadedFile survives a later click on a classic row, so the path alone is not enough: a
    // preset index of 0 or more rules out the saved rows.
    const auto saved = row - classicRowCount();
    return processor.currentSidechainPreset < 0 && saved < savedFiles.size() && savedFiles[saved].getFullPathName() == lastLoadedFile;
}

juce::String ShaperList::savedShapeName (const juce::String& path)
{
    const auto fileName = path.substring (path.lastIndexOfChar (juce::File::getSeparatorChar()) + 1);
    const auto dot = fileName.lastIndexOfChar ('.');
    // "kick.v2.xml" becomes "kick.v2", while ".xml" has its dot at 0 and stays whole.
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

void ShaperList::mouseUp (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.position);

    if (row < 0)
        return;

    if (row < classicRowCount())
    {
        processor.applySidechainPreset (row);
    }
    else
    {
        const auto file = savedFiles[row - classicRowCount()];

        if (processor.loadShaper (file))
            lastLoadedFile = file.getFullPathName();
        else
            ui::showMessage (*this, "Shape not loaded", processor.itemStatusText);
    }

    repaint();

    if (onChange != nullptr)
        onChange();
}

void ShaperList::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto s = scroll - wheel.deltaY * 120.0f;
    // The height of all rows less the visible height. 24 rows in 400 px give 24 * 34 + 30 - 400 =
    // 446; a list that fits gives 0 and stays put.
    const auto limit = (float) std::max (0, rowCount() * rowPitch + firstRowTop - getHeight());
    scroll = s < 0.0f ? 0.0f : std::min (s, limit);
    repaint();
}

//==============================================================================
void ShaperList::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const auto w = getWidth(), h = getHeight();

    g.setColour (theme.dimText);
    g.setFont (ui::bodyFont (10.0f, juce::Font::bold));
    g.drawText ("CLASSIC SHAPES - one click", juce::Rectangle<int> (8, 0, std::max (0, w - 16), juce::jlimit (0, 24, h)),
                juce::Justification::centredLeft, true);

    // Has to follow the title, which lies above clipTop and would be cut away; from here on, rows
    // scrolled upward vanish below it.
    g.reduceClipRegion (0, clipTop, w, std::max (0, h - clipTop));

    for (int row = 0; row < rowCount(); ++row)
    {
        const auto bounds = shaperRowBounds (row);

        if (bounds.getBottom() < (float) clipTop || bounds.getY() > (float) h)
            continue;

        const bool lit = isHighlighted (row);
        g.setColour (lit ? theme.accent.withAlpha ((juce::uint8) 0x40) : theme.bg.withAlpha ((juce::uint8) 0x99));
        g.fillRoundedRectangle (bounds, 5.0f);
        g.setColour (lit ? theme.accent : theme.outline);
        g.drawRoundedRectangle (bounds, 5.0f, 1.0f);

        if (row < classicRowCount())
            paintClassicRow (g, row, bounds);
        else
            paintSavedRow (g, row, bounds);
    }
}

void ShaperList::paintClassicRow (juce::Graphics& g, int row, juce::Rectangle<float> bounds)
{
    const auto& theme = ui::currentTheme();
    const auto& preset = sidechainPresets()[(size_t) row];
    const auto& picture = classicPictures()[(size_t) row];
    const auto w = getWidth();
    const auto top = bounds.getY();
    const auto z = (float) std::min (std::max (0, w - 24), 70);

    for (size_t band = 0; band < 3; ++band)
    {
        if (! picture.shown[band])
            continue;

        juce::Path path;

        for (int k = 0; k < thumbnailPoints; ++k)
        {
            const auto s = picture.samples[band][(size_t) k];
            // Depth pulls the curve toward 1 before it is scaled to 22 px. A sample of 1 lies at
            // top + 5 whatever the depth; a sample of 0 lies at top + 27 at depth 1 and at top +
            // 16 at depth 0.5.
            const juce::Point<float> point { 12.0f + (float) k * z / 32.0f, top + 27.0f - (1.0f - (1.0f - s) * picture.depth[band]) * 22.0f };

            if (k == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }

        g.setColour (ui::bandColour (picture.multiband ? (int) band : 2));
        g.strokePath (path, juce::PathStrokeType (1.4f));
    }

    const auto y = (int) top;
    g.setColour (juce::Colours::white);
    g.setFont (ui::bodyFont (11.5f, juce::Font::bold));
    g.drawFittedText (preset.name, { 90, y, std::max (0, w - 180) + 70, 20 }, juce::Justification::bottomLeft, 1, 0.7f);

    g.setColour (theme.dimText);
    g.setFont (ui::bodyFont (9.0f));
    g.drawText (preset.category + "  -  " + scLengthNames()[preset.length], juce::Rectangle<int> (90, y + 18, std::max (0, w - 96), 14),
                juce::Justification::topLeft, true);
}

void ShaperList::paintSavedRow (juce::Graphics& g, int row, juce::Rectangle<float> bounds)
{
    const auto& theme = ui::currentTheme();
    const auto w = getWidth();
    const auto y = (int) bounds.getY();

    g.setColour (juce::Colours::white);
    g.setFont (ui::bodyFont (11.5f, juce::Font::bold));
    g.drawFittedText (savedShapeName (savedFiles[row - classicRowCount()].getFullPathName()), { 16, y, std::max (0, w - 32), 20 },
                      juce::Justification::bottomLeft, 1, 0.7f);

    g.setColour (theme.dimText);
    g.setFont (ui::bodyFont (9.0f));
    g.drawText ("MY SHAPE", juce::Rectangle<int> (16, y + 18, std::max (0, w - 22), 14), juce::Justification::topLeft, true);
}
