/*
 * Wraps cairo pointers in unique_ptr, with the matching release function fixed at compile time as
 * part of the type.
 */
#pragma once
// Owning handles for cairo's reference-counted objects: each releases the
// one reference it holds.

#include <cairo.h>

#include <memory>

namespace scope::drawing {

template <class T, void (*Release)(T *)>
struct CairoRelease {
    // Runs only for a non-null pointer. A borrowed pointer needs a reference of its own before a
    // handle takes it.
    void operator()(T *object) const { Release(object); }
};

template <class T, void (*Release)(T *)>
using CairoRef = std::unique_ptr<T, CairoRelease<T, Release>>;

using PatternRef = CairoRef<cairo_pattern_t, cairo_pattern_destroy>;
using FontFaceRef = CairoRef<cairo_font_face_t, cairo_font_face_destroy>;
using ScaledFontRef = CairoRef<cairo_scaled_font_t, cairo_scaled_font_destroy>;
using FontOptionsRef = CairoRef<cairo_font_options_t, cairo_font_options_destroy>;
using PathRef = CairoRef<cairo_path_t, cairo_path_destroy>;
using GlyphsRef = CairoRef<cairo_glyph_t, cairo_glyph_free>;

}  // namespace scope::drawing
