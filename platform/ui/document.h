// The class library's document base: path name and title, the recent-file
// hook, the base open (a read-only probe of the file), the modified flag and
// the base close. Views and templates join it with the windows.
#pragma once

#include <string>

#include "platform/kernel/wintypes.h"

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

class CDocument {
 public:
  // The standard message of a base open that cannot read the file.
  static constexpr const char* kFailedToOpenText = "Failed to open document.";

  CDocument() = default;
  virtual ~CDocument() = default;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  // Stores the path (made absolute, letter case kept), makes the file name
  // the title and, when asked, adds the path to the recent-file list.
  virtual void SetPathName(const std::string& path, BOOL addToMRU = TRUE);
  const std::string& GetPathName() const { return m_strPathName; }
  virtual void SetTitle(const std::string& title) { m_strTitle = title; }
  const std::string& GetTitle() const { return m_strTitle; }

  // Opens the file for reading; on failure shows kFailedToOpenText and
  // returns FALSE. Otherwise DeleteContents, Serialize (loading), and the
  // modified flag cleared.
  virtual BOOL OnOpenDocument(const char* path);
  virtual BOOL OnNewDocument();
  // Base: DeleteContents, then destroys the document when m_bAutoDelete.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  virtual void Serialize(CArchive& archive) { (void)archive; }

  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

  BOOL m_bAutoDelete = TRUE;  // the base close deletes the document

 protected:
  std::string m_strPathName;
  std::string m_strTitle;
  BOOL m_bModified = FALSE;
};
