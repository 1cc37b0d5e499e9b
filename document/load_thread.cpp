// LoadThreadProc: one loop per document that decodes the requested picture
// with the reader its path names (the formats list) and posts how it went.
#include "document/load_thread.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <type_traits>

#include "document/load_context.h"
#include "document/load_errors.h"
#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/document.h"
#include "platform/ui/messages.h"
#include "readers/formats.h"

namespace {

// The probe's descriptor and the display DC are freed on every way out of a
// request, an exception that escapes to the thread's loop included.
class ProbeFile {
 public:
  explicit ProbeFile(int fd) : m_fd(fd) {}
  ~ProbeFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  ProbeFile(const ProbeFile&) = delete;
  ProbeFile& operator=(const ProbeFile&) = delete;
  bool IsOpen() const { return m_fd >= 0; }

 private:
  int m_fd;
};

struct DcDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using DisplayDC = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// The reader under the failure guard; TRUE when the picture was decoded.
// No exception leaves the load thread: the user exception carries a
// reader's text, and any other (storage that could not be had) fails the
// load with the picture's storage text.
BOOL RunReader(ReaderChoice choice, LoadContext* context, HDC dc) {
  LoadedImage* image = context->m_pImage;
  try {
    return LoadPicture(choice, image->m_strPath.c_str(), context, dc);
  } catch (const CUserException&) {
  } catch (...) {
    PictureMemoryText(LoadMessageBuffer(), kLoadMessageLength, image->m_nWidth, image->m_nHeight);
  }
  ReleaseStorageWithoutPixels(image);
  return FALSE;
}

// One request: the probe, the display DC, the reader under the failure guard.
void LoadRequestedPicture(LoadContext* context) {
  LoadedImage* image = context->m_pImage;
  image->m_nState.store(kImageLoading, std::memory_order_relaxed);
  // A text left by an earlier picture must not pass for this one's.
  LoadMessageBuffer()[0] = '\0';

  // Opened as the document opens it: a FIFO or folder is refused at once.
  const ProbeFile probe(OpenDocumentForReading(image->m_strPath.c_str()));
  if (!probe.IsOpen()) {
    AfxMessageBox(kFileOpenErrorText, MB_OK);
    PostLoadResult(context, WM_IMAGE_FAILED);
    return;
  }
  // Stands for the main window's client DC: the display's depth, palette
  // capability and compatible bitmaps.
  const DisplayDC dc(CreateDisplayDC());
  const ReaderChoice choice = ChooseReader(image->m_strPath);
  if (choice == ReaderChoice::None) {
    AfxMessageBox(kUnsupportedFileTypeText, MB_OK);
    PostLoadResult(context, WM_IMAGE_FAILED);
  } else if (RunReader(choice, context, dc.get())) {
    context->m_strWarning = LoadMessageBuffer();
    image->m_nState.store(kImageLoaded, std::memory_order_release);
    PostLoadResult(context, WM_IMAGE_LOADED);
  } else {
    context->m_strError = LoadMessageBuffer();
    PostLoadResult(context, WM_IMAGE_FAILED);
  }
}

}  // namespace

UINT LoadThreadProc(LPVOID param) {
  auto* context = static_cast<LoadContext*>(param);
  for (;;) {
    WaitForSingleObject(context->m_hRequestEvent, INFINITE);
    ResetEvent(context->m_hRequestEvent);
    // The zero-time test consumes the auto-reset quit event.
    if (WaitForSingleObject(context->m_hQuitEvent, 0) == WAIT_OBJECT_0) break;
    ResetEvent(context->m_hSizeEvent);
    try {
      LoadRequestedPicture(context);
    } catch (...) {
      // Memory ran out outside the reader (a text or a message to post):
      // the view still learns that the load failed, if that can be had.
      try {
        PostLoadResult(context, WM_IMAGE_FAILED);
      } catch (...) {
      }
    }
    // Also when it failed: a view waiting for the size waits no longer.
    SetEvent(context->m_hSizeEvent);
  }
  // The document frees the context once this is seen: touch it no more.
  SetEvent(context->m_hDoneEvent);
  AfxEndThread(0);
}
