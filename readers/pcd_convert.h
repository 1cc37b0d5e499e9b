// PhotoYCC planes to upright RGB.
#pragma once

struct PhotoCdImage;

// Replaces the image's Y, C1, C2 planes (stored orientation) by RGB
// triplets in display orientation: orientation 0 as stored, 1 turned
// counter-clockwise, 2 clockwise (width and height then swap). False, with
// the planes left in place, when the RGB buffer cannot be allocated.
bool ConvertPhotoCdToRgb(PhotoCdImage& image, int orientation);
