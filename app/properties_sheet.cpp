// The properties sheet: its three pages and the application's Properties...
// command, which edits a copy of the options and takes the user options
// back only on OK (into memory; the store is written at exit).
#include "app/properties_sheet.h"

#include "app/miravel_app.h"
#include "app/more_options.h"
#include "app/option_table.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/dialog_controls.h"
#include "res/resource.h"

namespace {

constexpr int kMaxPaletteColors = 256;

// True when the window sits on a palette display of at most 256 colours.
bool OnSmallPaletteDisplay(CWnd* window) {
  CClientDC dc(window);
  const int bits = GetDeviceCaps(dc, BITSPIXEL);
  const long long colors = bits >= 0 && bits < 62 ? 1LL << bits : 0;
  return colors <= kMaxPaletteColors && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
}

}  // namespace

// ---- "General" ------------------------------------------------------------------------

CGenProperties::CGenProperties(AppOptions& options) : CPropertyPage(IDD_GEN_PROPERTIES), m_options(options) {}

void CGenProperties::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_RENDER_MODE, m_options.m_nRenderMode);
  DDX_Text(pDX, IDC_BROWSE_SECONDS, m_options.m_nBrowseSeconds);
  const OptionRow seconds = FindOption("BT");
  DDV_MinMaxUInt(pDX, m_options.m_nBrowseSeconds, static_cast<UINT>(seconds.low), static_cast<UINT>(seconds.high));
  DDX_Radio(pDX, IDC_CYCLE_ONCE, m_options.m_nCycleMode);
  DDX_Check(pDX, IDC_ONE_FOR_ONE, m_options.m_bOneForOne);
}

// ---- "JPEG" ---------------------------------------------------------------------------

CJPEGProperties::CJPEGProperties(AppOptions& options) : CPropertyPage(IDD_JPEG_PROPERTIES), m_options(options) {}

void CJPEGProperties::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_TWO_PASS_QUANTIZE, m_options.m_bTwoPassQuantize);
  DDX_Check(pDX, IDC_DITHER, m_options.m_bDither);
  DDX_CBIndex(pDX, IDC_DCT_METHOD, m_options.m_nDctMethod);
  DDX_CBIndex(pDX, IDC_UPSAMPLING, m_options.m_nUpsampling);
}

BOOL CJPEGProperties::OnSetActive() {
  CPropertyPage::OnSetActive();
  if (!OnSmallPaletteDisplay(this)) {
    EnableControl(this, IDC_QUANTIZE_GROUP, FALSE);
    EnableControl(this, IDC_TWO_PASS_QUANTIZE, FALSE);
    EnableControl(this, IDC_DITHER, FALSE);
  }
  return TRUE;
}

// ---- "Files" --------------------------------------------------------------------------

CFilesProperties::CFilesProperties(AppOptions& options) : CPropertyPage(IDD_FILES_PROPERTIES), m_options(options) {}

BOOL CFilesProperties::OnInitDialog() {
  OnControlNotify(this, IDC_DROP_SLIDESHOW, BN_CLICKED, [this] { OnDropActionClicked(); });
  OnControlNotify(this, IDC_DROP_WINDOWS, BN_CLICKED, [this] { OnDropActionClicked(); });
  return CPropertyPage::OnInitDialog();
}

void CFilesProperties::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_ADD_TO_LIST, m_options.m_bAddToList);
  DDX_Radio(pDX, IDC_DROP_WINDOWS, m_options.m_nDropAction);
  DDX_Radio(pDX, IDC_OPEN_NEW_WINDOW, m_options.m_nOpenAction);
  DDX_Check(pDX, IDC_USE_CONFIG_FILES, m_options.m_bUseConfigFiles);
}

BOOL CFilesProperties::OnSetActive() {
  CPropertyPage::OnSetActive();
  EnableControl(this, IDC_ADD_TO_LIST, m_options.m_nDropAction != kDropWindowPerFile);
  return TRUE;
}

void CFilesProperties::OnDropActionClicked() {
  EnableControl(this, IDC_ADD_TO_LIST, IsDlgButtonChecked(IDC_DROP_SLIDESHOW));
}

// ---- "More" ---------------------------------------------------------------------------

CMoreProperties::CMoreProperties(AppOptions& options) : CPropertyPage(IDD_MORE_PROPERTIES), m_options(options) {}

void CMoreProperties::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  for (const MoreOption& option : kMoreOptions) DDX_Check(pDX, static_cast<int>(option.id), m_options.*option.value);
}

// ---- The command ----------------------------------------------------------------------

void CMiravelApp::OnOptionsProperties() {
  AppOptions edited = m_options;
  CFilesProperties files(edited);
  CGenProperties general(edited);
  CJPEGProperties jpeg(edited);
  CMoreProperties more(edited);
  CPropertySheet sheet("Miravel Properties");
  sheet.AddPage(&files);
  sheet.AddPage(&general);
  sheet.AddPage(&jpeg);
  sheet.AddPage(&more);

  if (sheet.DoModal() != IDOK) return;

  // Pages never opened left their options as they were. Only the user
  // options come back: the window may have moved meanwhile.
  ForEachOption(
      [](const OptionRow& row, auto& kept, const auto& changed) {
        if (row.user) kept = changed;
      },
      m_options, edited);
}
