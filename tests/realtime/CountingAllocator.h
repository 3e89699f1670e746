#pragma once

// A replacement of the global allocator (operator new and delete and the malloc family) that
// counts what a thread allocates while it watches. Linking CountingAllocator.cpp into an
// executable replaces the allocator for the whole process, so it belongs only in executables
// made for that: the real-time tests and the VST3 host. Nothing here depends on the framework,
// since the host must not link the plug-in's code.

#include <cstddef>
#include <string>

namespace allocation_counting
{
    /** What the first allocation seen while watching was, with the call stack that made it. */
    struct Offence
    {
        static constexpr int maxFrames = 48;

        std::size_t size = 0;
        int numFrames = 0;
        void* frames[maxFrames] {};
    };

    /** Counts every allocation the calling thread makes between its construction and its
        destruction. Watches on one thread do not nest.

        Given an address inside a loaded module (a plug-in), it counts only the allocations made
        with a function of that module on the call stack, and the others apart: a host watching
        a plug-in's process call is not to blame the plug-in for its own allocations. */
    class ThreadWatch final
    {
    public:
        explicit ThreadWatch (const void* addressInModule = nullptr) noexcept;
        ~ThreadWatch() noexcept;

        /** Allocations counted since the watch began. */
        long count() const noexcept;

        /** Allocations left out because no function of the watched module made them. */
        long countElsewhere() const noexcept;

        ThreadWatch (const ThreadWatch&) = delete;
        ThreadWatch& operator= (const ThreadWatch&) = delete;

    private:
        long countAtStart, elsewhereAtStart;
    };

    /** True once an allocation was seen while a thread watched; `offence` then receives the
        first one since the last forgetOffence. */
    bool firstOffence (Offence& offence) noexcept;
    void forgetOffence() noexcept;

    /** The offence's call stack, one demangled frame a line (allocates: call it after watching). */
    std::string describe (const Offence& offence);

    /** True when this executable's allocator replacement is the one in use: a `new` and a
        `malloc` inside a watch are both counted. A test that relies on the counts checks it
        first, so that a build which lost the replacement cannot pass unseen. */
    bool replacementIsActive();
}
