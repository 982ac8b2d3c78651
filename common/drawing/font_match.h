#pragma once
// Faces for the names that GDI callers give ("Arial Bold Italic"), found
// through fontconfig. Its metric aliases map the Windows faces to their
// metric-compatible Liberation faces (Arial to Liberation Sans, Times New
// Roman to Liberation Serif).

#include <string>
#include <string_view>

#include "common/drawing/cairo_refs.h"

namespace scope::drawing {

struct FaceRequest {
    std::string family;  // empty: the default sans face
    bool bold = false;
    bool italic = false;
};

// The words "Bold" and "Italic" (in any case) of a face name set the weight
// and the slant; the other words, joined by single spaces, name the family.
FaceRequest parseFaceName(std::string_view face);

struct MatchedFace {
    FontFaceRef face;    // never null; a face in error draws nothing
    std::string family;  // as fontconfig names the match; empty without one
    std::string style;   // e.g. "Bold Italic"
};

// The best face fontconfig has for the request, falling back to its generic
// family (serif for the serif faces of Windows, else sans-serif) when the
// family is missing, with bold or slant synthesised where the face has none.
// Without any match, cairo's own choice for the generic family.
MatchedFace matchFace(const FaceRequest &request);

}  // namespace scope::drawing
