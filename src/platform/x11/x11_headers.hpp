#pragma once
// The Xlib, XInput 2, XTEST and RECORD headers, included in one place. Xlib defines `Status` as a
// macro, which would hide the project's own Status type; every X header is included
// before it is undone here, so include this instead of the X headers themselves.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>

#undef Status
