// The application object in tests on the offscreen platform: run what was
// posted, stop it as the user does, and the documents it has open.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/miravel_app.h"
#include "document/miravel_doc.h"
#include "platform/ui/window.h"

namespace app_testing {

// Runs what was posted (and what that posts) on the UI thread.
inline void Pump(int rounds = 10) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

// The main window's end asks the event loop to quit; with no loop running
// that request stays pending and would end the next modal loop at once.
inline void ClearQuitRequest() {
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

// Closes the main window (as the user does) and runs the exit step.
inline void Stop(std::unique_ptr<CMiravelApp>& app) {
  if (!app) return;
  if (CWnd* frame = app->m_pMainWnd; frame && IsWindow(frame->GetSafeHwnd())) frame->SendMessage(WM_CLOSE);
  Pump();
  app->ExitInstance();
  app.reset();
  ClearQuitRequest();
}

// The path of every open document, in creation order.
inline std::vector<std::string> OpenPaths(const CMiravelApp& app) {
  std::vector<std::string> paths;
  for (CMiravelDoc* doc : app.m_documentList) paths.push_back(doc->GetPathName());
  return paths;
}

}  // namespace app_testing
