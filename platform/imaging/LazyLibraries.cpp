// cairo and libtiff are loaded when the GDI object first draws, or reads or
// writes a TIFF, not when the server library is (see platform/ole/LazyLibrary.h).
#include <cairo-ft.h>
#include <cairo.h>
#include <tiffio.h>

#include "platform/ole/LazyLibrary.h"

// Every cairo and libtiff function the imaging code calls. A function missing
// here is a link error of the server library.
#define PIXMORA_CAIRO_FUNCTIONS(X) \
    X(cairo_arc) \
    X(cairo_create) \
    X(cairo_destroy) \
    X(cairo_fill) \
    X(cairo_font_face_destroy) \
    X(cairo_font_face_set_user_data) \
    X(cairo_font_face_status) \
    X(cairo_font_options_create) \
    X(cairo_font_options_destroy) \
    X(cairo_font_options_set_antialias) \
    X(cairo_font_options_set_hint_metrics) \
    X(cairo_font_options_set_hint_style) \
    X(cairo_ft_font_face_create_for_ft_face) \
    X(cairo_ft_font_face_set_synthesize) \
    X(cairo_ft_scaled_font_lock_face) \
    X(cairo_ft_scaled_font_unlock_face) \
    X(cairo_get_source) \
    X(cairo_image_surface_create) \
    X(cairo_image_surface_create_for_data) \
    X(cairo_image_surface_get_data) \
    X(cairo_image_surface_get_stride) \
    X(cairo_line_to) \
    X(cairo_matrix_init_identity) \
    X(cairo_matrix_init_scale) \
    X(cairo_move_to) \
    X(cairo_pattern_set_extend) \
    X(cairo_pattern_set_filter) \
    X(cairo_rectangle) \
    X(cairo_restore) \
    X(cairo_save) \
    X(cairo_scale) \
    X(cairo_scaled_font_create) \
    X(cairo_scaled_font_destroy) \
    X(cairo_scaled_font_extents) \
    X(cairo_scaled_font_glyph_extents) \
    X(cairo_scaled_font_status) \
    X(cairo_set_antialias) \
    X(cairo_set_line_cap) \
    X(cairo_set_line_join) \
    X(cairo_set_line_width) \
    X(cairo_set_scaled_font) \
    X(cairo_set_source_rgba) \
    X(cairo_set_source_surface) \
    X(cairo_show_glyphs) \
    X(cairo_stroke) \
    X(cairo_surface_destroy) \
    X(cairo_surface_flush) \
    X(cairo_surface_mark_dirty) \
    X(cairo_surface_status) \
    X(cairo_translate) \

#define PIXMORA_TIFF_FUNCTIONS(X) \
    X(TIFFClientOpenExt) \
    X(TIFFClose) \
    X(TIFFDefaultStripSize) \
    X(TIFFFlush) \
    X(TIFFGetField) \
    X(TIFFGetFieldDefaulted) \
    X(TIFFIsTiled) \
    X(TIFFOpenOptionsAlloc) \
    X(TIFFOpenOptionsFree) \
    X(TIFFOpenOptionsSetErrorHandlerExtR) \
    X(TIFFOpenOptionsSetWarningHandlerExtR) \
    X(TIFFReadRGBAImageOriented) \
    X(TIFFSetField) \
    X(TIFFStripSize64) \
    X(TIFFTileSize64) \
    X(TIFFWriteScanline) \

namespace {

// cairo and pixman set up process-wide tables when they load and keep them
// for good: they stay mapped, whatever becomes of this library.
bool fillCairo();
bool fillTiff();
constexpr auto loadCairo = &ole::lazy::loadOnce<fillCairo>;
constexpr auto loadTiff = &ole::lazy::loadOnce<fillTiff>;

}  // namespace

#define PIXMORA_SLOT(name) PIXMORA_LAZY_SLOT(name, loadCairo)
PIXMORA_CAIRO_FUNCTIONS(PIXMORA_SLOT)
#undef PIXMORA_SLOT
#define PIXMORA_SLOT(name) PIXMORA_LAZY_SLOT(name, loadTiff)
PIXMORA_TIFF_FUNCTIONS(PIXMORA_SLOT)
#undef PIXMORA_SLOT
PIXMORA_CAIRO_FUNCTIONS(PIXMORA_LAZY_ENTRY)
PIXMORA_TIFF_FUNCTIONS(PIXMORA_LAZY_ENTRY)

namespace {

bool fillCairo() {
    return ole::lazy::fill({PIXMORA_CAIRO_LIBRARY}, {PIXMORA_CAIRO_FUNCTIONS(PIXMORA_LAZY_TABLE_ENTRY)});
}

bool fillTiff() {
    return ole::lazy::fill({PIXMORA_TIFF_LIBRARY}, {PIXMORA_TIFF_FUNCTIONS(PIXMORA_LAZY_TABLE_ENTRY)});
}

}  // namespace
