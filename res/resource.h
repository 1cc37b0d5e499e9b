// Resource ids of the program: resources, commands, strings and controls.
// The standard ids keep the class library's values, so menus, the string
// table and the platform's own handlers agree on every number.
#pragma once

#include "platform/kernel/wintypes.h"

// ---- Resources ---------------------------------------------------------------
constexpr UINT IDD_ABOUTBOX = 100;     // About dialog
constexpr UINT IDR_MAINFRAME = 128;    // main menu, icon, accelerators, toolbar bitmap, title
constexpr UINT IDR_MIRAVELTYPE = 129;  // document template string, picture menu, document icon
constexpr UINT IDD_FILEOPEN = 1536;    // the classic Open layout (the standard file dialog here)
constexpr UINT IDD_SLIDESHOW = 1537;   // the classic Open layout with the slide list below it

// ---- Standard ids (the class library's values) -----------------------------------
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT AFX_IDS_APP_TITLE = 57344;    // 0xE000
constexpr UINT AFX_IDS_IDLEMESSAGE = 57345;  // 0xE001 "Ready"
constexpr UINT ID_FILE_OPEN = 57601;         // 0xE101
constexpr UINT ID_FILE_CLOSE = 57602;        // 0xE102
constexpr UINT ID_FILE_MRU_FILE1 = 57616;    // 0xE110
constexpr UINT ID_FILE_MRU_FILE2 = 57617;
constexpr UINT ID_FILE_MRU_FILE3 = 57618;
constexpr UINT ID_FILE_MRU_FILE4 = 57619;
constexpr UINT ID_WINDOW_NEW = 57648;       // 0xE130
constexpr UINT ID_WINDOW_ARRANGE = 57649;   // 0xE131
constexpr UINT ID_APP_ABOUT = 57664;        // 0xE140
constexpr UINT ID_APP_EXIT = 57665;         // 0xE141
constexpr UINT ID_VIEW_TOOLBAR = 59392;     // 0xE800
constexpr UINT ID_VIEW_STATUS_BAR = 59393;  // 0xE801
constexpr UINT AFX_IDW_TOOLBAR = 59392;     // the bars' window ids equal their toggles
constexpr UINT AFX_IDW_STATUS_BAR = 59393;
constexpr UINT AFX_IDS_OPENFILE = 61440;   // 0xF000 "Open"
constexpr UINT AFX_IDS_ALLFILTER = 61442;  // 0xF002 "All Files (*.*)"

// ---- Program commands ----------------------------------------------------------
constexpr UINT ID_VIEW_ZOOMOUT = 32774;
constexpr UINT ID_VIEW_ZOOMIN = 32775;
constexpr UINT ID_OPTIONS_BRIGHTER = 32778;
constexpr UINT ID_OPTIONS_DIMMER = 32779;
constexpr UINT ID_OPTIONS_CONTRAST_UP = 32780;
constexpr UINT ID_OPTIONS_CONTRAST_DOWN = 32781;
constexpr UINT ID_OPTIONS_COLOR_UP = 32782;
constexpr UINT ID_OPTIONS_COLOR_DOWN = 32783;
constexpr UINT ID_OPTIONS_RED = 32784;
constexpr UINT ID_OPTIONS_GREEN = 32785;
constexpr UINT ID_OPTIONS_RESET_TINT = 32786;
constexpr UINT ID_OPTIONS_RESET_BRIGHTNESS = 32787;
constexpr UINT ID_OPTIONS_RESET_CONTRAST = 32788;
constexpr UINT ID_OPTIONS_RESET_COLOR = 32789;
constexpr UINT ID_VIEW_RESIZE_TO_FIT = 32791;
constexpr UINT ID_VIEW_FULL_SCREEN = 32793;
constexpr UINT ID_VIEW_AUTO_BROWSE = 32794;
constexpr UINT ID_FILE_SLIDESHOW = 32795;
constexpr UINT ID_OPTIONS_PROPERTIES = 32796;
constexpr UINT ID_VIEW_ONE_FOR_ONE = 32797;
constexpr UINT ID_VIEW_NEXT_PICTURE = 32798;      // the next picture of the folder
constexpr UINT ID_VIEW_PREVIOUS_PICTURE = 32799;  // the previous picture of the folder
constexpr UINT ID_VIEW_ROTATE_LEFT = 32800;   // turn the picture a quarter anticlockwise
constexpr UINT ID_VIEW_ROTATE_RIGHT = 32801;  // a quarter clockwise
constexpr UINT ID_VIEW_FLIP = 32802;          // mirror it left to right

// ---- Controls of the About dialog -------------------------------------------------
constexpr UINT IDC_ABOUT_ICON = 1000;
constexpr UINT IDC_ABOUT_VERSION = 1001;
constexpr UINT IDC_ABOUT_DESCRIPTION = 1002;

// ---- Controls of the slide-show dialog (beside the file dialog's own) ----------------
constexpr UINT IDC_SLIDE_LIST = 1009;
constexpr UINT IDC_SLIDE_ADD = 1010;
constexpr UINT IDC_SLIDE_ADD_ALL = 1011;
constexpr UINT IDC_SLIDE_REMOVE = 1012;
constexpr UINT IDC_SLIDE_REMOVE_ALL = 1013;

// ---- The properties sheet's pages ---------------------------------------------------
constexpr UINT IDD_JPEG_PROPERTIES = 136;   // "JPEG"
constexpr UINT IDD_GEN_PROPERTIES = 137;    // "General"
constexpr UINT IDD_FILES_PROPERTIES = 140;  // "Files"
constexpr UINT IDC_DCT_METHOD = 1014;
constexpr UINT IDC_RENDER_MODE = 1015;
constexpr UINT IDC_BROWSE_SECONDS = 1016;
constexpr UINT IDC_DROP_WINDOWS = 1018;  // first of the drop group
constexpr UINT IDC_DROP_SLIDESHOW = 1019;
constexpr UINT IDC_USE_CONFIG_FILES = 1020;
constexpr UINT IDC_UPSAMPLING = 1021;
constexpr UINT IDC_TWO_PASS_QUANTIZE = 1022;
constexpr UINT IDC_DITHER = 1023;
constexpr UINT IDC_QUANTIZE_GROUP = 1024;
constexpr UINT IDC_ADD_TO_LIST = 1025;
constexpr UINT IDC_OPEN_NEW_WINDOW = 1027;  // first of the open group
constexpr UINT IDC_OPEN_REPLACE = 1028;
constexpr UINT IDC_CYCLE_ONCE = 1029;  // first of the cycle group
constexpr UINT IDC_CYCLE_CONTINUOUSLY = 1030;
constexpr UINT IDC_CYCLE_MANUALLY = 1031;
constexpr UINT IDC_ONE_FOR_ONE = 1032;
// The page of options the program has added: one check box per row of
// kMoreOptions (app/more_options.h).
constexpr UINT IDD_MORE_PROPERTIES = 141;  // "More"
constexpr UINT IDC_PLAY_ANIMATIONS = 1100;
constexpr UINT IDC_AUTO_ORIENT = 1101;
