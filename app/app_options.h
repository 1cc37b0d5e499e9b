// The application-wide options record, kept in the profile store's
// "Defaults" section and written once, at exit.
#pragma once

#include "platform/kernel/wintypes.h"

struct AppOptions {
  int m_nRenderMode = 1;          // "SM"
  UINT m_nBrowseSeconds = 10;     // "BT"
  int m_nDropAction = 0;          // "DM"
  BOOL m_bAddToList = TRUE;       // "DA"
  BOOL m_bUseConfigFiles = TRUE;  // "UC"
  int m_nOpenAction = 0;          // "OM"
  int m_nCycleMode = 1;           // "CC"
  BOOL m_bOneForOne = FALSE;      // "M1"
  int m_nDctMethod = 1;           // "JM"
  BOOL m_bTwoPassQuantize = TRUE; // "JQ"
  BOOL m_bDither = FALSE;         // "JD"
  int m_nUpsampling = 1;          // "JU"
  RECT m_rcWindow;                // "PL" "PT" "PR" "PB"; right 0 = none stored
  int m_nShowState = 0;           // "SS"
};

// The running application's options, or the construction defaults when
// there is none. The load path reads them here, so that it needs no
// application object (the headless decode tool has none).
const AppOptions& CurrentOptions();
// The application object registers its record (null withdraws it).
void SetCurrentOptions(const AppOptions* options);
