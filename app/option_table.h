// The one table of the options the profile store keeps in its "Defaults"
// section: each option's field, key, default and range, and whether the
// properties sheet edits it and the load context copies it. Loading, saving,
// a new record's defaults, the sheet's copy and the context's copy all go
// through it; adding an option is its field in AppOptions and a row here.
#pragma once

#include <climits>

#include "app/app_options.h"
#include "document/load_context.h"

struct OptionRow {
  const char* key;            // in the store's "Defaults" section
  int defaultValue;           // a new record's value, and what a missing key loads
  int low;                    // the values the properties sheet offers or accepts;
  int high;                   //   a stored value is loaded as it is, in range or not
  bool user;                  // edited in the properties sheet
  int LoadContext::*context;  // the load context's copy, or null
};

// Calls visit(row, field...) for each option in the store's order, where
// each `field` is that option's field of one of `records` (AppOptions, const
// or not): one record to read or write it, two to copy between them.
template <typename Visit, typename... Records>
void ForEachOption(Visit visit, Records&... records) {
  constexpr int kAny = INT_MIN, kAll = INT_MAX;
  visit(OptionRow{"SM", kRenderColorOnColor, kRenderBlackOnWhite, kRenderHalfTone, true, nullptr},
        records.m_nRenderMode...);
  visit(OptionRow{"BT", 10, 1, 100000, true, nullptr}, records.m_nBrowseSeconds...);
  visit(OptionRow{"DM", kDropWindowPerFile, kDropWindowPerFile, kDropSlideShow, true, nullptr},
        records.m_nDropAction...);
  visit(OptionRow{"DA", TRUE, FALSE, TRUE, true, nullptr}, records.m_bAddToList...);
  visit(OptionRow{"UC", TRUE, FALSE, TRUE, true, nullptr}, records.m_bUseConfigFiles...);
  visit(OptionRow{"OM", kOpenNewWindow, kOpenNewWindow, kOpenReplaceCurrent, true, nullptr}, records.m_nOpenAction...);
  visit(OptionRow{"CC", kCycleContinuously, kCycleOnce, kCycleManually, true, nullptr}, records.m_nCycleMode...);
  visit(OptionRow{"M1", FALSE, FALSE, TRUE, true, nullptr}, records.m_bOneForOne...);
  visit(OptionRow{"JM", 1, 0, 2, true, &LoadContext::m_nDctMethod}, records.m_nDctMethod...);
  visit(OptionRow{"JQ", TRUE, FALSE, TRUE, true, &LoadContext::m_bTwoPassQuantize}, records.m_bTwoPassQuantize...);
  visit(OptionRow{"JD", FALSE, FALSE, TRUE, true, &LoadContext::m_bDither}, records.m_bDither...);
  visit(OptionRow{"JU", 1, 0, 1, true, &LoadContext::m_nUpsampling}, records.m_nUpsampling...);
  // The main window's show state and place at exit; a right edge of 0 is
  // no place stored.
  visit(OptionRow{"SS", kShowNormal, kShowMinimized, kShowMaximized, false, nullptr}, records.m_nShowState...);
  visit(OptionRow{"PL", 0, kAny, kAll, false, nullptr}, records.m_rcWindow.left...);
  visit(OptionRow{"PR", 0, kAny, kAll, false, nullptr}, records.m_rcWindow.right...);
  visit(OptionRow{"PT", 0, kAny, kAll, false, nullptr}, records.m_rcWindow.top...);
  visit(OptionRow{"PB", 0, kAny, kAll, false, nullptr}, records.m_rcWindow.bottom...);
  // The options of the sheet's page "More" (app/more_options.h).
  visit(OptionRow{"PA", TRUE, FALSE, TRUE, true, nullptr}, records.m_bPlayAnimations...);
  visit(OptionRow{"AO", TRUE, FALSE, TRUE, true, &LoadContext::m_bAutoOrient}, records.m_bAutoOrient...);
}

// The row of `key` (one of the table's keys).
OptionRow FindOption(const char* key);
