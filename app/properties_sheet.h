// The properties sheet's pages: "General" (rendering, browsing), "JPEG"
// (the decoder's options), "Files" (drops, opening, settings files) and
// "More" (the options the program has added, app/more_options.h). All edit
// the sheet's one copy of the options; the application's Properties...
// command takes the user options of app/option_table.h back from it on OK.
#pragma once

#include "app/app_options.h"
#include "platform/ui/property_sheet.h"

class CGenProperties : public CPropertyPage {
 public:
  explicit CGenProperties(AppOptions& options);
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  AppOptions& m_options;  // the sheet's copy
};

class CJPEGProperties : public CPropertyPage {
 public:
  explicit CJPEGProperties(AppOptions& options);
  void DoDataExchange(CDataExchange* pDX) override;
  // The quantisation options matter only on palette displays of at most
  // 256 colours; elsewhere their controls are disabled (values still kept).
  BOOL OnSetActive() override;

 private:
  AppOptions& m_options;  // the sheet's copy
};

class CFilesProperties : public CPropertyPage {
 public:
  explicit CFilesProperties(AppOptions& options);
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // "Add to existing list" only means something for a slide-show drop.
  BOOL OnSetActive() override;

 private:
  void OnDropActionClicked();
  AppOptions& m_options;  // the sheet's copy
};

class CMoreProperties : public CPropertyPage {
 public:
  explicit CMoreProperties(AppOptions& options);
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  AppOptions& m_options;  // the sheet's copy; kMoreOptions' fields are the page's
};
