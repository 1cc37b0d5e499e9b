// The image document: one picture or a slide show, its load thread and the
// per-picture settings file beside the picture.
#pragma once

#include <list>
#include <string>

#include "platform/ui/document.h"

class LoadedImage;
struct LoadContext;

class CMiravelDoc : public CDocument {
 public:
  CMiravelDoc();
  ~CMiravelDoc() override;

  void Serialize(CArchive& archive) override;
  void DeleteContents() override;
  // One picture, or a slide show of the application's slide list when the
  // path ends in "a list" (any case). FALSE when the thread never started,
  // the slide list is empty or the file cannot be opened.
  BOOL OnOpenDocument(const char* path) override;
  // Writes the settings file when the adjustments changed and "UC" is on.
  void OnCloseDocument() override;

  // Begin-load step (UI thread): title, settings file name and its values.
  void LoadImageSettings();
  // End-load step (UI thread): a one-picture document's thread ends here.
  void LoadCompleted();
  // Aborts a decode, ends the thread, waits for it and frees the context.
  void StopLoadThread(LoadContext* context);
  // The system's text for the calling thread's last error, in a box.
  static void ReportLastError(const char* caption);

  // The settings file of a picture: its path up to and including the last
  // ".", then "mcf".
  static std::string SettingsPathFor(const std::string& picturePath);
  // The user's turn kept in a settings file (1 to 8; 1 where none is kept).
  // The decode applies it, so it is read before the load is asked for.
  static int ReadTurn(const std::string& settingsFile);

  BOOL m_bLoading = TRUE;
  LoadContext* m_pContext = nullptr;    // owned; null once released
  LoadedImage* m_pImage = nullptr;      // the current picture; owned (also in m_imageList for a slide show)
  std::list<LoadedImage*> m_imageList;  // slide-show pictures, owned; empty for one picture
  BOOL m_bSettingsChanged = FALSE;
  BOOL m_bThreadFailed = FALSE;
  // The first picture's load was requested before this document existed
  // (the application's EarlyLoad, taken by the open of its path): m_pImage
  // and the row counter are the load's already.
  BOOL m_bLoadedAhead = FALSE;
  std::string m_strSettingsPath;
  // Named by a start (its command line or a hand-over): a failure to decode
  // also goes to standard error.
  BOOL m_bReportsToStandardError = FALSE;
  // Reached by a step through its folder: the direction of the walk (1 or
  // -1; 0 for a picture opened otherwise), the picture the walk began at
  // (a walk over pictures that all fail ends there), and whether the walk
  // goes on in full screen (and the main frame is restored at its end).
  int m_nFolderDirection = 0;
  std::string m_strFolderWalkStart;
  BOOL m_bFolderFullScreen = FALSE;
  BOOL m_bFolderRestoreMainFrame = FALSE;
  // Closed because the next picture of a walk took its place: the picture's
  // storage is handed on to the picture decoded next (document/storage_reuse.h).
  BOOL m_bHandsStorageOn = FALSE;

 private:
  void StartOwnLoadThread();
  // The one way the document lets its pictures go: its load ended, then
  // every picture it owns deleted (on the UI thread, so their storage goes
  // where no view draws it any more).
  void ReleasePictures();
  // Takes the application's early load when it is for `path`, in place of
  // the document's own idle thread.
  bool TakeEarlyLoad(const std::string& path);
};
