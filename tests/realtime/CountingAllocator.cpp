// The allocator replacement itself. Every allocation function forwards to the C library's own
// implementation (or, in an address-sanitized build, to the sanitizer's), so the process runs
// exactly as before; a thread inside a ThreadWatch has its allocations counted, and the first
// one is kept with its call stack for the report.
//
// The C library supports replacing malloc, free, calloc and realloc together (and the aligned
// variants with them); its own internal allocations then come here as well.

#include "CountingAllocator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <malloc.h>
#include <new>

#if defined(__has_feature)
    #if __has_feature(address_sanitizer)
        // Left undefined in a plain build, where the later #if tests read the missing macro as 0
        // and choose the C library's functions.
        #define QUENZEL_COUNTING_UNDER_ASAN 1
    #endif
#endif

#if defined(__SANITIZE_ADDRESS__) && ! defined(QUENZEL_COUNTING_UNDER_ASAN)
    // Clang announces the sanitizer through __has_feature and GCC through this predefined macro,
    // so both tests are needed to set the same switch.
    #define QUENZEL_COUNTING_UNDER_ASAN 1
#endif

// The sanitizer's own start-up allocates before its shadow memory exists, so nothing on the
// allocation path may carry its checks (reading a thread-local would crash then).
#define QUENZEL_UNCHECKED __attribute__ ((no_sanitize ("address", "undefined")))

extern "C"
{
#if QUENZEL_COUNTING_UNDER_ASAN
    // The sanitizer's allocator; its plain names are weak aliases of these, which the
    // definitions below take over.
    void* __interceptor_malloc (std::size_t);
    // Must be paired with the __interceptor_ allocation functions: the sanitizer keeps its own
    // heap, and a block from it cannot go to the C library's free.
    void __interceptor_free (void*);
    void* __interceptor_calloc (std::size_t, std::size_t);
    void* __interceptor_realloc (void*, std::size_t);
    void* __interceptor_memalign (std::size_t, std::size_t);
    void* __interceptor_aligned_alloc (std::size_t, std::size_t);
    int __interceptor_posix_memalign (void**, std::size_t, std::size_t);
    void* __interceptor_valloc (std::size_t);
    void* __interceptor_pvalloc (std::size_t);
#else
    // The C library's own entry points, which stay reachable once the plain names are replaced.
    // Calling malloc from the definitions below would lead straight back into them and never end.
    void* __libc_malloc (std::size_t);
    void __libc_free (void*);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
#endif
}

namespace
{
    namespace underlying
    {
#if QUENZEL_COUNTING_UNDER_ASAN
        // Both builds define the same set of functions, so the code below can forward without
        // knowing which allocator is behind it. Nothing in this namespace counts: a caller that
        // wants its request seen calls note first.
        void* allocate (std::size_t size)
        {
            return __interceptor_malloc (size);
        }
        void release (void* p)
        {
            __interceptor_free (p);
        }
        void* allocateZeroed (std::size_t count, std::size_t size)
        {
            return __interceptor_calloc (count, size);
        }
        void* reallocate (void* p, std::size_t size)
        {
            return __interceptor_realloc (p, size);
        }
        void* allocateAligned (std::size_t alignment, std::size_t size)
        {
            return __interceptor_memalign (alignment, size);
        }
        void* allocatePages (std::size_t size)
        {
            return __interceptor_valloc (size);
        }
        void* allocateWholePages (std::size_t size)
        {
            return __interceptor_pvalloc (size);
        }
#else
        // Goes past the replaced malloc on purpose, so that an operator new, which notes its own
        // request, is counted once and not a second time as a malloc.
        void* allocate (std::size_t size)
        {
            return __libc_malloc (size);
        }
        void release (void* p)
        {
            __libc_free (p);
        }
        void* allocateZeroed (std::size_t count, std::size_t size)
        {
            return __libc_calloc (count, size);
        }
        void* reallocate (void* p, std::size_t size)
        {
            return __libc_realloc (p, size);
        }
        void* allocateAligned (std::size_t alignment, std::size_t size)
        {
            return __libc_memalign (alignment, size);
        }
        void* allocatePages (std::size_t size)
        {
            return __libc_valloc (size);
        }
        void* allocateWholePages (std::size_t size)
        {
            return __libc_pvalloc (size);
        }
#endif
    }

    // Thread-locals of the executable itself live in its static TLS block: reading them
    // allocates nothing, which an allocator needs.
    thread_local bool watching = false;
    // Set while note takes a stack capture. If the capture itself allocates, that request
    // re-enters note on the same thread and returns at once, instead of being counted or
    // recursing.
    thread_local bool capturing = false;
    // These two totals grow for the whole life of the thread and are not reset; a ThreadWatch
    // remembers their values at its start and reports the difference.
    thread_local long watchedAllocations = 0;
    thread_local long allocationsElsewhere = 0;

    // The address range of the watched module, when a watch is limited to one.
    thread_local std::uintptr_t moduleStart = 0, moduleEnd = 0;

    // Two flags guard firstSeen, which is shared by all threads. The claim decides which thread
    // may write it; the ready flag tells readers that the write is finished. One flag could not do
    // both, as a reader might then copy a half-written record.
    std::atomic<bool> offenceClaimed { false };
    std::atomic<bool> offenceReady { false };
    std::atomic<bool> unwinderLoaded { false };
    allocation_counting::Offence firstSeen;

    // True if any frame of the stack lies in the watched range, not just the innermost. An
    // allocation made by a library on behalf of the module therefore counts as the module's. The
    // end address is exclusive.
    QUENZEL_UNCHECKED bool madeByWatchedModule (void* const* frames, int numFrames) noexcept
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const auto address = reinterpret_cast<std::uintptr_t> (frames[i]);

            if (address >= moduleStart && address < moduleEnd)
                return true;
        }

        return false;
    }

    // Called at the start of every allocation function, before the request is forwarded, so a
    // request that then fails has been counted too. Outside a watch it costs only the test of the
    // thread's flags. It takes no lock and keeps the captured stack in a local variable, so it
    // needs no heap memory of its own.
    QUENZEL_UNCHECKED void note (std::size_t size) noexcept
    {
        if (! watching || capturing)
            return;

        // Must be set before backtrace and cleared after it, as that call may allocate.
        capturing = true;
        allocation_counting::Offence seen;
        seen.size = size;
        seen.numFrames = ::backtrace (seen.frames, allocation_counting::Offence::maxFrames);
        capturing = false;

        // An end of zero means the watch has no module limit, and every allocation of the thread
        // counts. With a limit, only the captured frames are searched, so a module frame deeper
        // than maxFrames does not make the allocation the module's.
        if (moduleEnd != 0 && ! madeByWatchedModule (seen.frames, seen.numFrames))
        {
            ++allocationsElsewhere;
            return;
        }

        ++watchedAllocations;

        bool expected = false;

        // Only one thread can turn the flag from false to true, and only that one goes on to write
        // the record. Later allocations are still counted, but their stacks are dropped.
        if (! offenceClaimed.compare_exchange_strong (expected, true))
            return;

        firstSeen = seen;
        // The release store comes after the copy and pairs with the acquire load in firstOffence,
        // so a reader that sees true also sees the complete record.
        offenceReady.store (true, std::memory_order_release);
    }

    /** Finds the loaded module that holds the address and its extent in memory. */
    struct ModuleSearch
    {
        std::uintptr_t address = 0, start = 0, end = 0;

        // Callback for dl_iterate_phdr, called once per loaded module. Returning 0 moves on to the
        // next module; returning 1 ends the walk and becomes the result of dl_iterate_phdr, which
        // is how the caller learns that the search succeeded.
        static int visit (dl_phdr_info* info, std::size_t, void* data)
        {
            auto& search = *static_cast<ModuleSearch*> (data);
            // Start values that any loadable segment replaces. A module without one keeps low
            // above high, so no address matches it.
            std::uintptr_t low = UINTPTR_MAX, high = 0;

            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];

                if (segment.p_type != PT_LOAD)
                    continue;

                // Segment addresses are relative to where the module was loaded. With a load
                // address of 0x7000 and segments at 0 (size 0x1000) and 0x2000 (size 0x800), the
                // extent becomes 0x7000 up to but excluding 0x9800, the gap between them included.
                const auto begin = info->dlpi_addr + segment.p_vaddr;
                low = std::min (low, (std::uintptr_t) begin);
                high = std::max (high, (std::uintptr_t) (begin + segment.p_memsz));
            }

            if (search.address < low || search.address >= high)
                return 0;

            search.start = low;
            search.end = high;
            return 1;
        }
    };

    /** Function, file and line of an offset into a module, from the debug information by
        addr2line; empty when that cannot tell. */
    std::string locate (const char* module, std::size_t offset)
    {
        // The path goes into a shell command between single quotes, which it must not close.
        if (std::strchr (module, '\'') != nullptr)
            return {};

        char command[4096];
        std::snprintf (command, sizeof (command), "addr2line -f -C -i -e '%s' 0x%zx 2>/dev/null", module, offset);

        auto* pipe = ::popen (command, "r");

        if (pipe == nullptr)
            return {};

        // One function and place pair per level of inlining, innermost first.
        std::string located;
        char function[2048] {}, place[2048] {};

        // Lines are read in pairs, function first and then place; a function without its place
        // line ends the loop and is not reported.
        while (std::fgets (function, sizeof (function), pipe) != nullptr && std::fgets (place, sizeof (place), pipe) != nullptr)
        {
            function[std::strcspn (function, "\n")] = 0;
            place[std::strcspn (place, "\n")] = 0;

            // addr2line prints question marks for a function it does not know. Stopping here
            // leaves the text empty if this is the first pair, which makes describe fall back to
            // the symbol name.
            if (function[0] == '?')
                break;

            // An inlined call gives, for example, "inner at a.cpp:10", then on a new line "inlined
            // in outer at b.cpp:20".
            located += (located.empty() ? "" : "\n        inlined in ") + std::string (function) + " at " + place;
        }

        ::pclose (pipe);
        // The text still holds what was found up to the first unknown function.
        return located;
    }

    // Shared by the plain and array forms of new. It follows the standard protocol: on failure
    // call the installed new-handler and try again, or throw if there is none. The handler has to
    // free memory, throw, end the process or remove itself, as the loop has no other way out. Each
    // attempt is noted separately.
    QUENZEL_UNCHECKED void* allocateForNew (std::size_t size)
    {
        for (;;)
        {
            note (size);

            // new must return a non-null pointer even for zero bytes, while malloc may return null
            // for them, which would look like a failure here. The record keeps the size that was
            // asked for.
            if (auto* p = underlying::allocate (size == 0 ? 1 : size))
                return p;

            if (auto handler = std::get_new_handler())
                handler();
            else
                throw std::bad_alloc();
        }
    }

    QUENZEL_UNCHECKED void* allocateAlignedForNew (std::size_t size, std::align_val_t alignment)
    {
        // Raises small alignments to the size of a pointer: with 8-byte pointers, a request for 4
        // becomes 8 and one for 64 stays 64.
        const auto align = std::max (static_cast<std::size_t> (alignment), sizeof (void*));

        for (;;)
        {
            note (size);

            if (auto* p = underlying::allocateAligned (align, size == 0 ? 1 : size))
                return p;

            if (auto handler = std::get_new_handler())
                handler();
            else
                throw std::bad_alloc();
        }
    }

#if ! QUENZEL_COUNTING_UNDER_ASAN
    // Subtracting one flips the lowest set bit and all below it, so only a single-bit number
    // leaves nothing in common: 8 & 7 is 0, but 12 & 11 is 8. Zero would pass that test and is
    // excluded first.
    bool isPowerOfTwo (std::size_t n) noexcept
    {
        return n != 0 && (n & (n - 1)) == 0;
    }
#endif
}

//==============================================================================
extern "C"
{
    QUENZEL_UNCHECKED void* malloc (std::size_t size) noexcept
    {
        note (size);
        return underlying::allocate (size);
    }

    // Releasing memory is not noted, so a watch reports allocations only.
    QUENZEL_UNCHECKED void free (void* p) noexcept
    {
        underlying::release (p);
    }

    QUENZEL_UNCHECKED void* calloc (std::size_t count, std::size_t size) noexcept
    {
        // The product serves only the record and may wrap round for huge arguments. The allocator
        // below gets both factors unmultiplied and can detect the overflow itself.
        note (count * size);
        return underlying::allocateZeroed (count, size);
    }

    QUENZEL_UNCHECKED void* realloc (void* p, std::size_t size) noexcept
    {
        // Counted on every call, even when the block shrinks or stays in place, since the outcome
        // is not known yet.
        note (size);
        return underlying::reallocate (p, size);
    }

    QUENZEL_UNCHECKED void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        note (size);
        return underlying::allocateAligned (alignment, size);
    }

    QUENZEL_UNCHECKED void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        note (size);
#if QUENZEL_COUNTING_UNDER_ASAN
        // Uses the sanitizer's function of the same name rather than its memalign, so its own
        // handling of the arguments applies.
        return __interceptor_aligned_alloc (alignment, size);
#else
        return underlying::allocateAligned (alignment, size);
#endif
    }

    QUENZEL_UNCHECKED int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        note (size);
#if QUENZEL_COUNTING_UNDER_ASAN
        return __interceptor_posix_memalign (result, alignment, size);
#else
        // The C library's memalign does not report these errors the way this function must. With
        // 8-byte pointers, 4 is a power of two but not a multiple of 8, and 24 is a multiple but
        // not a power of two; both give EINVAL. Errors are returned as the result, and *result is
        // left untouched.
        if (! isPowerOfTwo (alignment) || alignment % sizeof (void*) != 0)
            return EINVAL;

        auto* p = underlying::allocateAligned (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
#endif
    }

    QUENZEL_UNCHECKED void* valloc (std::size_t size) noexcept
    {
        note (size);
        return underlying::allocatePages (size);
    }

    QUENZEL_UNCHECKED void* pvalloc (std::size_t size) noexcept
    {
        note (size);
        return underlying::allocateWholePages (size);
    }
}

//==============================================================================
QUENZEL_UNCHECKED void* operator new (std::size_t size)
{
    return allocateForNew (size);
}
QUENZEL_UNCHECKED void* operator new[] (std::size_t size)
{
    return allocateForNew (size);
}
QUENZEL_UNCHECKED void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedForNew (size, alignment);
}
QUENZEL_UNCHECKED void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedForNew (size, alignment);
}

QUENZEL_UNCHECKED void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // Catches everything, not just std::bad_alloc, because a new-handler may throw an exception of
    // its own and none may leave a noexcept function.
    try
    {
        return allocateForNew (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

QUENZEL_UNCHECKED void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    // Goes through the non-throwing single-object form, which does the counting, so the request is
    // noted once.
    return operator new (size, tag);
}

QUENZEL_UNCHECKED void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAlignedForNew (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

QUENZEL_UNCHECKED void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new (size, alignment, tag);
}

// All forms of delete end in the same release. Size and alignment can be ignored because every
// form of new takes its memory from the same underlying allocator, whose free accepts plain and
// aligned blocks alike, and null as well. A form left out here could reach a library's default
// version instead.
QUENZEL_UNCHECKED void operator delete (void* p) noexcept
{
    underlying::release (p);
}
QUENZEL_UNCHECKED void operator delete[] (void* p) noexcept
{
    underlying::release (p);
}
QUENZEL_UNCHECKED void operator delete (void* p, std::size_t) noexcept
{
    underlying::release (p);
}
QUENZEL_UNCHECKED void operator delete[] (void* p, std::size_t) noexcept
{
    underlying::release (p);
}
QUENZEL_UNCHECKED void operator delete (void* p, const std::nothrow_t&) noexcept
{
    underlying::release (p);
}
QUENZEL_UNCHECKED void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    underlying::release (p);
}
QUENZEL_UNCHECKED void operator delete (void* p, std::align_val_t) noexcept
{
    underlying::release (p);
}
QUENZEL_UNCHECKED void operator delete[] (void* p, std::align_val_t) noexcept
{
    underlying::release (p);
}
QUENZEL_UNCHECKED void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    underlying::release (p);
}
QUENZEL_UNCHECKED void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    underlying::release (p);
}
QUENZEL_UNCHECKED void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    underlying::release (p);
}
QUENZEL_UNCHECKED void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    underlying::release (p);
}

//==============================================================================
namespace allocation_counting
{
    // Starts watching the calling thread. A null address, or one that no loaded module contains,
    // leaves the range at zero, so the watch covers all of the thread's allocations. Everything
    // that might allocate has to come before the flag is set at the end.
    ThreadWatch::ThreadWatch (const void* addressInModule) noexcept
    {
        // The first stack capture loads the unwinder, which allocates; that happens here,
        // before watching, rather than inside the first counted allocation.
        if (! unwinderLoaded.exchange (true))
        {
            void* frames[2];
            ::backtrace (frames, 2);
        }

        moduleStart = moduleEnd = 0;

        if (addressInModule != nullptr)
        {
            ModuleSearch search;
            search.address = reinterpret_cast<std::uintptr_t> (addressInModule);

            if (::dl_iterate_phdr (&ModuleSearch::visit, &search) != 0)
            {
                moduleStart = search.start;
                moduleEnd = search.end;
            }
        }

        // Taken after the preparations, so the difference starts at zero for this watch.
        countAtStart = watchedAllocations;
        elsewhereAtStart = allocationsElsewhere;
        watching = true;
    }

    // Clears the flag and range outright instead of restoring earlier values, so a thread should
    // have one watch at a time: the end of an inner one would also end the outer. It must run on
    // the thread that created the watch, as the state is thread-local.
    ThreadWatch::~ThreadWatch() noexcept
    {
        watching = false;
        moduleStart = moduleEnd = 0;
    }

    // Reads the calling thread's counter, so it means something only on the watch's own thread.
    // Allocations on other threads do not show up here.
    long ThreadWatch::count() const noexcept
    {
        return watchedAllocations - countAtStart;
    }

    long ThreadWatch::countElsewhere() const noexcept
    {
        return allocationsElsewhere - elsewhereAtStart;
    }

    // Gives a copy of the first recorded allocation of any watched thread, or returns false and
    // leaves the argument unchanged. The record outlives the watch that made it and stays until
    // forgetOffence.
    bool firstOffence (Offence& offence) noexcept
    {
        if (! offenceReady.load (std::memory_order_acquire))
            return false;

        offence = firstSeen;
        return true;
    }

    void forgetOffence() noexcept
    {
        // Ready is cleared before the claim is given up. The other way round, another thread could
        // claim and publish a new record in between, and clearing ready afterwards would hide it
        // while its claim still blocked all later ones.
        offenceReady.store (false);
        offenceClaimed.store (false);
    }

    // Builds strings and starts a process per frame, so call it after the watch has ended; its own
    // allocations would otherwise be noted. The innermost frames belong to the allocator itself,
    // with the code that asked for memory below them.
    std::string describe (const Offence& offence)
    {
        std::string text = "allocation of " + std::to_string (offence.size) + " bytes from:\n";

        for (int i = 0; i < offence.numFrames; ++i)
        {
            Dl_info info {};
            std::string frame = "?";

            // Without a module for the address the frame is printed as "?".
            if (::dladdr (offence.frames[i], &info) != 0 && info.dli_fname != nullptr)
            {
                // The report shows only the file name, so "/opt/lib/libx.so" becomes "libx.so";
                // locate still gets the full path, which it needs to open the file.
                const char* slash = std::strrchr (info.dli_fname, '/');
                frame = slash != nullptr ? slash + 1 : info.dli_fname;

                // A return address points behind its call; one byte back lies on the call's line.
                const auto offset = (std::size_t) ((const char*) offence.frames[i] - (const char*) info.dli_fbase) - 1;
                const auto located = locate (info.dli_fname, offset);

                if (! located.empty())
                {
                    frame += ": " + located;
                }
                else if (info.dli_sname != nullptr)
                {
                    int status = 0;
                    // Fails for names that are not mangled, such as those of C functions; the raw
                    // symbol name is then used.
                    char* demangled = abi::__cxa_demangle (info.dli_sname, nullptr, nullptr, &status);
                    frame += std::string (": ") + (status == 0 && demangled != nullptr ? demangled : info.dli_sname);
                    // The demangler returns a malloc'd buffer that the caller owns, or null on
                    // failure, which free accepts.
                    std::free (demangled);
                }
                else
                {
                    // Last resort, when there is neither debug information nor a symbol: the
                    // module name with an offset, such as "libx.so+0x1233" for a return address
                    // 0x1234 past the module's base.
                    char hex[32];
                    std::snprintf (hex, sizeof (hex), "+0x%zx", offset);
                    frame += hex;
                }
            }

            text += "    #" + std::to_string (i) + " " + frame + "\n";
        }

        return text;
    }

    // Checks that both malloc and operator new of this process arrive here, without which a count
    // of zero would prove nothing. It leaves the calling thread unwatched and drops any recorded
    // offence, so call it before the real watches.
    bool replacementIsActive()
    {
        // Through volatile pointers, so that the compiler cannot see the pair and drop it.
        static void* (*volatile allocateBytes) (std::size_t) = std::malloc;
        static void* (*volatile allocateObject) (std::size_t) = [] (std::size_t n) { return ::operator new (n); };

        long counted = 0;
        void* a = nullptr;
        void* b = nullptr;

        {
            const ThreadWatch watch;
            a = allocateBytes (24);
            b = allocateObject (24);
            // Read inside the scope, while the watch still exists.
            counted = watch.count();
        }

        std::free (a);
        ::operator delete (b);
        // The first probe may have claimed the record; without this, the test allocation would
        // later be reported as the first offence.
        forgetOffence();
        // One for malloc and one for operator new, which bypasses the replaced malloc. A lower
        // count means that at least one of them was bound to another implementation.
        return counted == 2;
    }
}
