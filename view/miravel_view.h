// CMiravelView: the picture view of one child window. Its state is declared
// here whole; the class is split by concern into miravel_view.cpp (life and
// message map), miravel_view_draw.cpp (drawing and palettes),
// miravel_view_load.cpp (the first load, fitting, progressive display),
// miravel_view_zoom.cpp (zoom commands, history and the rubber band),
// miravel_view_fullscreen.cpp (full screen, timed browsing, slide shows),
// miravel_view_color.cpp (the colour adjustments and Properties...),
// miravel_view_play.cpp (playing an animated picture on the view's timer) and
// miravel_view_turn.cpp (Rotate Left, Rotate Right, Flip).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "app/app_options.h"
#include "platform/ui/rect.h"
#include "platform/ui/view.h"

class CMainFrame;
class CMiravelDoc;
class LoadedImage;

// One saved magnification of the zoom history.
struct ZoomHistoryEntry {
  LONG m_nZoom = 100;  // percent
  CPoint m_ptScroll;   // scroll position, device units
  CSize m_sizeScroll;  // scroll size (the zoomed picture), logical units
};

// The outline shown while the left button is held; always normalized. It is
// drawn inverting (R2_NOT), so drawing it again removes it.
struct RubberBand {
  RubberBand(CDC* pDC, const RECT& rect);  // copies, normalizes, draws
  void Move(CDC* pDC, const RECT& rect);   // removes the old outline, draws the new one
  void Draw(CDC* pDC) const;

  CRect m_rect;  // view client coordinates
};

// A place in the list being browsed full screen: the application's open
// documents or the document's own picture list.
struct BrowsePosition {
  std::list<CMiravelDoc*>::iterator document;
  std::list<LoadedImage*>::iterator picture;
};

class CMiravelView : public CScrollView {
 public:
  enum Mode { modeNormal = 0, modeRubberBand = 1, modeFullScreen = 2 };
  enum BrowseSource { browseOpenDocuments = 0, browsePictureList = 1 };

  static constexpr const char* kWaitingText = "Scanning. Please stand by...";

  CMiravelView();
  ~CMiravelView() override;

  CMiravelDoc* GetDocument() const;

  void OnInitialUpdate() override;
  void OnActivateView(BOOL activate, CView* pActivateView, CView* pDeactiveView) override;
  void OnDraw(CDC* pDC) override;
  // The scroll view's origin, moved to where the picture stands.
  void OnPrepareDC(CDC* pDC, void* pInfo = nullptr) override;

  // Called by the main frame every 200 ms while the view is on its ticking
  // list; `activeView` is the window of the main frame's active view.
  void Tick(HWND activeView);

 protected:
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnDestroy() override;
  void OnPaint() override;  // keeps a band being dragged on top of what repaints
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnChar(UINT nChar, UINT repeatCount, UINT flags) override;
  void OnTimer(UINT_PTR idEvent) override;
  void OnKeyDown(UINT nChar, UINT repeatCount, UINT flags) override;
  void OnMButtonDown(UINT flags, CPoint point) override;
  void OnMButtonUp(UINT flags, CPoint point) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;

 private:
  // ---- Drawing (miravel_view_draw.cpp) ----------------------------------------
  // Whether OnDraw shows the picture (rather than the waiting text).
  bool CanDrawPicture() const;
  // Draws the picture over GetPictureCover(picture, area), or blackens that
  // part where it cannot: the erase before it leaves that part alone.
  void DrawPicture(LoadedImage* picture, CDC* pDC, const RECT& area);
  // These two return false when the transfer did not take place.
  bool DrawDib(LoadedImage* picture, CDC* pDC, const RECT& area);
  bool DrawDeviceBitmap(LoadedImage* picture, CDC* pDC, const RECT& area);
  void SetRenderingMode(LoadedImage* picture, CDC* pDC);
  CPoint GetCenteringOffset(LoadedImage* picture, const RECT& area) const;
  // Where the picture's corner stands in the client area outside full
  // screen: centred along a side where the client area is the longer (a
  // child frame is never smaller than its caption needs), else at the
  // scroll origin.
  CPoint GetPictureOrigin() const;
  // The scroll position as the picture sees it: less that origin.
  CPoint GetPictureScrollPosition() const;
  // The part of `area` that DrawPicture(picture, dc, area) paints.
  CRect GetPictureCover(LoadedImage* picture, const RECT& area) const;
  // Blackens `box` but for `cover`.
  static void EraseAround(CDC* pDC, const RECT& box, const RECT& cover);
  // What the background erase fills for a clip box: one pixel past its
  // right and bottom edges too, as the erase always has.
  static CRect ErasedBox(const RECT& clip);
  // wParam: the window that realises its palette in the foreground.
  LRESULT OnRealizeImagePalette(WPARAM wParam, LPARAM lParam);

  // ---- The load lifecycle (miravel_view_load.cpp) --------------------------------
  void FitWindowToPicture();
  // Invalidates rows that have arrived; the first ones erase the whole
  // client area, which held the waiting text.
  void InvalidateShownRows(const CRect& rows);
  CSize GetAvailableSize();
  LRESULT OnImageLoaded(WPARAM wParam, LPARAM lParam);
  LRESULT OnImageFailed(WPARAM wParam, LPARAM lParam);
  void OnUpdateWindowNew(CCmdUI* pCmdUI);

  // ---- Zoom and the rubber band (miravel_view_zoom.cpp) -----------------------------
  void AddZoomCommands();  // the four commands' message-map entries
  void OnZoomIn();
  void OnZoomOut();
  void OnUpdateZoomOut(CCmdUI* pCmdUI);
  void OnOneForOne();
  void OnResizeToFit();
  // Installs a zoomed picture size and scroll position; the child frame
  // wraps the picture when it fits and is neither minimized nor maximized.
  void ApplyZoom(LONG cx, LONG cy, LONG sx, LONG sy);
  // Changes the zoom, keeping the picture point at the window's centre there.
  void ZoomTo(LONG zoom);
  // Changes the zoom and brings picture point `centre` to the window's centre.
  void ZoomAround(LONG zoom, POINT centre);
  void ZoomToBand(const RECT& band);
  void SaveZoomHistoryEntry();
  // Ctrl+wheel: a Zoom In (or back by as much) step per notch around the
  // client point under the pointer, one history entry per gesture.
  void ZoomByWheel(short delta, CPoint point);
  // The middle button's drag: the picture follows the pointer.
  void DragPicture(CPoint point);
  // ---- Full screen and timed browsing (miravel_view_fullscreen.cpp) ---------------
  void BindFullScreenCommands();
  void OnViewFullScreen();
  void OnViewAutoBrowse();
  void OnUpdateViewFullScreen(CCmdUI* pCmdUI);
  void OnUpdateViewAutoBrowse(CCmdUI* pCmdUI);
  void EnterFullScreen(int source);
  void ShowFullScreen(LoadedImage* picture);
  void EndFullScreen();
  // What full screen holds let go: the main window's lock, the mouse, the
  // hourglass and a timed browse's tick. EndFullScreen then shows the main
  // window again; a view that is going only lets go.
  void ReleaseFullScreen();
  // A key, an activation change or a repaint request ends full screen; a
  // slide show's window closes with it.
  void InterruptFullScreen();
  void ShowNext();
  void ShowPrevious();
  void ShowStep(bool forward);
  void RequestLoad(LoadedImage* picture);
  std::list<CMiravelDoc*>::iterator NextOpenDocument() const;
  std::list<CMiravelDoc*>::iterator PreviousOpenDocument() const;
  std::list<LoadedImage*>::iterator NextPicture() const;
  std::list<LoadedImage*>::iterator PreviousPicture() const;
  bool IsSamePosition(const BrowsePosition& a, const BrowsePosition& b) const;
  LoadedImage* PictureAt(const BrowsePosition& position) const;
  // Both buttons in full screen: `forward` is the right button.
  void OnFullScreenButton(bool forward);
  // The full-screen half of Tick; true when the tick ends there.
  bool TickFullScreen();
  void StartSlideShow();
  void OnFullScreenImageLoaded();
  // The hourglass while the user waits for a picture the view asked for.
  void BeginPictureWait();
  void EndPictureWait();
  // The tick count at which the next timed advance is due.
  static DWORD NextAdvanceTime();
  // ---- The folder at hand (miravel_view_folder.cpp) -----------------------------
  void BindFolderCommands();
  // A CMiravelApp::FolderStep from the picture shown, in this window or,
  // in full screen, walking on there.
  void StepInFolder(int step);
  // Full screen over the open documents without the timer: the folder's keys.
  bool WalksFolderInFullScreen() const;
  // A picture reached by a walk is on screen: full screen again if the walk
  // was there, and the next one of the walk decodes ahead.
  void OnFolderPictureLoaded();
  // The picture a walk in `direction` goes to next decodes while this one
  // is looked at (the next document made takes the load over).
  void DecodeFolderPictureAhead(int direction);
  // A picture of a walk that failed: `text` in the status bar, the walk
  // goes on past it. False for a picture opened otherwise.
  bool PassOverFailedFolderPicture(const std::string& text);
  // A walk handed full screen to this window and ends before it took it:
  // the screen is given back (and the main frame restored as it was).
  void EndHandedOverFullScreen();
  // ---- Colour adjustment and Properties... (miravel_view_color.cpp) -------------
  void BindColorCommands();
  // The working copy and the picture's field take the value; the document
  // is marked changed and the view repainted.
  void ApplyColorAdjustment(SHORT CMiravelView::*copy, SHORT LoadedImage::*field, SHORT value);
  void OnOptionsProperties();
  // ---- Turning the picture (miravel_view_turn.cpp) ------------------------------------
  void BindTurnCommands();
  bool CanTurn() const;
  // `orientation`: the turn's step (readers/orientation.h).
  void OnTurn(int orientation);
  // The picture of this view's document was turned: the scroll sizes and
  // the zoom history take its shape.
  void FollowTurn(int orientation);

  // ---- Playing an animated picture (miravel_view_play.cpp) -----------------------
  // The picture the view shows now: the full-screen one, or its document's
  // once loaded; null while none is whole.
  LoadedImage* GetShownPicture() const;
  // Starts or goes on playing the picture shown, when it animates and the
  // option is on: its player is made once, and the view's timer set for
  // its next frame. Called wherever the picture shown changes.
  void UpdatePlaying();
  // The view's timer: the next frame when it is due, repainted; the frame's
  // time stops while the view cannot be seen.
  void OnPlayTimer();
  // Whether the picture this view shows can be seen at all: a hidden or
  // minimized window, one under a maximized sibling or under another view's
  // full screen, plays nothing.
  bool CanBeSeen() const;
  void StopPlaying();
  void RepaintFrame(LoadedImage* picture);
  // Full screen's drawing of `picture`, without realizing its palette.
  void DrawFullScreen(LoadedImage* picture);

  // The application's main frame, or null while there is none.
  static CMainFrame* GetMainFrame();

  // ---- State ----------------------------------------------------------------------
  LONG m_nZoom = 100;          // percent; bounded by view_geometry::BoundZoom
  LONG m_nRowsShown = 0;       // picture rows already invalidated while loading
  BOOL m_bLayoutDone = FALSE;  // size known and the frame fitted; never cleared
  SHORT m_nBrightness = 0;     // working copies of the picture's adjustments
  SHORT m_nContrast = 0;
  SHORT m_nColorfulness = 0;
  SHORT m_nRedGreenTint = 0;
  CPoint m_ptAnchor;                                           // client point of the left button's press
  std::unique_ptr<RubberBand> m_pRubberBand;                   // the band being dragged, or null
  std::list<std::unique_ptr<ZoomHistoryEntry>> m_zoomHistory;  // a stack: the tail is the latest
  LONG m_nRenderMode = kRenderBlackOnWhite;                    // a RenderModeValue
  BrowsePosition m_posBrowse;
  BrowsePosition m_posBrowseStart;
  BOOL m_bRestoreMainFrame = FALSE;  // full screen maximized the main frame
  DWORD m_dwNextAdvance = 0;         // tick count of the next timed advance; 0 = none
  BOOL m_bLoadRequested = FALSE;     // a request to the load thread is outstanding
  BOOL m_bLoadFailed = FALSE;        // suppresses the waiting text; never cleared
  int m_nMode = modeNormal;
  int m_nBrowseSource = browseOpenDocuments;
  BOOL m_bWaitCursorShown = FALSE;    // this view's hourglass is counted in the wait cursor
  LoadedImage* m_pPlaying = nullptr;  // the picture the timer plays, compared only; null = none
  std::uint64_t m_nFrameDrawn = 0;    // the player's frame count this view has repainted
  DWORD m_dwLastWheelZoom = 0;        // tick count of the last Ctrl+wheel notch; a gesture's notches come closer
  BOOL m_bWheelGesture = FALSE;       // a Ctrl+wheel gesture has saved its history entry
  BOOL m_bDragging = FALSE;           // the middle button drags the picture
  CPoint m_ptDrag;                    // the client point of the drag's last move

  friend struct CMiravelViewTestAccess;
};

// True when every document that is loading is `except` (with none: when no
// open document is loading).
bool NoDocumentLoading(const CMiravelDoc* except);
