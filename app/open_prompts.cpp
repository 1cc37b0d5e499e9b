// The Open command and the program's two file prompts: its own Open dialog
// with the picture filters of the formats list, and the slide-show dialog that replaces the
// slide list before "A List" opens.
#include <climits>
#include <string>
#include <vector>

#include "app/miravel_app.h"
#include "app/slide_show_dialog.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/resources.h"
#include "readers/formats.h"
#include "res/resource.h"

namespace {

// Room for the longest path the system opens (PATH_MAX counts its NUL), so
// that no path the user reaches is refused for its length.
constexpr size_t kFileNameBufferSize = PATH_MAX + 1;

// Each entry is two NUL-terminated strings, so "GIF" with "*.gif" adds GIF, NUL, *.gif, NUL. The
// list must end in one more NUL, which is the terminator c_str() supplies.
void AppendFilterPair(std::string& filter, const std::string& name, const std::string& patterns) {
  filter += name;
  filter += '\0';
  filter += patterns;
  filter += '\0';
}

}  // namespace

void CMiravelApp::OnFileOpen() {
  // The low byte of GetVersion is the major version; from 4 on the framework's own Open command
  // runs and the prompt below is not used.
  if ((GetVersion() & 0xFF) >= 4) {
    CWinApp::OnFileOpen();
    return;
  }
  std::string fileName;
  if (PromptForOpen(fileName, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr)) {
    OpenDocumentFile(fileName.c_str());
    return;
  }
  // A cancelled dialog leaves the code at 0 and stays silent; only a dialog that failed gives a
  // message.
  const DWORD code = CommDlgExtendedError();
  if (code != 0) AfxMessageBox("Dlg error " + std::to_string(code) + ".", MB_OK);
}

// A template without a filter name or extension adds nothing. A non-null defaultExt also makes
// this template's filter the selected one.
void CMiravelApp::AppendTemplateFilter(std::string& filter, CFileDialog& dialog, CDocTemplate* pTemplate,
                                       std::string* defaultExt) {
  std::string name, extension;
  if (!pTemplate->GetDocString(extension, CDocTemplate::filterExt) || extension.empty() ||
      !pTemplate->GetDocString(name, CDocTemplate::filterName) || name.empty())
    return;
  if (defaultExt) {
    *defaultExt = extension.substr(1);
    // The dialog keeps a pointer into the caller's string, which must outlive DoModal.
    dialog.m_ofn.lpstrDefExt = defaultExt->c_str();
    // nMaxCustFilter serves as the count of pairs appended so far, and filter indexes start at 1:
    // with no pairs yet, this one gets index 1.
    dialog.m_ofn.nFilterIndex = dialog.m_ofn.nMaxCustFilter + 1;
  }
  // The field carries no leading star: ".jpg;*.gif" becomes "*.jpg;*.gif".
  AppendFilterPair(filter, name, "*" + extension);
  ++dialog.m_ofn.nMaxCustFilter;
}

void CMiravelApp::AppendImageFilters(std::string& filter, CFileDialog& dialog) {
  const std::vector<FilterEntry> entries = ImageFilterEntries(LoadStringResource(AFX_IDS_ALLFILTER));
  for (const FilterEntry& entry : entries) AppendFilterPair(filter, entry.name, entry.patterns);
  dialog.m_ofn.nMaxCustFilter += static_cast<DWORD>(entries.size());
}

// What a prompt's dialog points into while it runs.
struct OpenDialogTexts {
  std::string title;
  std::string filter;
  std::string defaultExt;
  char fileName[kFileNameBufferSize] = "";
};

// Shared by both prompts. The dialog is left pointing into texts, so texts must stay alive and
// unmoved until DoModal returns.
void CMiravelApp::PrepareOpenDialog(CFileDialog& dialog, OpenDialogTexts& texts, UINT titleId, DWORD flags,
                                    CDocTemplate* pTemplate) {
  texts.title = LoadStringResource(titleId);
  dialog.m_ofn.lpstrTitle = texts.title.c_str();
  dialog.m_ofn.Flags |= flags;
  // Cleared after the caller's flags are merged, so that none can bring the Explorer style back;
  // the slide-show dialog works on the classic dialog's file list box.
  dialog.m_ofn.Flags &= ~OFN_EXPLORER;

  if (pTemplate) {
    AppendTemplateFilter(texts.filter, dialog, pTemplate, &texts.defaultExt);
  } else {
    POSITION position = GetFirstDocTemplatePosition();
    while (position) AppendTemplateFilter(texts.filter, dialog, GetNextDocTemplate(position), nullptr);
  }
  AppendImageFilters(texts.filter, dialog);
  // Taken only after the last append, since growing the string may move its buffer.
  dialog.m_ofn.lpstrFilter = texts.filter.c_str();

  dialog.m_ofn.lpstrFile = texts.fileName;
  dialog.m_ofn.nMaxFile = kFileNameBufferSize;
}

BOOL CMiravelApp::PromptForOpen(std::string& fileName, UINT titleId, DWORD flags, BOOL openFileDialog,
                                CDocTemplate* pTemplate) {
  CFileDialog dialog(openFileDialog, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, nullptr);
  dialog.m_ofn.Flags |= OFN_ENABLETEMPLATE;
  dialog.m_ofn.lpTemplateName = IDD_FILEOPEN;
  OpenDialogTexts texts;
  PrepareOpenDialog(dialog, texts, titleId, flags, pTemplate);

  const BOOL ok = dialog.DoModal() == IDOK;
  // Copied on Cancel too, so callers may use fileName only when the result is TRUE.
  fileName = texts.fileName;
  return ok;
}

void CMiravelApp::OnFileSlideShow() {
  std::string fileName;
  if (PromptForSlideShow(fileName, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, TRUE, nullptr)) {
    OpenDocumentFile(kSlideShowPath);
  }
}

// Returns TRUE only for OK with at least one slide; otherwise m_slideList stays as it was.
BOOL CMiravelApp::PromptForSlideShow(std::string& fileName, UINT titleId, DWORD flags, BOOL openFileDialog,
                                     CDocTemplate* pTemplate) {
  CSlideShowDialog dialog(openFileDialog, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ENABLETEMPLATE, nullptr, m_pMainWnd);
  dialog.m_ofn.lpTemplateName = IDD_SLIDESHOW;

  OpenDialogTexts texts;
  PrepareOpenDialog(dialog, texts, titleId, flags, pTemplate);
  (void)fileName;  // what the dialog returns is not used

  // Must come before DoModal, whose OnInitDialog moves these paths into the list box.
  dialog.m_slidePaths.assign(m_slideList.begin(), m_slideList.end());

  const BOOL result = dialog.DoModal() == IDOK && !dialog.m_slidePaths.empty();
  if (result) m_slideList.assign(dialog.m_slidePaths.begin(), dialog.m_slidePaths.end());
  return result;
}
