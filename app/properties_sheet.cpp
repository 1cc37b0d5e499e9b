// The properties sheet: its three pages and the application's Properties...
// command, which edits copies of the user options and takes them
// back only on OK (into memory; the store is written at exit).
#include "app/properties_sheet.h"

#include "app/miravel_app.h"
#include "app/more_options.h"
#include "platform/gdi/gdi.h"
#include "res/resource.h"

namespace {

// The same limits stand in the "BT" row of app/option_table.h; change both together.
constexpr UINT kMinBrowseSeconds = 1;
constexpr UINT kMaxBrowseSeconds = 100000;
constexpr int kMaxPaletteColors = 256;

// True when the window sits on a palette display of at most 256 colours.
bool OnSmallPaletteDisplay(CWnd* window) {
  CClientDC dc(window);
  const int bits = GetDeviceCaps(dc, BITSPIXEL);
  // The range test keeps the shift defined: 8 bits give 256 colours, 16 give 65536. A depth
  // outside it counts as 0 colours, which leaves the decision to RC_PALETTE alone.
  const long long colors = bits >= 0 && bits < 62 ? 1LL << bits : 0;
  return colors <= kMaxPaletteColors && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
}

// A control the page does not have is passed over.
void EnableControl(CWnd* page, int id, BOOL enable) {
  if (CWnd* control = page->GetDlgItem(id)) control->EnableWindow(enable);
}

}  // namespace

// ---- "General" ------------------------------------------------------------------------

CGenProperties::CGenProperties() : CPropertyPage(IDD_GEN_PROPERTIES) {}

// Runs in both directions, filling the controls from the members or the members from the controls,
// as pDX says.
void CGenProperties::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  // The option is the selected item's index, so the order of the items in the dialog resource must
  // follow the render mode values.
  DDX_CBIndex(pDX, IDC_RENDER_MODE, m_nRenderMode);
  DDX_Text(pDX, IDC_BROWSE_SECONDS, m_nBrowseSeconds);
  // Follows the exchange of the same field, so that it checks the number just read.
  DDV_MinMaxUInt(pDX, m_nBrowseSeconds, kMinBrowseSeconds, kMaxBrowseSeconds);
  // The id names the first button of the group, and the member is the position of the checked one;
  // reordering the buttons changes what is stored.
  DDX_Radio(pDX, IDC_CYCLE_ONCE, m_nCycleMode);
  DDX_Check(pDX, IDC_ONE_FOR_ONE, m_bOneForOne);
}

// ---- "JPEG" ---------------------------------------------------------------------------

CJPEGProperties::CJPEGProperties() : CPropertyPage(IDD_JPEG_PROPERTIES) {}

void CJPEGProperties::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_TWO_PASS_QUANTIZE, m_bTwoPassQuantize);
  DDX_Check(pDX, IDC_DITHER, m_bDither);
  DDX_CBIndex(pDX, IDC_DCT_METHOD, m_nDctMethod);
  DDX_CBIndex(pDX, IDC_UPSAMPLING, m_nUpsampling);
}

BOOL CJPEGProperties::OnSetActive() {
  CPropertyPage::OnSetActive();
  // Asked here and not in the constructor because the test needs the page's window for its device
  // context.
  if (!OnSmallPaletteDisplay(this)) {
    EnableControl(this, IDC_QUANTIZE_GROUP, FALSE);
    EnableControl(this, IDC_TWO_PASS_QUANTIZE, FALSE);
    EnableControl(this, IDC_DITHER, FALSE);
  }
  return TRUE;
}

// ---- "Files" --------------------------------------------------------------------------

CFilesProperties::CFilesProperties() : CPropertyPage(IDD_FILES_PROPERTIES) {
  // Both buttons share one handler, since a click on either changes whether "Add to existing list"
  // applies.
  AddClickHandler(IDC_DROP_SLIDESHOW, [this] { OnDropActionClicked(); });
  AddClickHandler(IDC_DROP_WINDOWS, [this] { OnDropActionClicked(); });
}

void CFilesProperties::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_ADD_TO_LIST, m_bAddToList);
  DDX_Radio(pDX, IDC_DROP_WINDOWS, m_nDropAction);
  DDX_Radio(pDX, IDC_OPEN_NEW_WINDOW, m_nOpenAction);
  DDX_Check(pDX, IDC_USE_CONFIG_FILES, m_bUseConfigFiles);
}

BOOL CFilesProperties::OnSetActive() {
  CPropertyPage::OnSetActive();
  // Uses the member, which holds the choice as of the last data exchange; clicks made after that
  // are followed by OnDropActionClicked.
  EnableControl(this, IDC_ADD_TO_LIST, m_nDropAction != kDropWindowPerFile);
  return TRUE;
}

void CFilesProperties::OnDropActionClicked() {
  // Asks the button itself, because a click does not change m_nDropAction until the next exchange.
  EnableControl(this, IDC_ADD_TO_LIST, IsDlgButtonChecked(IDC_DROP_SLIDESHOW));
}

// ---- "More" ---------------------------------------------------------------------------

CMoreProperties::CMoreProperties() : CPropertyPage(IDD_MORE_PROPERTIES) {}

void CMoreProperties::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  // A new row in kMoreOptions is exchanged without a change here, but its check box must exist in
  // the page's dialog resource.
  for (const MoreOption& option : kMoreOptions) DDX_Check(pDX, static_cast<int>(option.id), m_options.*option.value);
}

// ---- The command ----------------------------------------------------------------------

void CMiravelApp::OnOptionsProperties() {
  // The pages are declared before the sheet that receives their addresses, so they are destroyed
  // after it.
  CFilesProperties files;
  CGenProperties general;
  CJPEGProperties jpeg;
  CMoreProperties more;
  CPropertySheet sheet("Miravel Properties");
  sheet.AddPage(&files);
  sheet.AddPage(&general);
  sheet.AddPage(&jpeg);
  sheet.AddPage(&more);

  // The pages work on copies, filled before DoModal, so leaving the sheet without OK changes no
  // option.
  general.m_nRenderMode = m_options.m_nRenderMode;
  general.m_nBrowseSeconds = m_options.m_nBrowseSeconds;
  general.m_nCycleMode = m_options.m_nCycleMode;
  general.m_bOneForOne = m_options.m_bOneForOne;
  files.m_nDropAction = m_options.m_nDropAction;
  files.m_bAddToList = m_options.m_bAddToList;
  files.m_bUseConfigFiles = m_options.m_bUseConfigFiles;
  files.m_nOpenAction = m_options.m_nOpenAction;
  jpeg.m_nDctMethod = m_options.m_nDctMethod;
  jpeg.m_bTwoPassQuantize = m_options.m_bTwoPassQuantize;
  jpeg.m_nUpsampling = m_options.m_nUpsampling;
  jpeg.m_bDither = m_options.m_bDither;
  // The whole record is copied for simplicity of access, but only the fields named in kMoreOptions
  // are taken back.
  more.m_options = m_options;

  if (sheet.DoModal() != IDOK) return;

  // Pages never opened still hold the values copied in above.
  m_options.m_nRenderMode = general.m_nRenderMode;
  m_options.m_nBrowseSeconds = general.m_nBrowseSeconds;
  m_options.m_nCycleMode = general.m_nCycleMode;
  m_options.m_bOneForOne = general.m_bOneForOne;
  m_options.m_nDropAction = files.m_nDropAction;
  m_options.m_bAddToList = files.m_bAddToList;
  m_options.m_bUseConfigFiles = files.m_bUseConfigFiles;
  m_options.m_nOpenAction = files.m_nOpenAction;
  m_options.m_nDctMethod = jpeg.m_nDctMethod;
  m_options.m_bTwoPassQuantize = jpeg.m_bTwoPassQuantize;
  m_options.m_nUpsampling = jpeg.m_nUpsampling;
  m_options.m_bDither = jpeg.m_bDither;
  // Copied field by field: assigning the whole record would undo the lines above, for instance
  // putting the old cycle mode back over the one just chosen on "General".
  for (const MoreOption& option : kMoreOptions) m_options.*option.value = more.m_options.*option.value;
}
