#pragma once

#include <BinaryData.h>

// The files compiled into every deliverable, under the names the rest of the system uses.
// The byte arrays themselves are BinaryData::hollowmerelogo_png and friends.
namespace resources
{
    /** Resource names and original file names, in the same order. */
    inline const char* const* resourceNames = BinaryData::namedResourceList;
    inline const char* const* resourceOriginalFilenames = BinaryData::originalFilenames;
    inline constexpr int numResources = BinaryData::namedResourceListSize;

    using BinaryData::getNamedResource;
    using BinaryData::getNamedResourceOriginalFilename;
}
