// The class library's document base: path name and title, the recent-file
// hook, the base open (a read-only probe of the file), the modified flag, its
// views and template, the close command and the base close.
#pragma once

#include <list>
#include <string>

#include "platform/kernel/wintypes.h"
#include "platform/ui/cmd_target.h"
#include "platform/ui/position.h"

class CView;
class CDocTemplate;

// What the base open hands Serialize: the opened file, for loading.
class CArchive {
 public:
  enum Mode { store = 0, load = 1 };
  CArchive(int fd, Mode mode) : m_fd(fd), m_nMode(mode) {}
  BOOL IsLoading() const { return m_nMode == load ? TRUE : FALSE; }
  BOOL IsStoring() const { return m_nMode == store ? TRUE : FALSE; }
  int GetFileDescriptor() const { return m_fd; }

 private:
  int m_fd;  // not owned
  Mode m_nMode;
};

// The base open's read-only open of a regular file (a directory is not a
// document): the descriptor, which the caller closes, or -1.
int OpenDocumentForReading(const char* path);

class CDocument : public CCmdTarget {
 public:
  // The standard message of a base open that cannot read the file.
  static constexpr const char* kFailedToOpenText = "Failed to open document.";

  // Binds ID_FILE_CLOSE (57602) to OnFileClose.
  CDocument();
  ~CDocument() override;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  // Stores the path (made absolute, letter case kept), makes the file name
  // the title and, when asked, adds the path to the recent-file list.
  virtual void SetPathName(const std::string& path, BOOL addToMRU = TRUE);
  const std::string& GetPathName() const { return m_strPathName; }
  // Also shows the new title on the document's frames.
  virtual void SetTitle(const std::string& title);
  const std::string& GetTitle() const { return m_strTitle; }

  // Opens the file for reading; on failure shows kFailedToOpenText and
  // returns FALSE. Otherwise DeleteContents, Serialize (loading), and the
  // modified flag cleared.
  virtual BOOL OnOpenDocument(const char* path);
  virtual BOOL OnNewDocument();
  // Base: destroys the frames of every view, then DeleteContents, then
  // destroys the document when m_bAutoDelete.
  virtual void OnCloseDocument();
  // The close command: SaveModified, then OnCloseDocument.
  virtual void OnFileClose();
  // The program saves nothing, so there is nothing to ask: TRUE.
  virtual BOOL SaveModified() { return TRUE; }
  virtual void DeleteContents() {}
  virtual void Serialize(CArchive& archive) { (void)archive; }

  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

  // ---- Views ------------------------------------------------------------------
  void AddView(CView* pView);
  // Removing the last view of an auto-deleting document closes it.
  void RemoveView(CView* pView);
  POSITION GetFirstViewPosition() const;
  CView* GetNextView(POSITION& position) const;
  const std::list<CView*>& GetViews() const { return m_viewList; }
  // Every view but pSender runs OnUpdate(pSender, hint, pHint).
  void UpdateAllViews(CView* pSender, LPARAM hint = 0, CObject* pHint = nullptr);
  // A view was added or removed (base: nothing).
  virtual void OnChangedViewList();

  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  BOOL m_bAutoDelete = TRUE;               // the base close deletes the document
  CDocTemplate* m_pDocTemplate = nullptr;  // set by the template that made it

 protected:
  std::string m_strPathName;
  std::string m_strTitle;
  BOOL m_bModified = FALSE;
  std::list<CView*> m_viewList;  // not owned; the frames own their views
};
