// The file side of a document's open, apart from the document classes so
// that a program without windows can open pictures the same way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ui/document.h"

int OpenDocumentForReading(const char* path) {
  // Non-blocking, so that a FIFO named like a picture is refused at once
  // instead of holding the thread until a writer comes.
  const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
