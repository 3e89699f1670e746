# Warnings for the system's own sources. They are set per source file, because the
# shared-code target also compiles the framework's modules, which carry their own warning set.
set (QUENZEL_WARNING_FLAGS
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align -Wunused
    -Wformat=2 -Wno-missing-field-initializers)
