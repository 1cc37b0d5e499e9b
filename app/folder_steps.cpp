// Steps through the folder of the picture at hand: the next or previous
// picture (or the first or last) takes the place of the one shown.
#include <string>

#include "app/folder_pictures.h"
#include "app/miravel_app.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "platform/ui/frame_wnd.h"
#include "platform/ui/view.h"
#include "res/resource.h"

namespace {

std::string ShownPath(const CMiravelDoc* doc) { return doc->m_pImage ? doc->m_pImage->m_strPath : doc->GetPathName(); }

void ShowInStatusBar(CWnd* mainWnd, const std::string& text) {
  if (auto* frame = dynamic_cast<CFrameWnd*>(mainWnd)) frame->SetMessageText(text.c_str());
}

}  // namespace

CMiravelDoc* CMiravelApp::OpenFolderPicture(CMiravelDoc* doc, FolderStep step, BOOL fullScreen, BOOL restoreMainFrame) {
  if (!doc || !doc->m_imageList.empty()) return nullptr;
  const std::string current = ShownPath(doc);
  const std::string start = doc->m_strFolderWalkStart.empty() ? current : doc->m_strFolderWalkStart;
  const int direction = (step == stepPrevious || step == stepLast) ? -1 : 1;
  std::string target = step == stepFirst  ? EndPicture(current, false)
                       : step == stepLast ? EndPicture(current, true)
                                          : NeighbourPicture(current, direction);
  // A file that cannot be read is passed over; the walk never comes round
  // past where it began.
  for (size_t tried = 0; !target.empty() && target != current; ++tried) {
    const std::string reason = OpenFailureReason(target);
    if (reason.empty()) break;
    ShowInStatusBar(m_pMainWnd, target + ": " + reason);
    const std::string next = NeighbourPicture(target, direction);
    if (next == start || tried > 100000) return nullptr;
    target = next;
  }
  if (target.empty() || target == current) return nullptr;

  auto* opened = dynamic_cast<CMiravelDoc*>(CWinApp::OpenDocumentFile(target.c_str()));
  if (!opened) return nullptr;
  if (opened != doc) {
    opened->m_nFolderDirection = direction;
    opened->m_strFolderWalkStart = start;
    opened->m_bFolderFullScreen = fullScreen;
    opened->m_bFolderRestoreMainFrame = restoreMainFrame;
    // Posted: the new window exists before the old one goes, its storage
    // left for the picture decoded next.
    doc->m_bHandsStorageOn = TRUE;
    for (CView* view : doc->GetViews()) view->PostMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
  }
  return opened;
}
