// The animation of one loaded picture: the file mapped again, the format's
// frame source, and the picture's own storage as the canvas each frame is
// composed onto (so the views draw every frame as they draw a still, with
// zoom, colour adjustments and rendering modes). The views that show the
// picture drive it on their own timers, on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/kernel/kernel.h"
#include "readers/frame_source.h"

class LoadedImage;

class PicturePlayer {
 public:
  // Null when the picture is not loaded, does not animate, or its storage
  // is of a form frames are not written in (a 16-bit display's).
  static std::unique_ptr<PicturePlayer> Open(LoadedImage* picture, DWORD now);
  ~PicturePlayer();
  PicturePlayer(const PicturePlayer&) = delete;
  PicturePlayer& operator=(const PicturePlayer&) = delete;

  // Shows the next frame once the one shown has had its delay, measured
  // from when it was shown; true when the picture's pixels changed. A
  // player that was held goes on with the time its frame had left.
  bool Advance(DWORD now);
  // Milliseconds until the next frame is due (0: due now); -1 once over.
  long MillisecondsToNext(DWORD now) const;
  // No view shows the picture playing: the frame's time stops.
  void Hold(DWORD now);
  bool Ended() const { return m_bEnded; }
  // Frames composed since the player was made: views compare it with the
  // count they last repainted.
  std::uint64_t FramesShown() const { return m_nFramesShown; }
  // The reader's text for the frame that ended the animation, or empty.
  const std::string& Warning() const { return m_pSource->Warning(); }
  // Bytes of the player's own beside the mapped file and the picture.
  std::int64_t WorkingBytes() const;

 private:
  PicturePlayer() = default;
  bool ShowNextFrame();
  void Resume(DWORD now);

  LoadedImage* m_pPicture = nullptr;  // not owned: the picture owns its player
  MappedFile m_file;
  std::unique_ptr<FrameSource> m_pSource;
  std::unique_ptr<CanvasPixels> m_pPixels;
  DWORD m_dwShownAt = 0;    // tick count when the frame shown was shown
  DWORD m_dwHeldAfter = 0;  // while held: how long the frame had been shown
  bool m_bHeld = false;
  bool m_bEnded = false;
  std::uint64_t m_nFramesShown = 0;
};
