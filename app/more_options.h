// The options the program has added to those it always had: each is a check
// box on the properties sheet's page "More". Adding one is a row here, its
// field in AppOptions, its row (key, default) in app/option_table.h and its
// control id in res/resource.h.
#pragma once

#include "app/app_options.h"
#include "res/resource.h"

struct MoreOption {
  UINT id;                  // the check box
  const char* text;         // its label
  BOOL AppOptions::*value;  // the option
};

inline constexpr MoreOption kMoreOptions[] = {
    {IDC_PLAY_ANIMATIONS, "Play animated pictures", &AppOptions::m_bPlayAnimations},
    {IDC_AUTO_ORIENT, "Rotate pictures as the camera held them", &AppOptions::m_bAutoOrient},
};
