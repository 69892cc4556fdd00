// What the page's script calls in the WebAssembly module.
#ifndef PELCOR_WEB_PAGE_PIXELS_H
#define PELCOR_WEB_PAGE_PIXELS_H

// The pattern for a canvas of width x height device pixels: width x height
// opaque pixels of four bytes (R, G, B, A), rows top first without
// padding, in the module's memory until the next call. Null when the size
// is not a canvas's; the module aborts when the picture does not fit in
// its memory.
extern "C" unsigned char* pelcor_page_pixels(int width, int height);

#endif
