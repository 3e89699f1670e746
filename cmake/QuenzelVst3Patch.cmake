# The framework's 7.0.5 VST3 wrapper copies each input bus's channel mapping (a std::vector)
# by value on every process call, so every plug-in with an input bus allocates on the audio
# thread once per bus and block. Upstream took it by reference in 7.0.6. Until the framework
# is upgraded, the plug-in targets compile against a copy of that one header, made here from
# the installed package with the line changed and put first on their include path.
#
# Remove this file and its call when the framework is upgraded: configuring with a fixed
# framework stops with a message saying so.

set (QUENZEL_VST3_PATCH_HEADER "juce_audio_processors/format_types/juce_VST3Common.h")
set (QUENZEL_VST3_PATCH_OLD "const auto mapping = map[busIndex];")
set (QUENZEL_VST3_PATCH_NEW "const auto& mapping = map[busIndex];")

function (quenzel_patch_vst3_wrapper)
    if (JUCE_VERSION VERSION_GREATER_EQUAL 7.0.6)
        message (FATAL_ERROR "JUCE ${JUCE_VERSION} no longer copies the VST3 channel mappings per block: "
                            "remove cmake/QuenzelVst3Patch.cmake and its call in CMakeLists.txt.")
    endif()

    set (original "${JUCE_MODULES_DIR}/${QUENZEL_VST3_PATCH_HEADER}")
    set (patched_root "${CMAKE_BINARY_DIR}/juce-patched")
    set (patched "${patched_root}/${QUENZEL_VST3_PATCH_HEADER}")

    if (NOT EXISTS "${original}")
        message (FATAL_ERROR "The VST3 wrapper patch cannot find ${original}.")
    endif()

    file (READ "${original}" text)
    string (FIND "${text}" "${QUENZEL_VST3_PATCH_OLD}" first)
    string (FIND "${text}" "${QUENZEL_VST3_PATCH_OLD}" last REVERSE)

    if (first EQUAL -1 OR NOT first EQUAL last)
        message (FATAL_ERROR "${original} does not hold the line \"${QUENZEL_VST3_PATCH_OLD}\" exactly once; "
                            "the VST3 wrapper patch in cmake/QuenzelVst3Patch.cmake must be looked at again.")
    endif()

    string (REPLACE "${QUENZEL_VST3_PATCH_OLD}" "${QUENZEL_VST3_PATCH_NEW}" text "${text}")

    # Written only when it differs, so that configuring again recompiles nothing.
    set (staged "${patched}.staged")
    file (WRITE "${staged}" "${text}")
    file (COPY_FILE "${staged}" "${patched}" ONLY_IF_DIFFERENT)
    file (REMOVE "${staged}")

    set_property (DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")

    # The wrapper's sources compile in the format targets, which include the module headers
    # with angle brackets: the patched copy wins where it comes first.
    foreach (target IN LISTS ARGN)
        if (TARGET ${target})
            target_include_directories (${target} BEFORE PRIVATE "${patched_root}")
        endif()
    endforeach()
endfunction()
