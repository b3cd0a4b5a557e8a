/*
 * Turns on Xlib's locking; XInitThreads reports failure as zero.
 */
#include "platform/gui/xlib_threads.hpp"

#include <X11/Xlib.h>

namespace dovrenik {

bool initialize_xlib_threads() { return XInitThreads() != 0; }

}  // namespace dovrenik
