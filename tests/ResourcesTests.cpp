/*
 * Checks the data embedded in the binary, first by name and then by content. The lookup tests pin
 * what a resource name yields, from a known one to a misspelt, empty or null one. The content
 * tests fetch bytes by resource name, hand them with their size to the JUCE image and font
 * decoders, and inspect what comes out. Resource names and original filenames sit in parallel
 * tables, so one index must lead to both. The tests share no state and can run in any order.
 */
#include "support/TestSupport.h"

#include "processor/Resources.h"

#include <juce_graphics/juce_graphics.h>

#include <cstring>
#include <iterator>
#include <utility>

TEST (Resources, NamesThatAreNoResourceGiveNothing)
{
    // The last two names are near misses: the original filename instead of the resource name, and
    // a resource name with its final letter cut off. A lookup that matched prefixes or filenames
    // would fail here.
    for (auto* name : { static_cast<const char*> (nullptr), "", "hollowmere-logo.png", "hollowmerelogo_pn" })
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        // A size other than zero to start with, so that the zero below proves the failed lookup
        // wrote to it.
        int size = 1234;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (Resources, EveryListedResourceIsFoundByItsName)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* name = BinaryData::namedResourceList[i];
        SCOPED_TRACE (name);

        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_GT (size, 0);
        // The name and its filename are joined by the index alone, so this fails if the two tables
        // are ever ordered differently.
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (name), BinaryData::originalFilenames[i]);
    }
}

TEST (Resources, OriginalFilenameIsFoundByResourceNameOnly)
{
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("hollowmerelogo_png"), "hollowmere-logo.png");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("MichromaRegular_ttf"), "Michroma-Regular.ttf");

    // The last name differs from a real one only in its capitals, so the match has to be
    // case-sensitive.
    for (auto* name : { "hollowmere-logo.png", "Michroma-Regular.ttf", "", "michromaregular_ttf" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
    }
}

TEST (Resources, LogoDecodesAsTheMakersImage)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("hollowmerelogo_png", size);
    // The same address means that the lookup hands out the embedded array itself. These checks are
    // fatal because the decoder below reads exactly this many bytes.
    ASSERT_EQ (data, BinaryData::hollowmerelogo_png);
    ASSERT_EQ (size, BinaryData::hollowmerelogo_pngSize);

    const auto logo = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 242);
    EXPECT_EQ (logo.getHeight(), 63);
    ASSERT_TRUE (logo.hasAlphaChannel());

    // Drawn over the editor's dark background, so the margin must stay see-through.
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
    // The last pixel of a 242 by 63 image, diagonally opposite the one above.
    EXPECT_EQ (logo.getPixelAt (241, 62).getAlpha(), 0);
}

TEST (Resources, FontGivesTheMichromaTypeface)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("MichromaRegular_ttf", size);
    ASSERT_EQ (data, BinaryData::MichromaRegular_ttf);
    ASSERT_EQ (size, BinaryData::MichromaRegular_ttfSize);

    const auto typeface = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Michroma");
    EXPECT_EQ (typeface->getStyle(), "Regular");

    // The headline text must have real outlines, not the missing-glyph box (glyph 0).
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions ("Q", glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 1);
    EXPECT_GT (glyphs[0], 0);

    juce::Path outline;
    EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline));
    EXPECT_FALSE (outline.isEmpty());
}

TEST (Resources, nameTablesListTheResourcesInOrder)
{
    // Later resources are appended, so that the ones before keep their places.
    const std::pair<const char*, const char*> expected[] = {
        { "hollowmerelogo_png", "hollowmere-logo.png" },
        { "MichromaRegular_ttf", "Michroma-Regular.ttf" },
        { "Melodic__332_Octave_Hook_Rise_qzpreset", "Melodic - 3-3-2 Octave Hook Rise.qzpreset" },
        { "BarlowRegular_ttf", "Barlow-Regular.ttf" },
        { "BarlowBold_ttf", "Barlow-Bold.ttf" },
        { "BarlowCondensedBold_ttf", "BarlowCondensed-Bold.ttf" },
    };

    // Fatal, because the loop runs to numResources and would read past the end of the expected
    // rows if the table had grown.
    ASSERT_EQ (resources::numResources, (int) std::size (expected));

    for (int i = 0; i < resources::numResources; ++i)
    {
        EXPECT_STREQ (resources::resourceNames[i], expected[i].first);
        EXPECT_STREQ (resources::resourceOriginalFilenames[i], expected[i].second);
    }
}

TEST (Resources, bodyFontsAreTheEmbeddedBarlowCuts)
{
    const struct
    {
        const char* resource;
        const char* family;
        const char* style;
    } faces[] = {
        { "BarlowRegular_ttf", "Barlow", "Regular" },
        { "BarlowBold_ttf", "Barlow", "Bold" },
        { "BarlowCondensedBold_ttf", "Barlow Condensed", "Bold" },
    };

    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.resource);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (face.resource, size);
        ASSERT_NE (data, nullptr);

        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
        ASSERT_NE (typeface, nullptr);
        // The condensed cut is a family of its own with the style Bold, so only the family name
        // tells it from the plain Barlow Bold.
        EXPECT_EQ (typeface->getName(), face.family);
        EXPECT_EQ (typeface->getStyle(), face.style);

        // The captions' marker and the pitch texts' sign must be real glyphs.
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // Five bytes of UTF-8 that form two characters, hence two glyphs. The text has to go
        // through fromUTF8, since a JUCE string built straight from a char pointer expects plain
        // ASCII.
        typeface->getGlyphPositions (juce::String::fromUTF8 ("\xe2\x80\xa2\xc2\xb1"), glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 2);
        EXPECT_GT (glyphs[0], 0);
        EXPECT_GT (glyphs[1], 0);
    }
}
