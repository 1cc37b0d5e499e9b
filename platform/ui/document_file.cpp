// The file side of a document's open, apart from the document classes so
// that a program without windows can open pictures the same way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ui/document.h"

int OpenDocumentForReading(const char* path) {
  const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}
