// CMiravelView's turn commands: Rotate Left, Rotate Right and Flip turn the
// stored picture itself, so that zoom, full screen, the colour commands, the
// rendering modes and the palette all see the turned picture. The turn is
// the picture's setting (saved with the others) on top of the camera's.
#include "app/miravel_app.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "document/picture_turn.h"
#include "readers/orientation.h"
#include "res/resource.h"
#include "view/miravel_view.h"
#include "view/miravel_view_geometry.h"

namespace {
constexpr const char kTurnFailedText[] = "Not enough memory to turn the picture";
}  // namespace

void CMiravelView::BindTurnCommands() {
  const struct {
    UINT id;
    int orientation;
  } turns[] = {{ID_VIEW_ROTATE_LEFT, kOrientationTurnLeft},
               {ID_VIEW_ROTATE_RIGHT, kOrientationTurnRight},
               {ID_VIEW_FLIP, kOrientationMirror}};
  for (const auto& turn : turns) {
    const int orientation = turn.orientation;
    AddCommandHandler(turn.id, [this, orientation] { OnTurn(orientation); });
    AddUpdateHandler(turn.id, [this](CCmdUI* ui) { ui->Enable(CanTurn()); });
  }
}

bool CMiravelView::CanTurn() const {
  const CMiravelDoc* doc = GetDocument();
  // A playing animation writes its frames into the picture's storage.
  return m_nMode == modeNormal && !doc->m_bLoading && doc->m_imageList.empty() && doc->m_pImage != nullptr &&
         doc->m_pImage->m_bHasPixels && !doc->m_pImage->m_pPlayer;
}

void CMiravelView::OnTurn(int orientation) {
  if (!CanTurn()) {
    return;
  }
  CMiravelDoc* doc = GetDocument();
  if (!TurnPicture(doc->m_pImage, orientation)) {
    AfxMessageBox(kTurnFailedText, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  doc->m_bSettingsChanged = TRUE;
  // Every window on the picture takes its new shape.
  for (CView* view : doc->GetViews()) {
    if (auto* pictureView = dynamic_cast<CMiravelView*>(view)) {
      pictureView->FollowTurn(orientation);
    }
  }
}

void CMiravelView::FollowTurn(int orientation) {
  if (OrientationSwapsSides(orientation)) {
    // Earlier zooms return to the turned picture's shape.
    for (const std::unique_ptr<ZoomHistoryEntry>& entry : m_zoomHistory) {
      entry->m_sizeScroll = CSize(entry->m_sizeScroll.cy, entry->m_sizeScroll.cx);
      entry->m_ptScroll = CPoint(entry->m_ptScroll.y, entry->m_ptScroll.x);
    }
  }
  const LoadedImage* picture = GetDocument()->m_pImage;
  const SIZE zoomed = view_geometry::ZoomedSize(picture->m_nWidth, picture->m_nHeight, m_nZoom);
  ApplyZoom(zoomed.cx, zoomed.cy, 0, 0);
}
