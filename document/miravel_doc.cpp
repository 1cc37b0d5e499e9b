// CMiravelDoc: construction with its load thread, opening, the settings file,
// and the orderly end of the thread.
#include "document/miravel_doc.h"

#include <string>
#include <utility>

#include "app/miravel_app.h"
#include "app/open_rules.h"
#include "document/early_load.h"
#include "document/load_context.h"
#include "document/load_thread.h"
#include "document/loaded_image.h"
#include "document/storage_reuse.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/profile_write_batch.h"
#include "platform/ui/window.h"
#include "readers/orientation.h"

namespace {

// Ties a document to the thread that decodes its picture and to a small settings file of
// per-picture adjustments. The constructor takes a load context either from g_loadAhead or from
// StartOwnLoadThread, and OnOpenDocument gives that context its picture unless the load already
// has one. LoadImageSettings then fills the picture from the settings file, and LoadCompleted or
// the destructor ends the thread. Context and image change hands by std::exchange, so one holder
// has them at a time, and a thread is ended before its picture is deleted.
constexpr const char* kSettingsSection = "Settings";

// Adjustments are stored 100 higher than used, which keeps ordinary negative ones unsigned in the
// file. With current -20 the default is 80, so a missing key gives -20 back; a stored 130 gives
// 30.
SHORT ReadAdjustment(const char* key, SHORT current, const std::string& file) {
  const int value = static_cast<int>(GetPrivateProfileIntA(kSettingsSection, key, current + 100, file.c_str()));
  return static_cast<SHORT>(value - 100);
}

// The user's turn of the picture, on top of the camera's (1 to 8 as
// readers/orientation.h counts them); older files have none.
constexpr const char* kTurnKey = "RT";

// Takes the value in its stored form: callers add the 100 that ReadAdjustment takes off.
void WriteValue(const char* key, int value, const std::string& file) {
  const std::string text = std::to_string(value);
  WritePrivateProfileStringA(kSettingsSection, key, text.c_str(), file.c_str());
}

}  // namespace

int CMiravelDoc::ReadTurn(const std::string& file) {
  return ValidOrientation(
      static_cast<int>(GetPrivateProfileIntA(kSettingsSection, kTurnKey, kOrientationAsStored, file.c_str())));
}

CMiravelDoc::CMiravelDoc() {
  m_bLoading = TRUE;
  StartOwnLoadThread();

  m_bSettingsChanged = FALSE;
  if (CMiravelApp* app = GetMiravelApp()) app->m_documentList.push_back(this);
}

void CMiravelDoc::StartOwnLoadThread() {
  // The context is kept even when the thread fails to start, so that StopLoadThread can still
  // release it later.
  m_pContext = CreateLoadContext(CurrentOptions());
  if (!StartLoadThread(m_pContext)) {
    ReportLastError("Thread Creation Error");
    m_bThreadFailed = TRUE;
  } else {
    m_bThreadFailed = FALSE;
  }
}

bool CMiravelDoc::TakeEarlyLoad(const std::string& path) {
  CMiravelApp* app = GetMiravelApp();
  LoadContext* context = nullptr;
  LoadedImage* image = nullptr;
  if (!app || !app->m_earlyLoad.TakeFor(path, context, image)) return false;
  // The document's own thread has been asked for nothing yet.
  StopLoadThread(std::exchange(m_pContext, context));
  m_pImage = image;
  m_bThreadFailed = FALSE;
  m_bLoadedAhead = TRUE;
  return true;
}

CMiravelDoc::~CMiravelDoc() {
  if (m_bLoading) LoadCompleted();
  if (CMiravelApp* app = GetMiravelApp()) app->m_documentList.remove(this);
  ReleasePictures();
}

void CMiravelDoc::ReleasePictures() {
  // The load ends first: no thread writes a picture that goes.
  StopLoadThread(std::exchange(m_pContext, nullptr));
  // A walk's picture that the next one replaced hands its storage on.
  if (m_bHandsStorageOn && m_pImage) ReleaseKeepingStorage(m_pImage);
  // The current picture is one of a slide show's, or the only one.
  for (LoadedImage* image : m_imageList) {
    if (image != m_pImage) delete image;
  }
  m_imageList.clear();
  delete std::exchange(m_pImage, nullptr);
}

void CMiravelDoc::Serialize(CArchive& archive) { (void)archive; }

void CMiravelDoc::DeleteContents() { CDocument::DeleteContents(); }

void CMiravelDoc::ReportLastError(const char* caption) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a new buffer's address in text, hence the cast of a
  // pointer to a pointer. If it fails, text stays null and LocalFree accepts that.
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(),
                 MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<LPSTR>(&text), 0, nullptr);
  MessageBoxA(nullptr, text ? text : "", caption, MB_ICONEXCLAMATION);
  LocalFree(text);
}

// "/pics/a.jpg" gives "/pics/a.mcf", while "/pics/a.mcf" gives itself, the case OnCloseDocument
// tests for.
std::string CMiravelDoc::SettingsPathFor(const std::string& picturePath) {
  const auto dot = picturePath.find_last_of('.');
  return (dot == std::string::npos ? std::string() : picturePath.substr(0, dot + 1)) + "mcf";
}

BOOL CMiravelDoc::OnOpenDocument(const char* path) {
  if (TakeEarlyLoad(path ? path : "")) {
    // The load runs already: the document only takes its name.
    SetPathName(m_pImage->m_strPath, TRUE);
    return CDocument::OnOpenDocument(m_pImage->m_strPath.c_str());
  }
  if (m_bThreadFailed) return FALSE;
  std::string workingPath;
  if (IsSlideShowName(path ? path : "")) {
    const CMiravelApp* app = GetMiravelApp();
    if (!app || app->m_slideList.empty()) {
      AfxMessageBox(kFailedToOpenText, MB_OK | MB_ICONEXCLAMATION);
      return FALSE;
    }
    for (const std::string& slide : app->m_slideList) m_imageList.push_back(new LoadedImage(slide));
    m_pImage = m_imageList.front();
    workingPath = m_pImage->m_strPath;
  } else {
    workingPath = path ? path : "";
    m_pImage = new LoadedImage(workingPath);
  }
  m_pContext->m_pImage = m_pImage;
  // A slide show's first picture is no file the user opened.
  SetPathName(workingPath, m_imageList.empty());
  if (!CDocument::OnOpenDocument(workingPath.c_str())) return FALSE;
  m_pContext->m_pImage->m_strPath = workingPath;
  return TRUE;
}

void CMiravelDoc::LoadImageSettings() {
  LoadedImage* image = m_pContext ? m_pContext->m_pImage : m_pImage;
  if (!image) return;
  SetTitle(image->m_strPath);
  m_strSettingsPath = SettingsPathFor(image->m_strPath);
  const AppOptions& options = CurrentOptions();
  if (!options.m_bUseConfigFiles) return;
  image->m_nBrightness = ReadAdjustment("CS0", image->m_nBrightness, m_strSettingsPath);
  image->m_nContrast = ReadAdjustment("CS1", image->m_nContrast, m_strSettingsPath);
  image->m_nRedGreenTint = ReadAdjustment("CS2", image->m_nRedGreenTint, m_strSettingsPath);
  image->m_nColorfulness = ReadAdjustment("CS3", image->m_nColorfulness, m_strSettingsPath);
  image->m_nRenderMode = static_cast<LONG>(
      GetPrivateProfileIntA(kSettingsSection, "SM", options.m_nRenderMode, m_strSettingsPath.c_str()));
  // A load begun ahead read it already and is decoding with it.
  if (!m_bLoadedAhead) image->m_nTurn = ReadTurn(m_strSettingsPath);
}

void CMiravelDoc::OnCloseDocument() {
  // A picture whose own name ends in ".mcf" would be its settings file:
  // writing there would destroy the picture.
  if (m_bSettingsChanged && CurrentOptions().m_bUseConfigFiles && m_pImage && !m_strSettingsPath.empty() &&
      m_strSettingsPath != m_pImage->m_strPath) {
    const ProfileWriteBatch batch;  // one lock for all the keys
    WriteValue("CS0", m_pImage->m_nBrightness + 100, m_strSettingsPath);
    WriteValue("CS1", m_pImage->m_nContrast + 100, m_strSettingsPath);
    WriteValue("CS2", m_pImage->m_nRedGreenTint + 100, m_strSettingsPath);
    WriteValue("CS3", m_pImage->m_nColorfulness + 100, m_strSettingsPath);
    WriteValue("SM", m_pImage->m_nRenderMode, m_strSettingsPath);
    WriteValue(kTurnKey, m_pImage->m_nTurn, m_strSettingsPath);
  }
  // What a closed picture leaves goes back to the system, unless the next
  // picture of a walk is to take its storage: the spare, and a neighbour
  // decoded ahead for a walk that this close ends.
  const BOOL handsOn = m_bHandsStorageOn;
  CDocument::OnCloseDocument();
  CMiravelApp* app = GetMiravelApp();
  if (!handsOn) {
    DropSpareStorage();
    if (app) app->m_earlyLoad.Discard();
  }
  if (app && app->m_documentList.empty()) ReleaseFullScreenSurface();
  HeapCompact(GetProcessHeap(), 0);
}

void CMiravelDoc::LoadCompleted() {
  m_bLoading = FALSE;
  // A slide show keeps its thread after a picture is loaded; its context is released in the
  // destructor.
  if (m_imageList.empty()) {
    StopLoadThread(m_pContext);
    m_pContext = nullptr;
  }
}

// The flag tells EndLoadContext whether a thread was ever started. The pointer comes by value, so
// callers clear or replace their own copy.
void CMiravelDoc::StopLoadThread(LoadContext* context) { EndLoadContext(context, !m_bThreadFailed); }
