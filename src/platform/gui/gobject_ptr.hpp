/*
 * Pairs std::unique_ptr with deleters that drop one GLib reference or free one GError when the
 * owner goes out of scope. The owner takes no reference itself, so it must be given one it may
 * keep.
 */
#pragma once
// Owning pointers for GLib and GObject handles.

#include <glib-object.h>

#include <memory>

namespace dovrenik {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const {
        if (bytes != nullptr) g_bytes_unref(bytes);
    }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GErrorFree {
    void operator()(GError* error) const {
        if (error != nullptr) g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace dovrenik
