// The program: the one application object and the start-up. Each argument
// is a path; the platform hands them to a running instance when there is
// one.
#include "app/miravel_app.h"
#include "res/register_resources.h"

int main(int argc, char** argv) {
  // Made on entry, before the platform runs anything, and after every
  // namespace-scope object of the libraries exists (its constructor uses
  // them).
  static CMiravelApp theApp;
  RegisterResources();
  return AfxWinMain(argc, argv);
}
