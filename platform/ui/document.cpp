// The document base: path and title, the base open's probe, the base close.
#include "platform/ui/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/kernel/kernel.h"
#include "platform/ui/winapp.h"

namespace {

std::string FullPath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  auto full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

std::string FileTitle(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CDocument::CDocument() {}

CDocument::~CDocument() = default;

void CDocument::SetPathName(const std::string& path, BOOL addToMRU) {
  m_strPathName = FullPath(path);
  SetTitle(FileTitle(m_strPathName));
  if (addToMRU) {
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
  }
}

BOOL CDocument::OnOpenDocument(const char* path) {
  // A read-only open of a regular file; a directory is not a document.
  const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    AfxMessageBox(kFailedToOpenText, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag(FALSE);
  {
    CArchive archive(fd, CArchive::load);
    Serialize(archive);
  }
  ::close(fd);
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  DeleteContents();
  if (m_bAutoDelete) delete this;
}
