/*
 * Turns a GDI face name into a cairo font face in two steps, with nothing kept between calls.
 * parseFaceName splits the name into a family and two style flags; matchFace picks a generic
 * family for it and asks fontconfig for the nearest installed font. If no pattern comes back,
 * matchFace builds a cairo toy face from the generic family and the same flags, so both paths give
 * a face object.
 */
#include "common/drawing/font_match.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace scope::drawing {
namespace {

struct GenericFamily {
    std::string_view family;
    const char *generic;
};

// The Windows faces that are not sans-serif; every other family falls back
// to sans-serif.
constexpr std::array<GenericFamily, 6> kGenericFamilies{{
    {"Times New Roman", "serif"},
    {"Times", "serif"},
    {"Georgia", "serif"},
    {"Cambria", "serif"},
    {"Courier New", "monospace"},
    {"Courier", "monospace"},
}};

// Both ends are passed to std::equal, so lengths must agree too: "Times" does not match "Times New
// Roman". The casts matter because std::tolower is undefined for negative char values.
bool sameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

const char *genericFamilyOf(std::string_view family) {
    for (const auto &entry : kGenericFamilies)
        if (sameLetters(entry.family, family)) return entry.generic;
    return "sans-serif";
}

struct PatternRelease {
    void operator()(FcPattern *pattern) const { FcPatternDestroy(pattern); }
};
using FcPatternRef = std::unique_ptr<FcPattern, PatternRelease>;

const FcChar8 *fcText(const char *text) { return reinterpret_cast<const FcChar8 *>(text); }

std::string stringOf(const FcPattern *pattern, const char *property) {
    FcChar8 *value = nullptr;
    // The string belongs to the pattern, so it is copied into the result before the pattern is
    // destroyed.
    if (FcPatternGetString(pattern, property, 0, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char *>(value);
}

FcPatternRef fontconfigMatch(const FaceRequest &request, const char *generic) {
    FcPatternRef pattern(FcPatternCreate());
    if (!pattern) return nullptr;
    if (!request.family.empty())
        FcPatternAddString(pattern.get(), FC_FAMILY, fcText(request.family.c_str()));
    // Fontconfig prefers families in the order they were added, so the generic one must come after
    // the requested one to act as its fallback.
    FcPatternAddString(pattern.get(), FC_FAMILY, fcText(generic));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                        request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must precede the match: the first applies the configuration's rules, such
    // as family aliases, and the second fills in properties still unset.
    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return nullptr;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return FcPatternRef(FcFontMatch(nullptr, pattern.get(), &result));
}

}  // namespace

FaceRequest parseFaceName(std::string_view face) {
    FaceRequest request;
    while (!face.empty()) {
        const std::size_t start = face.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        face.remove_prefix(start);
        // Without a further space, find gives npos and substr takes the rest. "Courier New Bold"
        // yields "Courier", "New" and "Bold", leaving the family "Courier New" with bold set.
        const std::string_view word = face.substr(0, face.find(' '));
        face.remove_prefix(word.size());
        if (sameLetters(word, "Bold")) {
            request.bold = true;
        } else if (sameLetters(word, "Italic")) {
            request.italic = true;
        } else {
            if (!request.family.empty()) request.family += ' ';
            request.family += word;
        }
    }
    return request;
}

MatchedFace matchFace(const FaceRequest &request) {
    const char *generic = genericFamilyOf(request.family);
    if (const FcPatternRef match = fontconfigMatch(request, generic)) {
        return {FontFaceRef(cairo_ft_font_face_create_for_pattern(match.get())),
                stringOf(match.get(), FC_FAMILY), stringOf(match.get(), FC_STYLE)};
    }
    return {FontFaceRef(cairo_toy_font_face_create(
                generic, request.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                request.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL)),
            {},
            {}};
}

}  // namespace scope::drawing
