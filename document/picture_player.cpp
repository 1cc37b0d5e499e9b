// PicturePlayer: the canvas is made afresh for each frame from the picture's
// storage (a device bitmap's rows, or the palette display's bottom-up index
// DIB), so that no pixels are kept beside the picture's own.
#include "document/picture_player.h"

#include <vector>

#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "readers/canvas_pixels.h"

namespace {

// The form of the picture's storage, or null when frames cannot be written in it.
std::unique_ptr<CanvasPixels> PixelsFor(const LoadedImage* picture) {
  if (picture->m_hBitmap) {
    DeviceBitmapLayout layout;
    if (!DeviceBitmapBits(picture->m_hBitmap, &layout)) return nullptr;
    if (layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32) return nullptr;
    return std::make_unique<TrueColorPixels>(true, layout.bitsPerPixel / 8);
  }
  const BITMAPINFO* info = picture->m_pBitmapInfo;
  if (!picture->m_pBits || !info || info->bmiHeader.biBitCount != 8) return nullptr;
  const LONG colors = picture->m_nPaletteColors > 0 ? picture->m_nPaletteColors : 256;
  std::vector<NearestPalettePixels::Color> palette;
  for (LONG i = 0; i < colors && i < 256; i++) {
    const RGBQUAD& q = info->bmiColors[i];
    palette.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue});
  }
  return std::make_unique<NearestPalettePixels>(std::move(palette));
}

bool CanvasOf(LoadedImage* picture, FrameCanvas* canvas) {
  const LONG w = picture->m_nWidth;
  const LONG h = picture->m_nHeight;
  canvas->width = static_cast<std::uint32_t>(w);
  canvas->height = static_cast<std::uint32_t>(h);
  if (picture->m_hBitmap) {
    LONG stride = 0;
    DeviceBitmapLayout layout;
    if (!DeviceBitmapBits(picture->m_hBitmap, &layout)) return false;
    canvas->top = DeviceBitmapRows(picture->m_hBitmap, 0, h, &stride);
    canvas->stride = stride;
    canvas->bytesPerPixel = layout.bitsPerPixel / 8;
    return canvas->top != nullptr;
  }
  const std::ptrdiff_t stride = (w + 3) & ~3;
  canvas->top = picture->m_pBits + (h - 1) * stride;
  canvas->stride = -stride;
  canvas->bytesPerPixel = 1;
  return true;
}

}  // namespace

std::unique_ptr<PicturePlayer> PicturePlayer::Open(LoadedImage* picture, DWORD now) {
  if (!picture || picture->m_nState.load() != kImageLoaded || !picture->m_bHasPixels.load()) return nullptr;
  // Frames come as the file stores them: a turned picture keeps its first.
  if (picture->m_nOrientation != 1) return nullptr;
  std::unique_ptr<PicturePlayer> player(new PicturePlayer());
  player->m_pPicture = picture;
  if (player->m_file.Open(picture->m_strPath.c_str()) != MappedFile::Status::kMapped) return nullptr;
  player->m_pSource = OpenFrameSource(PictureBytes(player->m_file.Data(), player->m_file.Size()));
  // A file rewritten since its decode is not played over the picture it gave.
  if (!player->m_pSource || player->m_pSource->Width() != static_cast<std::uint32_t>(picture->m_nWidth.load()) ||
      player->m_pSource->Height() != static_cast<std::uint32_t>(picture->m_nHeight.load())) {
    return nullptr;
  }
  player->m_pPixels = PixelsFor(picture);
  if (!player->m_pPixels) return nullptr;
  player->m_dwShownAt = now;
  return player;
}

PicturePlayer::~PicturePlayer() = default;

bool PicturePlayer::ShowNextFrame() {
  FrameCanvas canvas;
  if (!CanvasOf(m_pPicture, &canvas) || !m_pSource->ShowNext(canvas, *m_pPixels)) {
    m_bEnded = true;
    return false;
  }
  return true;
}

void PicturePlayer::Resume(DWORD now) {
  if (!m_bHeld) return;
  m_bHeld = false;
  m_dwShownAt = now - m_dwHeldAfter;
}

bool PicturePlayer::Advance(DWORD now) {
  if (m_bEnded) return false;
  Resume(now);
  if (MillisecondsToNext(now) != 0) return false;
  if (!ShowNextFrame()) return false;
  m_dwShownAt = now;
  m_nFramesShown++;
  return true;
}

long PicturePlayer::MillisecondsToNext(DWORD now) const {
  if (m_bEnded) return -1;
  const DWORD shown = m_bHeld ? m_dwHeldAfter : now - m_dwShownAt;
  const DWORD delay = static_cast<DWORD>(m_pSource->DelayMilliseconds());
  return shown >= delay ? 0 : static_cast<long>(delay - shown);
}

void PicturePlayer::Hold(DWORD now) {
  if (m_bHeld || m_bEnded) return;
  m_bHeld = true;
  m_dwHeldAfter = now - m_dwShownAt;
}

std::int64_t PicturePlayer::WorkingBytes() const { return m_pSource->WorkingBytes(); }
