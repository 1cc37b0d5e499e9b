// CMiravelView's colour-adjustment commands: brightness, contrast,
// colourfulness and red/green tint in steps of 10 and their resets, enabled
// only in half-tone rendering (the only mode that applies them), and the
// view's Properties..., which hands a changed rendering mode to its picture.
#include "app/app_options.h"
#include "app/miravel_app.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "res/resource.h"
#include "view/miravel_view.h"

namespace {

constexpr int kColorStep = 10;

}  // namespace

void CMiravelView::BindColorCommands() {
  struct ColorCommand {
    UINT id;
    SHORT CMiravelView::*copy;
    SHORT LoadedImage::*field;
    int change;  // 0: reset to 0
  };
  static constexpr ColorCommand kCommands[] = {
      {ID_OPTIONS_BRIGHTER, &CMiravelView::m_nBrightness, &LoadedImage::m_nBrightness, kColorStep},
      {ID_OPTIONS_DIMMER, &CMiravelView::m_nBrightness, &LoadedImage::m_nBrightness, -kColorStep},
      {ID_OPTIONS_CONTRAST_UP, &CMiravelView::m_nContrast, &LoadedImage::m_nContrast, kColorStep},
      {ID_OPTIONS_CONTRAST_DOWN, &CMiravelView::m_nContrast, &LoadedImage::m_nContrast, -kColorStep},
      {ID_OPTIONS_COLOR_UP, &CMiravelView::m_nColorfulness, &LoadedImage::m_nColorfulness, kColorStep},
      {ID_OPTIONS_COLOR_DOWN, &CMiravelView::m_nColorfulness, &LoadedImage::m_nColorfulness, -kColorStep},
      {ID_OPTIONS_RED, &CMiravelView::m_nRedGreenTint, &LoadedImage::m_nRedGreenTint, kColorStep},
      {ID_OPTIONS_GREEN, &CMiravelView::m_nRedGreenTint, &LoadedImage::m_nRedGreenTint, -kColorStep},
      {ID_OPTIONS_RESET_BRIGHTNESS, &CMiravelView::m_nBrightness, &LoadedImage::m_nBrightness, 0},
      {ID_OPTIONS_RESET_CONTRAST, &CMiravelView::m_nContrast, &LoadedImage::m_nContrast, 0},
      {ID_OPTIONS_RESET_COLOR, &CMiravelView::m_nColorfulness, &LoadedImage::m_nColorfulness, 0},
      {ID_OPTIONS_RESET_TINT, &CMiravelView::m_nRedGreenTint, &LoadedImage::m_nRedGreenTint, 0},
  };
  for (const ColorCommand& c : kCommands) {
    AddCommandHandler(c.id, [this, c] {
      // 16-bit arithmetic and no bounds: the values go where the steps take them.
      const SHORT value = c.change == 0 ? SHORT{0} : static_cast<SHORT>(this->*c.copy + c.change);
      ApplyColorAdjustment(c.copy, c.field, value);
    });
    AddUpdateHandler(c.id, [this, c](CCmdUI* pCmdUI) {
      const bool halfTone = m_nRenderMode == kRenderHalfTone;
      pCmdUI->Enable(c.change != 0 ? halfTone : halfTone && this->*c.copy != 0);
    });
  }
  AddCommandHandler(ID_OPTIONS_PROPERTIES, [this] { OnOptionsProperties(); });
}

void CMiravelView::ApplyColorAdjustment(SHORT CMiravelView::*copy, SHORT LoadedImage::*field, SHORT value) {
  this->*copy = value;
  CMiravelDoc* doc = GetDocument();
  if (doc->m_pImage) {
    doc->m_pImage->*field = value;
  }
  doc->m_bSettingsChanged = TRUE;
  InvalidateRect(nullptr, FALSE);
}

void CMiravelView::OnOptionsProperties() {
  CMiravelApp* app = GetMiravelApp();
  const int before = app->m_options.m_nRenderMode;
  // The sheet runs a loop of its own, in which this window may go (a load
  // failure closes its document); only a window still there takes the mode.
  const HWND self = m_hWnd;
  app->OnOptionsProperties();
  if (CWnd::FromHandle(self) != this) {
    return;
  }
  const int after = app->m_options.m_nRenderMode;
  if (after == before) {
    return;
  }
  m_nRenderMode = after;
  CMiravelDoc* doc = GetDocument();
  if (doc->m_pImage) {
    doc->m_pImage->m_nRenderMode = after;
  }
  doc->m_bSettingsChanged = TRUE;
  InvalidateRect(nullptr, TRUE);
}
