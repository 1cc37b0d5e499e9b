// Document templates: the template string and the opening of a path into a
// document with its child frame and view.
#include "platform/ui/doc_template.h"

#include <algorithm>

#include "platform/ui/resources.h"
#include "platform/ui/view.h"
#include "platform/ui/winapp.h"

// Builds documents from run-time classes and links each to its template, its child frame and its
// view. Opening a path runs in a fixed order: create the document, create the frame, load or start
// the contents, then run the initial update, and a failure on the way undoes the earlier steps.
// Template and document point at each other, so both destructors cut the link. The template string
// is split on demand: field 1 of "a\nb" is "b", while field 2 fails.
BOOL GetTemplateField(const std::string& templateString, int index, std::string& result) {
  result.clear();
  if (index < 0) return FALSE;
  size_t start = 0;
  for (int field = 0; field < index; ++field) {
    const size_t newline = templateString.find('\n', start);
    if (newline == std::string::npos) return FALSE;
    start = newline + 1;
  }
  const size_t end = templateString.find('\n', start);
  result = templateString.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return TRUE;
}

CDocTemplate::CDocTemplate(UINT idResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(idResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::LoadTemplate() {
  // A string already set through SetDocString is kept; the string table is read only while it is
  // empty.
  if (m_strDocStrings.empty()) LoadString(m_nIDResource, m_strDocStrings);
}

BOOL CDocTemplate::GetDocString(std::string& result, DocStringIndex index) const {
  if (!GetTemplateField(m_strDocStrings, index, result)) return FALSE;
  // A field that is present but empty is reported as FALSE too, so callers can't tell it from a
  // missing one.
  return result.empty() ? FALSE : TRUE;
}

CDocument* CDocTemplate::CreateNewDocument() {
  CObject* object = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  auto* doc = dynamic_cast<CDocument*>(object);
  if (!doc) {
    // An object of the wrong class is discarded here; deleting null is harmless when nothing was
    // created.
    delete object;
    return nullptr;
  }
  // The call is virtual, so a multi-document template also puts the document on its list.
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
  (void)pOther;
  CObject* object = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  auto* frame = dynamic_cast<CFrameWnd*>(object);
  if (!frame) {
    delete object;
    return nullptr;
  }
  // The context carries the document and view class to LoadFrame, along with this template and
  // pOther.
  CCreateContext context;
  context.m_pCurrentDoc = pDoc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  context.m_pCurrentFrame = pOther;
  CWinApp* app = AfxGetApp();
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, app ? app->GetMainWnd() : nullptr,
                        &context)) {
    // A child frame whose window could not be made has gone with it.
    return nullptr;
  }
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL makeVisible) {
  if (pFrame) pFrame->InitialUpdateFrame(pDoc, makeVisible);
}

void CDocTemplate::AddDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = nullptr; }

void CDocTemplate::CloseAllDocuments(BOOL endSession) {
  (void)endSession;
  POSITION position = GetFirstDocPosition();
  while (position) {
    CDocument* doc = GetNextDoc(position);
    doc->OnCloseDocument();
    // The close normally deletes the document, whose destructor takes it off the list and so
    // invalidates the old position. The walk therefore restarts at the front, and it ends only
    // because each close removes its document.
    position = GetFirstDocPosition();  // the list changed
  }
}

CMultiDocTemplate::~CMultiDocTemplate() {
  // Documents may outlive the template; with the pointer cleared, their destructors don't call
  // RemoveDocument on a dead object.
  for (CDocument* doc : m_docList) doc->m_pDocTemplate = nullptr;
}

void CMultiDocTemplate::AddDocument(CDocument* pDoc) {
  CDocTemplate::AddDocument(pDoc);
  m_docList.push_back(pDoc);
}

// Reached from the document's destructor, so it may touch only base members and the pointer value.
void CMultiDocTemplate::RemoveDocument(CDocument* pDoc) {
  CDocTemplate::RemoveDocument(pDoc);
  m_docList.remove(pDoc);
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const { return FirstPosition(m_docList); }

CDocument* CMultiDocTemplate::GetNextDoc(POSITION& position) const {
  CDocument* const* doc = NextAtPosition(m_docList, position);
  return doc ? *doc : nullptr;
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR path, BOOL makeVisible) {
  CDocument* doc = CreateNewDocument();
  if (!doc) return nullptr;
  // The document must not go with a view that fails on the way.
  const BOOL autoDelete = doc->m_bAutoDelete;
  // While the flag is off, losing the last view can't make the document close and delete itself,
  // which would leave doc dangling for the lines below.
  doc->m_bAutoDelete = FALSE;
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  if (!frame) {
    delete doc;
    return nullptr;
  }
  if (path) {
    if (!doc->OnOpenDocument(path)) {
      // The frame (and view) go; the document is discarded with them.
      doc->m_bAutoDelete = FALSE;
      frame->DestroyWindow();
      delete doc;
      return nullptr;
    }
  } else {
    // The number goes up before use, so the first title is "Untitled1"; a failed OnNewDocument
    // still uses up its number.
    doc->SetTitle("Untitled" + std::to_string(++m_nUntitledCount));
    if (!doc->OnNewDocument()) {
      // As above, the flag goes off first so that destroying the frame leaves exactly one delete.
      doc->m_bAutoDelete = FALSE;
      frame->DestroyWindow();
      delete doc;
      return nullptr;
    }
  }
  // Runs after loading, so the first update of the views finds the contents in place.
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}
