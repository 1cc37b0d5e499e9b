// The shell's open request while the program runs: a second `miravel PATH...`
// hands its paths to the running instance of the same user as the text
// [open("PATH")] (one frame a path) over a local socket, hears "ok", then
// once they are opened a line for each that failed and "opened" or "none",
// and ends. Of two starts at once, the
// one that holds the lock beside the socket serves; the other hands over. The socket lives in a
// directory only the user can enter ($XDG_RUNTIME_DIR/miravel, mode 0700);
// the server also checks the peer's user id, so requests from other users
// cannot reach it. A request is only ever parsed for quoted paths
// (backslash escapes \", \\ and \xHH for a control character); nothing in
// it is executed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/wintypes.h"

// "[open(\"" + path with " and \ escaped + "\")]"; a control character
// (a tab in a file name, say) as \xHH.
std::string FormatOpenRequest(const std::string& path);
// FALSE for anything but exactly one well-formed request (no NUL, no
// control characters, at most 4096 bytes of path).
BOOL ParseOpenRequest(const std::string& request, std::string& path);
// Several paths travel as their frames one after another on the one line
// (one path is the request above, so older starts are understood).
std::string FormatOpenRequest(const std::vector<std::string>& paths);
// FALSE unless the request is one or more well-formed frames and nothing else.
BOOL ParseOpenRequest(const std::string& request, std::vector<std::string>& paths);

// The socket's folder (made with mode 0700 if missing; empty when it exists
// but is not ours or not private) and the socket's path in it.
std::string OpenRequestDirectory();
std::string OpenRequestSocketPath();

// The election of the one server: TRUE when this process holds the lock
// beside the socket (taken now or before), FALSE while another holds it.
// Kept until the server that uses it ends, or the process does.
BOOL ClaimOpenRequestServer();
// Raises the soft limit of open files to the hard one, so a flood of
// connections does not starve the program of descriptors.
void RaiseFileLimit();

// What the running instance made of a request: whether it opened any of the
// paths, and a line ("PATH: REASON") for each it could not open.
struct OpenRequestOutcome {
  bool anyOpened = true;
  std::vector<std::string> failures;
};

// Serves requests on the UI thread while it lives.
class OpenRequestServer {
 public:
  using Handler = std::function<void(const std::string& path)>;
  // The paths of one request together, in their order; the outcome goes
  // back to the start that sent them.
  using ManyHandler = std::function<OpenRequestOutcome(const std::vector<std::string>& paths)>;
  OpenRequestServer();
  ~OpenRequestServer();
  OpenRequestServer(const OpenRequestServer&) = delete;
  OpenRequestServer& operator=(const OpenRequestServer&) = delete;
  // FALSE when the socket cannot be served (folder not private, another
  // process elected, in use). Keeps listening when descriptors run short.
  BOOL Start(Handler handler);
  // The same, with each request's paths handed on together.
  BOOL StartMany(ManyHandler handler);
  BOOL IsListening() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Hands the path to a running instance: TRUE when one took it, or has it
// queued but did not answer within timeoutMs (it is busy and opens it next).
BOOL SendOpenRequest(const std::string& path, int timeoutMs = 5000);
// With `outcome`, waits (up to outcomeMs) for what the instance made of the
// paths once it has opened them; an instance that does not tell counts as
// having opened them.
BOOL SendOpenRequest(const std::vector<std::string>& paths, int timeoutMs = 5000, OpenRequestOutcome* outcome = nullptr,
                     int outcomeMs = 30000);
// A start with a path: hands it to the running instance and gives TRUE, or
// gives FALSE once this process is elected to serve (it then starts in
// full). A start that finds another elected but not listening yet keeps
// trying for waitMs, then starts in full.
BOOL HandOverOpenRequest(const std::string& path, int waitMs = 10000);
BOOL HandOverOpenRequest(const std::vector<std::string>& paths, int waitMs = 10000,
                         OpenRequestOutcome* outcome = nullptr);
// The path a second start sends: PathToOpen of the command line, made
// absolute against the current directory.
std::string OpenRequestPathFromCommandLine(const std::string& commandLine);
// The paths a second start sends: each argument one path, as above.
std::vector<std::string> OpenRequestPathsFromArguments(const std::vector<std::string>& arguments);
