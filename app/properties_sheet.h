// The properties sheet's pages: "General" (rendering, browsing), "JPEG"
// (the decoder's options), "Files" (drops, opening, settings files) and
// "More" (the options the program has added, app/more_options.h). Each holds copies of its four options; the
// application's Properties... command moves them in and, on OK, back.
#pragma once

#include "app/app_options.h"
#include "platform/ui/property_sheet.h"

class CGenProperties : public CPropertyPage {
 public:
  CGenProperties();
  void DoDataExchange(CDataExchange* pDX) override;

  int m_nRenderMode = kRenderBlackOnWhite;
  UINT m_nBrowseSeconds = 0;
  int m_nCycleMode = kCycleOnce;
  BOOL m_bOneForOne = FALSE;
};

class CJPEGProperties : public CPropertyPage {
 public:
  CJPEGProperties();
  void DoDataExchange(CDataExchange* pDX) override;
  // The quantisation options matter only on palette displays of at most
  // 256 colours; elsewhere their controls are disabled (values still kept).
  BOOL OnSetActive() override;

  BOOL m_bTwoPassQuantize = FALSE;
  BOOL m_bDither = FALSE;
  int m_nDctMethod = 0;
  int m_nUpsampling = 0;
};

class CFilesProperties : public CPropertyPage {
 public:
  CFilesProperties();
  void DoDataExchange(CDataExchange* pDX) override;
  // "Add to existing list" only means something for a slide-show drop.
  BOOL OnSetActive() override;

  BOOL m_bAddToList = FALSE;
  int m_nDropAction = kDropWindowPerFile;
  int m_nOpenAction = kOpenNewWindow;
  BOOL m_bUseConfigFiles = FALSE;

 private:
  void OnDropActionClicked();
};

class CMoreProperties : public CPropertyPage {
 public:
  CMoreProperties();
  void DoDataExchange(CDataExchange* pDX) override;

  // Copies of the options; only kMoreOptions' fields are the page's.
  AppOptions m_options;
};
