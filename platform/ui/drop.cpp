// Drop handles and the reading of a text/uri-list.
#include "platform/ui/drop.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstring>

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  if (!drop) return 0;
  if (index == 0xFFFFFFFF) return static_cast<UINT>(drop->paths.size());
  if (index >= drop->paths.size()) return 0;
  const std::string& path = drop->paths[index];
  if (!buffer) return static_cast<UINT>(path.size());
  if (size == 0) return 0;
  const size_t n = std::min<size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

void DragFinish(HDROP drop) { delete drop; }

HDROP CreateDrop(std::vector<std::string> paths) { return new HDROP__{std::move(paths)}; }

std::vector<std::string> LocalPathsFromUriList(const std::string& uriList) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < uriList.size()) {
    size_t end = uriList.find('\n', start);
    if (end == std::string::npos) end = uriList.size();
    std::string line = uriList.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const QUrl url(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) continue;
    // Only this machine's files: a host name other than localhost is not.
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) continue;
    // The path's bytes as the file system has them: a name that is not
    // UTF-8 arrives percent-encoded byte by byte and must not be re-encoded.
    const std::string local = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
    if (local.empty() || local.find('\0') != std::string::npos) continue;
    paths.push_back(local);
  }
  return paths;
}
