// Document templates: the template string (seven fields separated by
// newlines), the document, child-frame and view classes, and the opening of
// a path into a new document with its frame and view.
#pragma once

#include <list>
#include <string>

#include "platform/ui/document.h"
#include "platform/ui/frame_wnd.h"

class CDocTemplate : public CCmdTarget {
 public:
  // The fields of the template string, in order.
  enum DocStringIndex {
    windowTitle = 0,     // the main frame's title ("" for an MDI program)
    docName = 1,         // root of new documents' names
    fileNewName = 2,     // shown in a File New list
    filterName = 3,      // "Image Files (*.jpg;...)"
    filterExt = 4,       // ".jpg;*.gif;..."
    regFileTypeId = 5,   // the type id registered with the shell
    regFileTypeName = 6  // its readable name
  };

  // idResource names the template string and the child frame's menu.
  CDocTemplate(UINT idResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
  ~CDocTemplate() override;

  // FALSE (and an empty result) for a field the string does not have.
  BOOL GetDocString(std::string& result, DocStringIndex index) const;
  // The template string: set from the string table when the template is
  // added to the application, or by hand (tests).
  void SetDocString(const std::string& text) { m_strDocStrings = text; }
  UINT GetResourceId() const { return m_nIDResource; }

  virtual CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) = 0;
  virtual CDocument* CreateNewDocument();
  virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
  virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL makeVisible = TRUE);
  virtual void AddDocument(CDocument* pDoc);
  virtual void RemoveDocument(CDocument* pDoc);
  virtual POSITION GetFirstDocPosition() const = 0;
  virtual CDocument* GetNextDoc(POSITION& position) const = 0;
  // Called when the template joins the application (reads the string).
  virtual void LoadTemplate();
  // Every document of the template closes (at exit).
  void CloseAllDocuments(BOOL endSession);

 protected:
  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
  std::string m_strDocStrings;
};

// One template, many documents at once (each in its own child frames).
class CMultiDocTemplate : public CDocTemplate {
 public:
  using CDocTemplate::CDocTemplate;
  ~CMultiDocTemplate() override;

  // Creates the document, its child frame and view, then OnOpenDocument;
  // on failure destroys what it made and returns null. Then the initial
  // update of the frame (the view's OnInitialUpdate) and activation.
  CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) override;
  void AddDocument(CDocument* pDoc) override;
  void RemoveDocument(CDocument* pDoc) override;
  POSITION GetFirstDocPosition() const override;
  CDocument* GetNextDoc(POSITION& position) const override;
  const std::list<CDocument*>& GetDocuments() const { return m_docList; }

 private:
  std::list<CDocument*> m_docList;  // not owned: documents delete themselves
  int m_nUntitledCount = 0;
};

// Splits a template string at its newlines (the pure part, for tests).
BOOL GetTemplateField(const std::string& templateString, int index, std::string& result);
