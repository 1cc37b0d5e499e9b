// The About box: dialog 100 with the application icon, the version line,
// the description and OK.
#pragma once

#include "platform/ui/dialog.h"

class CAboutDialog : public CDialog {
 public:
  explicit CAboutDialog(CWnd* pParent = nullptr);
};
