// CMiravelView's construction, message map and end of life, and the test
// whether other documents are loading.
#include "view/miravel_view.h"

#include "app/miravel_app.h"
#include "document/load_context.h"
#include "document/miravel_doc.h"
#include "res/resource.h"
#include "view/main_frame.h"

CMiravelView::CMiravelView() {
  if (CMiravelApp* app = GetMiravelApp()) {
    m_nRenderMode = app->m_options.m_nRenderMode;
  }

  AddMessageHandler(WM_REALIZE_IMAGE_PALETTE, [this](WPARAM w, LPARAM l) { return OnRealizeImagePalette(w, l); });
  AddMessageHandler(WM_IMAGE_LOADED, [this](WPARAM w, LPARAM l) { return OnImageLoaded(w, l); });
  AddMessageHandler(WM_IMAGE_FAILED, [this](WPARAM w, LPARAM l) { return OnImageFailed(w, l); });
  AddUpdateHandler(ID_WINDOW_NEW, [this](CCmdUI* ui) { OnUpdateWindowNew(ui); });
  AddZoomCommands();
  BindFullScreenCommands();
  BindColorCommands();
  BindFolderCommands();
  BindTurnCommands();
}

// The band and the history entries are owned through their smart pointers.
CMiravelView::~CMiravelView() = default;

CMiravelDoc* CMiravelView::GetDocument() const { return static_cast<CMiravelDoc*>(m_pDocument); }

CMainFrame* CMiravelView::GetMainFrame() {
  CWinApp* app = AfxGetApp();
  return app ? dynamic_cast<CMainFrame*>(app->GetMainWnd()) : nullptr;
}

void CMiravelView::OnDestroy() {
  // A view that goes in full screen must not leave the main window locked,
  // the mouse captured or the hourglass up.
  if (m_nMode == modeFullScreen) ReleaseFullScreen();
  EndPictureWait();
  // The main frame must never tick a view that is gone (a first load ticks
  // it too).
  if (CMainFrame* frame = GetMainFrame()) frame->RemoveTickingView(this);
  StopPlaying();
  CScrollView::OnDestroy();
}

bool NoDocumentLoading(const CMiravelDoc* except) {
  for (const CMiravelDoc* doc : GetMiravelApp()->m_documentList) {
    if (doc->m_bLoading && doc != except) {
      return false;
    }
  }
  return true;
}
