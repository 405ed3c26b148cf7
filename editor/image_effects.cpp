// ImageEffects: mosaic cells and drawing on a copy of an image; the box blur
// is in image_effects_blur.cpp.
//
// The mosaic keeps running sums so that its cost does not grow with the block
// size, and it uses SSE2 where the compiler offers it. Every mean is still the
// truncated quotient of the same sum by the same count as the straightforward
// per-cell loops, so the results are identical to them.
#include "editor/image_effects.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "app/owned.h"
#include "editor/image_effects_rows.h"

namespace {

// The shared row and image helpers of the effects.
using namespace image_effects_rows;

// --- mosaic
//
// Per band of cell rows, the column sums of the band are accumulated once;
// each cell's sums then come from its columns, and the band's rows are all
// written from one pattern row.
template <typename Acc>
void mosaic(const Image& image, const Span& span, int block) {
    const int nc = image.channels;
    const int cw = span.x1 - span.x0;
    const size_t len = static_cast<size_t>(cw) * nc;
    std::vector<Acc> acc(len);
    std::vector<guint8> pattern(len, 0);

    for (int64_t top = span.y0; top < span.y1; top += block) {
        const int band = static_cast<int>(std::min<int64_t>(block, span.y1 - top));
        std::fill(acc.begin(), acc.end(), Acc{0});
        for (int r = 0; r < band; ++r) {
            const guint8* src = row_start(image, span, static_cast<int>(top) + r);
            size_t j = 0;
#if VX_HAVE_SSE2
            if constexpr (std::is_same<Acc, uint16_t>::value) {
                const __m128i zero = _mm_setzero_si128();
                for (; j + 16 <= len; j += 16) {
                    __m128i* a = reinterpret_cast<__m128i*>(acc.data() + j);
                    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
                    _mm_storeu_si128(
                        a, _mm_add_epi16(_mm_loadu_si128(a), _mm_unpacklo_epi8(in, zero)));
                    _mm_storeu_si128(
                        a + 1, _mm_add_epi16(_mm_loadu_si128(a + 1), _mm_unpackhi_epi8(in, zero)));
                }
            }
#endif
            for (; j < len; ++j) {
                acc[j] = static_cast<Acc>(acc[j] + src[j]);
            }
        }
        for (int64_t left = 0; left < cw; left += block) {
            const int64_t width = std::min<int64_t>(block, cw - left);
            uint64_t sums[3] = {0, 0, 0};
            for (int64_t i = left; i < left + width; ++i) {
                for (int c = 0; c < 3; ++c) {
                    sums[c] += acc[static_cast<size_t>(i) * nc + c];
                }
            }
            const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(band);
            for (int64_t i = left; i < left + width; ++i) {
                for (int c = 0; c < 3; ++c) {
                    pattern[static_cast<size_t>(i) * nc + c] = static_cast<guint8>(sums[c] / count);
                }
            }
        }
        for (int r = 0; r < band; ++r) {
            guint8* dst = row_start(image, span, static_cast<int>(top) + r);
            if (nc == 3) {
                std::memcpy(dst, pattern.data(), len);
                continue;
            }
            size_t j = 0;
#if VX_HAVE_SSE2
            for (; j + 16 <= len; j += 16) {
                store_colour16(
                    dst + j, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.data() + j)),
                    nc);
            }
#endif
            for (; j < len; ++j) {
                if (!is_alpha(nc, j)) {
                    dst[j] = pattern[j];
                }
            }
        }
    }
}

}  // namespace

void ImageEffects::apply_mosaic(GdkPixbuf* image, int x, int y, int width, int height,
                                int block_size) {
    if (image == nullptr || width < 1 || height < 1 || block_size < 1) {
        return;
    }
    Span span;
    Image img;
    if (!clip_to_image(image, x, y, width, height, &span) || !open_image(image, &img)) {
        return;
    }
    // A band's column sums are at most 255 * rows high.
    const int64_t band = std::min<int64_t>(block_size, span.y1 - span.y0);
    if (band <= 257) {
        mosaic<uint16_t>(img, span, block_size);
    } else {
        mosaic<uint64_t>(img, span, block_size);
    }
}

GObjectPtr<GdkPixbuf> ImageEffects::draw_on_pixbuf(GdkPixbuf* image,
                                                   const std::function<void(cairo_t*)>& draw) {
    if (image == nullptr || !draw) {
        return nullptr;
    }
    const int width = gdk_pixbuf_get_width(image);
    const int height = gdk_pixbuf_get_height(image);
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    {
        CairoPtr cr(cairo_create(surface.get()));
        gdk_cairo_set_source_pixbuf(cr.get(), image, 0, 0);
        cairo_paint(cr.get());
        // Back to a fresh context's source; this also frees the converted copy
        // of the image before the drawing starts.
        cairo_set_source_rgb(cr.get(), 0.0, 0.0, 0.0);
        draw(cr.get());
    }
    cairo_surface_flush(surface.get());
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_get_from_surface(surface.get(), 0, 0, width, height));
}
