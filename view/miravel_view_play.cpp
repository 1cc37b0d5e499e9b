// CMiravelView's playing of an animated picture: each view has a timer of
// its own, set for the picture's next frame, so that views play on their
// own schedules. The frames are composed into the picture's storage by its
// player, and every view showing the picture repaints when the frame
// changes, drawing it as it draws a still.
#include <algorithm>

#include "app/miravel_app.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "document/picture_player.h"
#include "view/main_frame.h"
#include "view/miravel_view.h"

namespace {

constexpr UINT_PTR kPlayTimer = 2;
// While the view cannot be seen, how often it looks again.
constexpr UINT kHeldPollMilliseconds = 200;

bool PlayingAllowed() {
  const CMiravelApp* app = GetMiravelApp();
  return app && app->m_options.m_bPlayAnimations;
}

}  // namespace

void CMiravelView::OnTimer(UINT_PTR idEvent) {
  if (idEvent == kPlayTimer) {
    OnPlayTimer();
    return;
  }
  CScrollView::OnTimer(idEvent);
}

LoadedImage* CMiravelView::GetShownPicture() const {
  const CMiravelDoc* doc = GetDocument();
  LoadedImage* picture = nullptr;
  if (m_nMode == modeFullScreen) {
    picture = PictureAt(m_posBrowse);
  } else if (!doc->m_bLoading) {
    picture = doc->m_pImage;
  }
  if (!picture || picture->m_nState.load() != kImageLoaded || !picture->m_bHasPixels.load()) return nullptr;
  return picture;
}

void CMiravelView::UpdatePlaying() {
  LoadedImage* picture = PlayingAllowed() ? GetShownPicture() : nullptr;
  if (picture && !picture->m_pPlayer) picture->m_pPlayer = PicturePlayer::Open(picture, GetTickCount());
  if (!picture || !picture->m_pPlayer || picture->m_pPlayer->Ended()) {
    StopPlaying();
    return;
  }
  if (picture != m_pPlaying) m_nFrameDrawn = picture->m_pPlayer->FramesShown();
  m_pPlaying = picture;
  const long due = picture->m_pPlayer->MillisecondsToNext(GetTickCount());
  SetTimer(kPlayTimer, static_cast<UINT>(std::max(1L, due)), nullptr);
}

void CMiravelView::StopPlaying() {
  if (!m_pPlaying) return;
  m_pPlaying = nullptr;
  if (m_hWnd) KillTimer(kPlayTimer);
}

void CMiravelView::OnPlayTimer() {
  LoadedImage* picture = GetShownPicture();
  if (!picture || picture != m_pPlaying || !picture->m_pPlayer || !PlayingAllowed()) {
    if (picture && picture->m_pPlayer) picture->m_pPlayer->Hold(GetTickCount());
    UpdatePlaying();
    return;
  }
  PicturePlayer* player = picture->m_pPlayer.get();
  const DWORD now = GetTickCount();
  if (!CanBeSeen()) {
    player->Hold(now);
    SetTimer(kPlayTimer, kHeldPollMilliseconds, nullptr);
    return;
  }
  player->Advance(now);
  if (player->FramesShown() != m_nFrameDrawn) {
    m_nFrameDrawn = player->FramesShown();
    RepaintFrame(picture);
  }
  if (player->Ended()) {
    if (!player->Warning().empty()) {
      if (CMainFrame* mainFrame = GetMainFrame()) mainFrame->SetMessageText(player->Warning().c_str());
    }
    StopPlaying();
    return;
  }
  SetTimer(kPlayTimer, static_cast<UINT>(std::max(1L, player->MillisecondsToNext(now))), nullptr);
}

void CMiravelView::RepaintFrame(LoadedImage* picture) {
  if (m_nMode == modeFullScreen) {
    DrawFullScreen(picture);
    return;
  }
  // Only the picture's part: the black around it stays.
  Invalidate(FALSE);
  UpdateWindow();
}

bool CMiravelView::CanBeSeen() const {
  if (!m_hWnd || !IsWindowVisible()) return false;
  CMainFrame* mainFrame = GetMainFrame();
  if (!mainFrame || mainFrame->IsIconic() || !mainFrame->IsWindowVisible()) return false;
  if (m_nMode == modeFullScreen) return true;
  const CFrameWnd* frame = GetParentFrame();
  if (!frame || frame->IsIconic()) return false;
  BOOL maximized = FALSE;
  const CMDIChildWnd* active = mainFrame->MDIGetActive(&maximized);
  if (maximized && active != frame) return false;
  for (const CMiravelDoc* doc : GetMiravelApp()->m_documentList) {
    for (const CView* view : doc->GetViews()) {
      const auto* other = dynamic_cast<const CMiravelView*>(view);
      if (other && other != this && other->m_nMode == modeFullScreen) return false;
    }
  }
  return true;
}
