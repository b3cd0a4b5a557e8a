#pragma once
// Xlib must be told about threads before its first call, since the input listener and
// screen capture use displays of their own from other threads.

namespace dovrenik {

// Call first in main. False when Xlib cannot support threads.
bool initialize_xlib_threads();

}  // namespace dovrenik
