// Views: the window that shows a document inside a child frame, and the
// scrolling view whose logical coordinates are its document's (MM_TEXT: one
// unit per device pixel), offset by the scroll position.
#pragma once

#include "platform/ui/window.h"

class CDocument;
struct CCreateContext;

constexpr int MM_TEXT = 1;

class CView : public CWnd {
 public:
  CView();
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  // Base: OnUpdate(nullptr, 0, nullptr).
  virtual void OnInitialUpdate();
  // Base: invalidates the whole view with erase.
  virtual void OnUpdate(CView* pSender, LPARAM hint, CObject* pHint);
  virtual void OnDraw(CDC* pDC) = 0;
  // Called by the frame when this view becomes or stops being active.
  virtual void OnActivateView(BOOL activate, CView* pActivateView, CView* pDeactiveView);
  // Sets up the DC before OnDraw (the scroll view moves the viewport origin).
  virtual void OnPrepareDC(CDC* pDC, void* pInfo = nullptr);

  // The view's commands go to the view, then to its document.
  BOOL OnCmdMsg(UINT id, CCmdUI* pCmdUI) override;

  // Creation by the frame (platform use): makes the widget inside `parent`.
  virtual BOOL CreateInFrame(CFrameWnd* pFrame, CCreateContext* pContext);

  void OnPaint() override;  // erase is separate; this runs OnPrepareDC and OnDraw
  void OnDestroy() override;
  void PostNcDestroy() override;  // views delete themselves

 protected:
  CDocument* m_pDocument = nullptr;
  friend class CDocument;
};

class CScrollView : public CView {
 public:
  CScrollView();
  ~CScrollView() override;

  // The scrollable extent in logical units; page and line sizes default to
  // a tenth and a hundredth of the total.
  void SetScrollSizes(int mapMode, SIZE sizeTotal, const SIZE& sizePage = sizeDefault,
                      const SIZE& sizeLine = sizeDefault);
  CSize GetTotalSize() const { return m_totalLog; }
  CPoint GetScrollPosition() const;        // logical
  CPoint GetDeviceScrollPosition() const;  // device
  void ScrollToPosition(POINT pt);         // logical
  void ScrollToDevicePosition(POINT pt);
  // Resizes the parent frame so that the view's client area equals the
  // scroll size (shrinkOnly: never grows the frame).
  void ResizeParentToFit(BOOL shrinkOnly = TRUE);

  void OnPrepareDC(CDC* pDC, void* pInfo = nullptr) override;
  BOOL CreateInFrame(CFrameWnd* pFrame, CCreateContext* pContext) override;
  void OnSize(UINT type, int cx, int cy) override;

  static const SIZE sizeDefault;

  // Scroll bars moved by the user (platform use).
  void OnScrollBarsMoved();

 protected:
  int m_nMapMode = MM_TEXT;
  CSize m_totalLog{0, 0};
  CSize m_pageDev{0, 0};
  CSize m_lineDev{0, 0};

 private:
  void UpdateBars();
  CPoint m_lastScroll{0, 0};  // device position the backing image shows
};
