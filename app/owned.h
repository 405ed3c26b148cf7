// Owning pointers for the C objects the program holds: GObject references
// (released with g_object_unref) and cairo surfaces, contexts and paths.
#pragma once

#include <cairo.h>
#include <glib-object.h>

#include <memory>

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct CairoSurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;

struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

struct CairoPathDestroy {
    void operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
};
using CairoPathPtr = std::unique_ptr<cairo_path_t, CairoPathDestroy>;
