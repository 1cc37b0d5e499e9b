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

// The options; each one's key, default and range are its row of the table
// in app/option_table.h, which a new record takes its values from.
struct AppOptions {
  AppOptions();

  int m_nRenderMode;  // a RenderModeValue
  UINT m_nBrowseSeconds;
  int m_nDropAction;  // a DropActionValue
  BOOL m_bAddToList;
  BOOL m_bUseConfigFiles;
  int m_nOpenAction;  // an OpenActionValue
  int m_nCycleMode;   // a CycleModeValue
  BOOL m_bOneForOne;
  int m_nDctMethod;
  BOOL m_bTwoPassQuantize;
  BOOL m_bDither;
  int m_nUpsampling;
  RECT m_rcWindow;   // right 0 = none stored
  int m_nShowState;  // a ShowStateValue
  BOOL m_bPlayAnimations;
  BOOL m_bAutoOrient;  // pictures shown as the camera held them
};

// The running application's options, or the construction defaults when
// there is none. The load path reads them here, so that it needs no
// application object (the headless decode tool has none).
const AppOptions& CurrentOptions();
// The application object registers its record (null withdraws it).
void SetCurrentOptions(const AppOptions* options);
