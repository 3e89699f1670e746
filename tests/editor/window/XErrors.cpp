// The framework installs its forgiving X error handler only in a standalone program; in any
// other, Xlib's default handler ends the process at the first error, and a bare virtual display
// without a window manager lacks atoms that the framework names when it makes a window. Kept
// apart from the tests: Xlib's macros clash with the framework's names.

#include <X11/Xlib.h>

namespace
{
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }

    const auto previousHandler = XSetErrorHandler (ignoreXError);
}
