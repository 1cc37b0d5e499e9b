// The window layer's side of the GDI: DCs over a window's backing image, the
// presentation of backing images through the system palette, and the signal
// that the system palette changed.
#pragma once

#include <QImage>
#include <QPainter>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"

// A backing image in the display's format (Indexed8 values are system
// palette entries), filled with black. Null for an empty size.
QImage CreateBackingImage(int width, int height);

// A DC that draws into `backing`, which must outlive it (free it with
// DeleteDC). The clip box is in the image's pixels and is intersected with
// the image; the viewport origin starts at (0, 0).
HDC CreateSurfaceDC(QImage* backing);
HDC CreateSurfaceDC(QImage* backing, const RECT& clip);
// Replaces the clip box of a surface or memory DC (device pixels).
void SetDeviceClip(HDC dc, const RECT& clip);

// The backing image as it must be shown: on a palette display a copy whose
// colour table is the current system palette; otherwise the image itself
// (sharing its pixels: drop it once shown, or the next drawing copies them).
QImage PresentableImage(const QImage& backing);
// Draws the `device` pixels of `backing` (a backing image, `ratio` device
// pixels a logical one) at `logical` through `painter`, as they must be
// shown (see PresentableImage).
void DrawBacking(QPainter& painter, const QRectF& logical, const QImage& backing, const QRectF& device, double ratio);
// The current system palette, 256 colours.
std::vector<QRgb> SystemPaletteColorTable();
// Called on the thread that realised, after a RealizePalette changed the
// system palette and outside the GDI's locks (the window layer then has the
// main frame get WM_PALETTECHANGED; post it rather than send it, so that the
// realisation in progress finishes first). An empty function removes it.
void SetSystemPaletteChangeHandler(std::function<void()> handler);

// The primary screen as a display model (true colour, device pixels). UI
// thread only: it asks Qt's GUI application.
DisplayModel DisplayModelFromPrimaryScreen();
// The display model the primary screen will most likely give once Qt has
// reached the window system, told from the environment alone: on an X
// display Qt reaches through xcb, a 24-bit true-colour screen (what X
// desktops run); on a Wayland display, a 32-bit one (the depth Qt gives
// every Wayland screen); with `setting` applied as ApplyDisplaySetting does.
// None when the environment cannot tell, or for a palette display.
std::optional<DisplayModel> ExpectedDisplayModel(std::string_view setting);
// The platform setting that starts the GUI on another display: "8" (an
// emulated palette display), "16", "24" or "32" keep the screen's size and
// change its depth; anything else (or empty) gives `screen` unchanged.
DisplayModel ApplyDisplaySetting(const DisplayModel& screen, std::string_view setting);

// A device bitmap's pixels as an image (null for a null handle), for the
// window layer and tests; it lives as long as the bitmap. It and its copies
// share the bitmap's pixels: keep no copy past the bitmap.
const QImage* DeviceBitmapImage(HBITMAP bitmap);
