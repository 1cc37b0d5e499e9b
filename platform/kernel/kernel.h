// The kernel services the program calls, Win32-shaped: events, critical
// sections, threads, file mapping, the heap, profile files, time, error texts,
// the current directory and the message box entry point. Implemented on POSIX.
#pragma once

#include <functional>
#include <string>

#include "platform/kernel/wintypes.h"

// ---- Waiting -----------------------------------------------------------
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Events: manual-reset events stay signalled until reset; auto-reset events
// are cleared by the wait (or zero-time test) that sees them signalled.
HANDLE CreateEventA(LPVOID securityAttributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

// ---- Critical sections (recursive, as on the reference platform) --------
struct CriticalSectionImpl;
struct CRITICAL_SECTION {
  CriticalSectionImpl* impl = nullptr;  // made by Initialize, freed by Delete
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);

// ---- Threads -------------------------------------------------------------
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr DWORD CREATE_SUSPENDED = 0x4;

using AFX_THREADPROC = UINT (*)(LPVOID);

// A started worker thread. Detached: it deletes itself when its function
// returns (or calls AfxEndThread); callers learn of its end through events.
class CWinThread {
 public:
  virtual ~CWinThread() = default;
  DWORD m_nThreadID = 0;
};

// Starts `proc(param)` on a new thread at once (createFlags are ignored).
// "Below normal" is a nice value one step above the process's. Returns null
// when the thread cannot be started (GetLastError then tells why); otherwise
// the result may only be tested against null, as the thread may already be
// gone.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, LPVOID securityAttributes = nullptr);
// Ends the calling worker thread with an exit code: unwinds its stack to the
// thread's start (catch (...) blocks on the way must rethrow). Only for
// threads started by AfxBeginThread.
[[noreturn]] void AfxEndThread(UINT exitCode);

void Sleep(DWORD milliseconds);

// Milliseconds since the program started, in 32 bits (wraps after 49 days).
DWORD GetTickCount();
// Tests replace the clock; an empty function restores the real one.
void SetTickCountSource(std::function<DWORD()> source);

// ---- Errors -------------------------------------------------------------
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_FILE_INVALID = 1006;

// The calling thread's last error, as an errno value mapped to the codes above
// where one exists (the raw errno + 0x20000000 otherwise).
DWORD GetLastError();
void SetLastError(DWORD code);
// Sets the last error from the current errno.
void SetLastErrorFromErrno();

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD MAKELANGID(WORD primary, WORD sub) { return static_cast<DWORD>((sub << 10) | primary); }
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD SUBLANG_ENGLISH_US = 0x01;

// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really a char** that
// receives a text to be freed with LocalFree. Returns the text's length.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     void* arguments);
LPVOID LocalFree(LPVOID memory);

// ---- Heap ----------------------------------------------------------------
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
HANDLE GetProcessHeap();
// Null when the block cannot be had (sizes are 64-bit, never truncated).
LPVOID HeapAlloc(HANDLE heap, DWORD flags, std::size_t bytes);
// Null when the block cannot grow; the old block is then untouched. With
// HEAP_ZERO_MEMORY the added bytes are zero.
LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, std::size_t bytes);
// The size a block was allocated with.
std::size_t HeapSize(HANDLE heap, DWORD flags, LPCVOID memory);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
// Gives the heap's free pages back to the system (the heap keeps what it
// freed otherwise, however large). Returns 0: no block size is reported.
std::size_t HeapCompact(HANDLE heap, DWORD flags);

// ---- Files and mappings ----------------------------------------------------
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// Opens an existing regular file (only OPEN_EXISTING); INVALID_HANDLE_VALUE
// on failure. Folders, devices and pipes are refused (ERROR_ACCESS_DENIED).
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPVOID securityAttributes, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// Null on failure; an empty file cannot be mapped (ERROR_FILE_INVALID).
HANDLE CreateFileMappingA(HANDLE file, LPVOID securityAttributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name);
// The view stays valid after the mapping and file handles are closed. Offsets
// are multiples of the page size; 0 bytes maps to the mapping's end.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes);
BOOL UnmapViewOfFile(LPCVOID base);
DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh);

// A whole file mapped read-only for a decoder. Only a regular file is
// opened (a FIFO or device is refused at once, without blocking); its size
// is taken once, and the mapping's length is the only bound a reader may use,
// whatever the file does meanwhile (pages another program cuts off read as
// zeros). Files of 4 GiB or more are refused: readers count in 32 bits.
class MappedFile {
 public:
  enum class Status {
    kMapped,      // Data() holds Size() bytes
    kEmpty,       // a regular file of no bytes: nothing mapped
    kCannotOpen,  // missing, unreadable, or not a regular file
    kTooLarge,    // 4 GiB or more
    kCannotMap,
  };

  MappedFile() = default;
  explicit MappedFile(const char* path) { Open(path); }
  ~MappedFile() { Close(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Closes what was mapped, then maps `path`; the status says how it went.
  Status Open(const char* path);
  // Unmaps; a second call does nothing.
  void Close();

  Status GetStatus() const { return m_status; }
  const BYTE* Data() const { return m_pData; }  // null unless mapped
  ULONG Size() const { return m_nSize; }        // bytes mapped; 0 unless mapped
  // Takes the pages of the first `bytes` (whole pages only) out of the
  // process's memory, for a reader that has moved past them: they stay
  // readable, and come back from the file if read again.
  void ReleasePages(ULONG bytes) const;

 private:
  const BYTE* m_pData = nullptr;
  ULONG m_nSize = 0;
  Status m_status = Status::kCannotOpen;
};

// ---- Profile files -------------------------------------------------------
// INI files with the reference platform's semantics: section and key names
// match without regard to case, other lines are kept, CRLF files read
// correctly, a missing file or key gives the default. Writes are atomic and
// take a lock beside the file, so concurrent writers lose no update.
// These calls serve the settings files beside pictures: only a regular file
// at the name counts (a link, folder, pipe or device there reads as absent
// and is never written). A file over 1 MiB reads as absent and is never
// rewritten.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
// A null value deletes the key; a null key deletes the section.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// The per-user profile store: one INI file,
// $XDG_CONFIG_HOME/<registry key>/<profile name>.ini (XDG_CONFIG_HOME
// defaults to ~/.config). Every read and write goes to the file; the folder
// is made by the first write. Nothing is written unless asked. A link at
// the file's name is written through (its target is replaced); otherwise
// the rules of the profile-file calls hold.
class ProfileStore {
 public:
  ProfileStore() = default;
  // Names the store's file from the registry key and profile name.
  void Open(const std::string& registryKey, const std::string& profileName);
  const std::string& FileName() const { return m_fileName; }
  bool IsOpen() const { return !m_fileName.empty(); }

  int GetInt(const std::string& section, const std::string& key, int defaultValue) const;
  std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  bool WriteInt(const std::string& section, const std::string& key, int value);
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Removes the value; true when it is not there (any more).
  bool DeleteValue(const std::string& section, const std::string& key);

 private:
  std::string m_fileName;
};

// ---- Strings, time, directories, version ------------------------------------
// Lower-cases an ASCII string in place; returns it.
LPSTR CharLowerA(LPSTR text);
void CharLower(std::string& text);

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);

// The path made absolute against the current directory and normalised by
// its text ("a/./b/../c" becomes "<current>/a/c"), in its own letter case;
// links are not resolved. An empty path, or one that cannot be made
// absolute, comes back as it is. Every path the program compares or keeps
// is made absolute by this one rule.
std::string AbsolutePath(const std::string& path);
// Every double quote becomes a space, then leading and trailing white space
// goes: how a received path is cleaned, by the program's opens and by a
// second start's hand-over alike.
std::string CleanOpenPath(const std::string& path);
// The path an open takes: the one received when it names an existing file
// as it stands (a file name here may hold quotes and blanks at its ends),
// else the cleaned one.
std::string PathToOpen(const std::string& received);

// True when something (a file, a folder) is at the path, following links.
BOOL PathFileExistsA(LPCSTR path);

// 4.0: major in the low byte, minor in the next.
DWORD GetVersion();
// Tests report another version (the program's older paths); 0 restores 4.0.
void SetReportedVersion(DWORD version);

// ---- Message boxes -------------------------------------------------------
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT type = MB_OK;
};
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Callable from any thread. The installed handler decides how the box is
// shown: the default one writes "caption: text" to standard error and answers
// IDOK; the UI layer installs one that draws a real box on the UI thread
// (blocking a worker caller until dismissed); tests install a recorder.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Returns the previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The class library's message box: the application's title as caption.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);
void SetMessageBoxTitle(const std::string& title);
const std::string& GetMessageBoxTitle();

// ---- The class library's user exception (the load failure) ----------------
class CUserException {};
[[noreturn]] void AfxThrowUserException();
