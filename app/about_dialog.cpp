// The About box (see about_dialog.h); the dialog's template does the rest.
#include "app/about_dialog.h"

#include "res/resource.h"

CAboutDialog::CAboutDialog(CWnd* pParent) : CDialog(IDD_ABOUTBOX, pParent) {}
