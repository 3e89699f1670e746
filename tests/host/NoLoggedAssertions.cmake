# Run as a test (cmake -P): fails when a deliverable could log a framework assertion. The
# framework compiles its assertion logger, and with it the text searched for here, only into a
# build with JUCE_LOG_ASSERTIONS (or a debug build); in a user's host such a log allocates and
# writes on the audio thread. The tests' own executable must hold the text, or the search would
# prove nothing.
#
#   -DDELIVERABLES=<file>|<file>|...  the plug-in modules and the standalone program
#   -DCHECKED=<file>                  an executable linked with a checked library

set (marker "JUCE Assertion failure in ")

function (holds_marker file result)
    if (NOT EXISTS "${file}")
        message (FATAL_ERROR "FAIL ${file} is not there")
    endif()

    file (STRINGS "${file}" found LIMIT_COUNT 1 REGEX "${marker}")

    if (found)
        set (${result} TRUE PARENT_SCOPE)
    else()
        set (${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

holds_marker ("${CHECKED}" checked_logs)

if (NOT checked_logs)
    message (FATAL_ERROR "FAIL ${CHECKED} logs no assertions either: the search does not find the logger")
endif()

message ("PASS ${CHECKED} logs the framework's assertions")

string (REPLACE "|" ";" deliverables "${DELIVERABLES}")
set (failed FALSE)

foreach (file IN LISTS deliverables)
    holds_marker ("${file}" logs)

    if (logs)
        message ("FAIL ${file} is built with logged assertions")
        set (failed TRUE)
    else()
        message ("PASS ${file} logs no assertions")
    endif()
endforeach()

if (failed)
    message (FATAL_ERROR "a deliverable is built with JUCE_LOG_ASSERTIONS")
endif()
