// The application-wide options record, kept in the profile store's
// "Defaults" section and written once, at exit.
#pragma once

#include "platform/kernel/wintypes.h"

// The stored values of the choice options: each is the zero-based position
// of its choice in the properties sheet, and the profile store keeps them as
// these integers.
enum RenderModeValue : int {
  kRenderBlackOnWhite = 0,
  kRenderColorOnColor = 1,
  kRenderWhiteOnBlack = 2,
  kRenderHalfTone = 3,
};
enum DropActionValue : int {
  kDropWindowPerFile = 0,
  kDropSlideShow = 1,
};
enum OpenActionValue : int {
  kOpenNewWindow = 0,
  kOpenReplaceCurrent = 1,
};
enum CycleModeValue : int {
  kCycleOnce = 0,
  kCycleContinuously = 1,
  kCycleManually = 2,
};
enum ShowStateValue : int {
  kShowMinimized = 0,
  kShowNormal = 1,
  kShowMaximized = 2,
};

struct AppOptions {
  int m_nRenderMode = kRenderColorOnColor;  // "SM"
  UINT m_nBrowseSeconds = 10;               // "BT"
  int m_nDropAction = kDropWindowPerFile;   // "DM"
  BOOL m_bAddToList = TRUE;                 // "DA"
  BOOL m_bUseConfigFiles = TRUE;            // "UC"
  int m_nOpenAction = kOpenNewWindow;       // "OM"
  int m_nCycleMode = kCycleContinuously;    // "CC"
  BOOL m_bOneForOne = FALSE;                // "M1"
  int m_nDctMethod = 1;                     // "JM"
  BOOL m_bTwoPassQuantize = TRUE;           // "JQ"
  BOOL m_bDither = FALSE;                   // "JD"
  int m_nUpsampling = 1;                    // "JU"
  RECT m_rcWindow;                          // "PL" "PT" "PR" "PB"; right 0 = none stored
  int m_nShowState = kShowMinimized;        // "SS"
  BOOL m_bPlayAnimations = TRUE;            // "PA"
  BOOL m_bAutoOrient = TRUE;                // "AO": pictures shown as the camera held them
};

// The running application's options, or the construction defaults when
// there is none. The load path reads them here, so that it needs no
// application object (the headless decode tool has none).
const AppOptions& CurrentOptions();
// The application object registers its record (null withdraws it).
void SetCurrentOptions(const AppOptions* options);
