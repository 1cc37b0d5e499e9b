// CMiravelView and the folder at hand: Next Picture and Previous Picture
// (Space and BackSpace in the window, res/resources.cpp), the arrow, page, Home and End keys
// and the wheel in full screen, the next picture decoded ahead, and a
// picture of the walk that fails to decode passed over.
#include <string>

#include "app/folder_pictures.h"
#include "app/miravel_app.h"
#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "res/resource.h"
#include "view/main_frame.h"
#include "view/miravel_view.h"

namespace {
constexpr UINT kKeyPageUp = 0x21;
constexpr UINT kKeyPageDown = 0x22;
constexpr UINT kKeyEnd = 0x23;
constexpr UINT kKeyHome = 0x24;
constexpr UINT kKeyLeft = 0x25;
constexpr UINT kKeyRight = 0x27;
}  // namespace

void CMiravelView::BindFolderCommands() {
  AddCommandHandler(ID_VIEW_NEXT_PICTURE, [this] { StepInFolder(CMiravelApp::stepNext); });
  AddCommandHandler(ID_VIEW_PREVIOUS_PICTURE, [this] { StepInFolder(CMiravelApp::stepPrevious); });
  // A slide show's pictures are no folder's.
  const auto update = [this](CCmdUI* ui) { ui->Enable(GetDocument()->m_imageList.empty()); };
  AddUpdateHandler(ID_VIEW_NEXT_PICTURE, update);
  AddUpdateHandler(ID_VIEW_PREVIOUS_PICTURE, update);
}

bool CMiravelView::WalksFolderInFullScreen() const {
  return m_nMode == modeFullScreen && m_nBrowseSource == browseOpenDocuments && m_dwNextAdvance == 0;
}

void CMiravelView::StepInFolder(int step) {
  const auto folderStep = static_cast<CMiravelApp::FolderStep>(step);
  CMiravelApp* app = GetMiravelApp();
  if (!WalksFolderInFullScreen()) {
    app->OpenFolderPicture(GetDocument(), folderStep, FALSE, FALSE);
    return;
  }
  // The next picture's window takes full screen over, the screen staying
  // covered meanwhile: this view only lets go of the mouse (its window goes
  // later, and must not end the new one's full screen).
  const BOOL restore = m_bRestoreMainFrame;
  m_nMode = modeNormal;
  ReleaseCapture();
  EndPictureWait();
  CMiravelDoc* opened = app->OpenFolderPicture(GetDocument(), folderStep, TRUE, restore);
  if (!opened) {
    m_nMode = modeFullScreen;
    SetCapture();
    return;
  }
  // A picture open already in a window of its own takes full screen now.
  if (!opened->m_bLoading && !opened->GetViews().empty()) {
    static_cast<CMiravelView*>(opened->GetViews().front())->OnFolderPictureLoaded();
  }
}

void CMiravelView::EndHandedOverFullScreen() {
  CMiravelDoc* doc = GetDocument();
  if (!doc->m_bFolderFullScreen) return;
  doc->m_bFolderFullScreen = FALSE;
  ::LockWindowUpdate(nullptr);
  CMainFrame* mainFrame = GetMainFrame();
  if (!mainFrame) return;
  if (doc->m_bFolderRestoreMainFrame) mainFrame->ShowWindow(SW_SHOWNORMAL);
  mainFrame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void CMiravelView::OnKeyDown(UINT nChar, UINT repeatCount, UINT flags) {
  (void)repeatCount, (void)flags;
  // In the window Space and BackSpace are the main window's keys.
  if (!WalksFolderInFullScreen()) return;
  switch (nChar) {
    case kKeyRight:
    case kKeyPageDown:
      StepInFolder(CMiravelApp::stepNext);
      break;
    case kKeyLeft:
    case kKeyPageUp:
      StepInFolder(CMiravelApp::stepPrevious);
      break;
    case kKeyHome:
      StepInFolder(CMiravelApp::stepFirst);
      break;
    case kKeyEnd:
      StepInFolder(CMiravelApp::stepLast);
      break;
    default:
      break;
  }
}

void CMiravelView::OnFolderPictureLoaded() {
  CMiravelDoc* doc = GetDocument();
  if (doc->m_nFolderDirection == 0 || !doc->m_pImage) return;
  if (doc->m_bFolderFullScreen && m_nMode == modeNormal) {
    doc->m_bFolderFullScreen = FALSE;
    EnterFullScreen(browseOpenDocuments);
    m_dwNextAdvance = 0;
    m_bRestoreMainFrame = doc->m_bFolderRestoreMainFrame;
  }
  DecodeFolderPictureAhead(doc->m_nFolderDirection);
}

void CMiravelView::DecodeFolderPictureAhead(int direction) {
  const CMiravelDoc* doc = GetDocument();
  if (!doc->m_imageList.empty() || !doc->m_pImage) return;
  const std::string ahead = NeighbourPicture(doc->m_pImage->m_strPath, direction);
  if (!ahead.empty() && ahead != doc->m_pImage->m_strPath) CMiravelDoc::StartLoadAhead(ahead);
}

bool CMiravelView::PassOverFailedFolderPicture(const std::string& text) {
  CMiravelDoc* doc = GetDocument();
  if (doc->m_nFolderDirection == 0) return false;
  if (CMainFrame* mainFrame = GetMainFrame()) mainFrame->SetMessageText(text.c_str());
  const auto step = doc->m_nFolderDirection > 0 ? CMiravelApp::stepNext : CMiravelApp::stepPrevious;
  const std::string next = NeighbourPicture(doc->m_pImage ? doc->m_pImage->m_strPath : "", doc->m_nFolderDirection);
  const bool goesOn = !next.empty() && next != doc->m_strFolderWalkStart;
  if (!goesOn ||
      !GetMiravelApp()->OpenFolderPicture(doc, step, doc->m_bFolderFullScreen, doc->m_bFolderRestoreMainFrame)) {
    PostMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
  }
  return true;
}
