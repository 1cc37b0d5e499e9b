// The command line's early load: begun, kept or begun again for the display
// Qt found, taken by the document that opens its path, or ended.
#include "document/early_load.h"

#include <unistd.h>

#include <utility>

#include "app/app_options.h"
#include "app/open_rules.h"
#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "platform/ui/document.h"
#include "readers/formats.h"

void EarlyLoad::Begin(const std::string& path) {
  if (m_pContext) {
    // One begun before the display was known stands if it is for this path
    // on a display of the same format (a Photo CD picture is read at the
    // screen's size too); otherwise it is begun again.
    const DisplayModel now = GetDisplayModel();
    const bool sameSize = now.screenWidth == m_display.screenWidth && now.screenHeight == m_display.screenHeight;
    if (m_pImage->m_strPath == path && now.bitsPerPixel == m_display.bitsPerPixel &&
        now.hasPalette == m_display.hasPalette && (sameSize || ChooseReader(path) != ReaderChoice::Pcd))
      return;
    Discard();
  }
  if (IsSlideShowName(path) || ChooseReader(path) == ReaderChoice::None) return;
  const int fd = OpenDocumentForReading(path.c_str());
  if (fd < 0) return;
  ::close(fd);
  LoadContext* context = CreateLoadContext(CurrentOptions());
  if (!StartLoadThread(context)) {
    EndLoadContext(context, FALSE);
    return;
  }
  m_pContext = context;
  m_pImage = new LoadedImage(path);
  m_display = GetDisplayModel();
  if (CurrentOptions().m_bUseConfigFiles) m_pImage->m_nTurn = CMiravelDoc::ReadTurn(CMiravelDoc::SettingsPathFor(path));
  RequestPicture(m_pContext, m_pImage);
}

bool EarlyLoad::IsFor(const std::string& path) const { return m_pContext && m_pImage->m_strPath == path; }

bool EarlyLoad::TakeFor(const std::string& path, LoadContext*& context, LoadedImage*& image) {
  if (!IsFor(path)) return false;
  context = std::exchange(m_pContext, nullptr);
  image = std::exchange(m_pImage, nullptr);
  return true;
}

void EarlyLoad::Discard() {
  if (!m_pContext) return;
  EndLoadContext(std::exchange(m_pContext, nullptr), TRUE);
  delete std::exchange(m_pImage, nullptr);
}
