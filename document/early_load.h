// The command line's picture, decoding before the document that shows it
// exists: while the main window is made, or even before Qt has reached the
// window system. The application holds it and hands it to the document that
// opens that very path; one that no document took ends with everything it
// made. UI thread only.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"

struct LoadContext;
class LoadedImage;

class EarlyLoad {
 public:
  EarlyLoad() = default;
  EarlyLoad(const EarlyLoad&) = delete;
  EarlyLoad& operator=(const EarlyLoad&) = delete;
  ~EarlyLoad() { Discard(); }

  // Begins decoding `path` (absolute, as the open will name it) for the
  // display now set, with the current options' decoding methods. Nothing
  // begins for a slide show, a file that cannot be opened or one of no
  // known type, whose boxes belong after the window; nor when a thread
  // cannot be had (the document then reports it as ever). One begun already
  // stands if it is for `path` on a display of the format it decodes for;
  // any other ends and this one begins.
  void Begin(const std::string& path);
  // Whether a load of `path` is held.
  bool IsFor(const std::string& path) const;
  // When the load held is for `path`: its context (thread running, the
  // picture requested) and its picture become the caller's, and true.
  bool TakeFor(const std::string& path, LoadContext*& context, LoadedImage*& image);
  // Ends a load no document took.
  void Discard();

 private:
  LoadContext* m_pContext = nullptr;  // owned until taken
  LoadedImage* m_pImage = nullptr;    // owned until taken
  DisplayModel m_display;             // the one it decodes for
};
