// Strips of a JPEG decoded side by side. A restart marker resets everything
// the entropy decoder carries from one block to the next, so a decompressor
// started just past one, over the file's own header with the frame's height
// cut to what lies below, gives the same rows the whole decode would. Fancy
// vertical upsampling blends each row with the chroma rows above and below:
// such a strip starts one cut earlier and throws those rows away, and reads
// on past its end, so that its edge rows see their true neighbours.
//
// The sink's lock (the one the view draws under) is held by the thread that
// started the strips, a few milliseconds at a time: while it holds it, the
// strip threads copy their decoded rows into the storage side by side, and
// between two holds the view may draw.
#include "readers/jpeg_strips.h"

#include <jerror.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "document/load_errors.h"
#include "document/picture_output.h"
#include "platform/kernel/kernel.h"

namespace {

// A block of the process heap, freed on every way out.
struct HeapFreer {
  void operator()(BYTE* block) const { HeapFree(GetProcessHeap(), 0, block); }
};

std::atomic<int> g_threads{0};
std::atomic<int> g_cutDecodes{0};

int StripThreads() {
  const int threads = g_threads.load();
  return threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Below this many pixels a strip costs more in its decompressor's start
// than it saves.
constexpr std::int64_t kMinStripPixels = std::int64_t{1} << 15;
// How long the lock is held for the strips' writers at a time: the longest
// a view that wants to draw waits, besides the copies under way.
constexpr auto kHoldSlice = std::chrono::milliseconds(2);
// More intervals than this and the file is not worth the marker list.
constexpr std::size_t kMaxIntervals = std::size_t{1} << 20;

// Where the picture may be cut: every `unit` MCU rows a restart marker
// starts a row.
struct StripGeometry {
  std::int64_t mcusPerRow = 0;
  int mcuRows = 0;
  int rowPixels = 0;  // output rows an MCU row makes
  int unit = 0;       // MCU rows from one cut to the next
  std::size_t intervals = 0;
  bool needsContext = false;  // fancy vertical upsampling reads across the cut
};

bool OutputTakesStrips(j_decompress_ptr cinfo) {
  const bool device = cinfo->out_color_space == JCS_EXT_BGR || cinfo->out_color_space == JCS_EXT_BGRA;
  return device && !cinfo->quantize_colors && cinfo->output_width == cinfo->image_width &&
         cinfo->output_height == cinfo->image_height;
}

// False for a file one decompressor must read from the top: progressive,
// arithmetic-coded, without restart markers, in several scans, or with
// markers that never start an MCU row.
bool ComputeGeometry(j_decompress_ptr cinfo, StripGeometry& g) {
  if (cinfo->progressive_mode || cinfo->arith_code || cinfo->restart_interval == 0 ||
      cinfo->comps_in_scan != cinfo->num_components || !OutputTakesStrips(cinfo))
    return false;
  const int blockSize = cinfo->min_DCT_scaled_size;
  if (cinfo->num_components == 1) {
    // A scan of one component codes it block by block: an MCU row is one
    // row of blocks, the same as an output strip only without subsampling.
    const jpeg_component_info& comp = cinfo->comp_info[0];
    if (comp.v_samp_factor != 1 || comp.h_samp_factor != 1) return false;
    g.mcusPerRow = comp.width_in_blocks;
    g.mcuRows = static_cast<int>(comp.height_in_blocks);
    g.rowPixels = blockSize;
  } else {
    const std::int64_t mcuWidth = std::int64_t{cinfo->max_h_samp_factor} * blockSize;
    g.mcusPerRow = (cinfo->image_width + mcuWidth - 1) / mcuWidth;
    g.rowPixels = cinfo->max_v_samp_factor * blockSize;
    g.mcuRows = static_cast<int>(cinfo->total_iMCU_rows);
  }
  if (g.mcusPerRow <= 0 || g.mcuRows <= 0) return false;
  const std::int64_t interval = cinfo->restart_interval;
  const std::int64_t rowsPerCut = std::lcm(interval, g.mcusPerRow) / g.mcusPerRow;
  if (rowsPerCut >= g.mcuRows) return false;
  g.unit = static_cast<int>(rowsPerCut);
  g.intervals = static_cast<std::size_t>((g.mcusPerRow * g.mcuRows + interval - 1) / interval);
  if (g.intervals > kMaxIntervals) return false;
  for (int c = 0; c < cinfo->num_components; ++c)
    if (cinfo->comp_info[c].v_samp_factor != cinfo->max_v_samp_factor) g.needsContext = cinfo->do_fancy_upsampling;
  return true;
}

// Offsets just past each restart marker, in order, when the scan is exactly
// `intervals` intervals with markers numbered as they must be and ends at
// the end-of-image marker; empty otherwise (a damaged file is the single
// decode's to read, with its warnings).
std::vector<std::size_t> FindRestartMarkers(PictureBytes bytes, std::size_t scanStart, std::size_t intervals) {
  std::vector<std::size_t> after;
  after.reserve(intervals - 1);
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t p = scanStart;
  while (p < size) {
    const auto* hit = static_cast<const std::uint8_t*>(std::memchr(data + p, 0xFF, size - p));
    if (hit == nullptr) break;
    std::size_t j = static_cast<std::size_t>(hit - data) + 1;
    while (j < size && data[j] == 0xFF) ++j;  // fill bytes before a marker
    if (j >= size) break;
    const std::uint8_t code = data[j];
    p = j + 1;
    if (code == 0) continue;  // a coded 0xFF
    if (code == 0xD9) return after.size() == intervals - 1 ? after : std::vector<std::size_t>{};
    if (code != 0xD0 + (after.size() & 7) || after.size() >= intervals - 1) break;
    after.push_back(p);
  }
  return {};
}

// Offset of the frame header's height in the bytes before the scan, for a
// file with one baseline or extended sequential frame; 0 otherwise.
std::size_t FrameHeightOffset(PictureBytes bytes, std::size_t scanStart, JDIMENSION height) {
  const std::uint8_t* data = bytes.data();
  if (scanStart > bytes.size() || scanStart < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
  std::size_t at = 0;
  std::size_t p = 2;
  while (p < scanStart) {
    if (data[p] != 0xFF) return 0;
    while (p < scanStart && data[p] == 0xFF) ++p;
    if (p + 3 > scanStart) return 0;
    const std::uint8_t code = data[p++];
    if ((code >= 0xD0 && code <= 0xD8) || code == 0x01) continue;
    const std::size_t length = (std::size_t{data[p]} << 8) | data[p + 1];
    if (length < 2) return 0;
    if (code == 0xC0 || code == 0xC1) {
      if (at != 0 || p + 5 > scanStart) return 0;
      at = p + 3;  // past the length and the sample precision
    } else if (code >= 0xC2 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
      return 0;
    }
    if (code == 0xDA) break;
    p += length;
  }
  if (at == 0 || ((JDIMENSION{data[at]} << 8) | data[at + 1]) != height) return 0;
  return at;
}

// A strip's stream: the file's header with the frame's height cut, then
// the coded data past the marker the strip starts at. Its markers count
// from where it starts, so they are accepted shifted by that many.
struct StripSource {
  jpeg_source_mgr pub;
  std::array<PictureBytes, 4> pieces;
  int count = 0;
  int next = 0;
  std::uint8_t height[2] = {};
  int restartShift = 0;
};

void StripInit(j_decompress_ptr) {}
void StripTerm(j_decompress_ptr) {}

boolean StripFill(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<StripSource*>(cinfo->src);
  while (src->next < src->count && src->pieces[static_cast<std::size_t>(src->next)].empty()) ++src->next;
  if (src->next >= src->count) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  const PictureBytes piece = src->pieces[static_cast<std::size_t>(src->next++)];
  src->pub.next_input_byte = piece.data();
  src->pub.bytes_in_buffer = piece.size();
  return TRUE;
}

void StripSkip(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<StripSource*>(cinfo->src);
  if (count <= 0) return;
  auto left = static_cast<std::size_t>(count);
  while (left > src->pub.bytes_in_buffer) {
    left -= src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
    if (src->next >= src->count) return;  // the next read fails as the input's end
    StripFill(cinfo);
  }
  src->pub.next_input_byte += left;
  src->pub.bytes_in_buffer -= left;
}

boolean StripResync(j_decompress_ptr cinfo, int desired) {
  const auto* src = reinterpret_cast<const StripSource*>(cinfo->src);
  if (cinfo->unread_marker == JPEG_RST0 + ((desired + src->restartShift) & 7)) {
    cinfo->unread_marker = 0;
    return TRUE;
  }
  return jpeg_resync_to_restart(cinfo, desired);
}

// One strip: MCU rows [first, end), its decoder started at `from`.
struct Strip {
  int from = 0;
  int first = 0;
  int end = 0;
};

// What every strip shares: the plan, the progress and the outcome.
class StripRun {
 public:
  StripRun(j_decompress_ptr cinfo, PictureBytes bytes, std::size_t scanStart, std::size_t heightAt,
           const StripGeometry& g, std::vector<std::size_t> markers, PictureSink& sink, int bandRows)
      : m_main(cinfo),
        m_bytes(bytes),
        m_scanStart(scanStart),
        m_heightAt(heightAt),
        m_geometry(g),
        m_markers(std::move(markers)),
        m_sink(sink),
        m_bandRows(bandRows) {}

  void Plan(int count);
  // On each strip thread; AddWorking counts them before they start (and
  // takes back those that could not).
  void Work();
  void AddWorking(int threads);
  // On the thread that started them, until every strip thread is done.
  void HoldForWriters();
  StripsEnd End(const std::string& before) const;

 private:
  void Decode(std::size_t index);
  void ReadStrip(j_decompress_ptr cinfo, std::size_t index);
  void Warned(std::size_t index, const char* text);
  bool WriteRows(std::uint32_t first, LONG count, const JSAMPROW* rows, std::size_t rowBytes);
  void FailForMemory(std::size_t index);
  void Attach(j_decompress_ptr cinfo, StripSource& source, int from) const;
  bool Quit() const { return m_failed.load(std::memory_order_relaxed) || m_sink.Stopped(); }
  LONG PixelRow(int mcuRow) const {
    return static_cast<LONG>(
        std::min<std::int64_t>(std::int64_t{mcuRow} * m_geometry.rowPixels, m_main->output_height));
  }
  void RowsIn(std::size_t index, LONG rows);
  void Failed(std::size_t index, const char* text);

  j_decompress_ptr m_main;
  PictureBytes m_bytes;
  std::size_t m_scanStart;
  std::size_t m_heightAt;
  StripGeometry m_geometry;
  std::vector<std::size_t> m_markers;
  PictureSink& m_sink;
  int m_bandRows;
  std::vector<Strip> m_strips;
  std::atomic<std::size_t> m_next{0};
  std::atomic<bool> m_failed{false};

  std::mutex m_gateMutex;  // guards the gate: what follows up to m_mutex
  std::condition_variable m_gateChanged;
  bool m_open = false;  // the lock is held: writers may copy
  int m_writers = 0;    // copying now
  int m_working = 0;    // strip threads not yet done
  std::uint8_t* m_pBase = nullptr;
  std::ptrdiff_t m_nStride = 0;

  std::mutex m_mutex;  // guards what follows
  std::vector<LONG> m_rowsIn;
  std::size_t m_topStrip = 0;  // the first strip not yet whole
  LONG m_published = 0;
  std::size_t m_textStrip = SIZE_MAX;  // the strip whose text is kept: the first to fail, else the first to warn
  bool m_textIsFailure = false;
  std::string m_text;
};

// `count` strips of whole cut units, as even as they come.
void StripRun::Plan(int count) {
  const int units = (m_geometry.mcuRows + m_geometry.unit - 1) / m_geometry.unit;
  for (int s = 0; s < count; ++s) {
    Strip strip;
    strip.first = units * s / count * m_geometry.unit;
    strip.end = std::min(m_geometry.mcuRows, units * (s + 1) / count * m_geometry.unit);
    strip.from = strip.first > 0 && m_geometry.needsContext ? strip.first - m_geometry.unit : strip.first;
    m_strips.push_back(strip);
  }
  m_rowsIn.assign(m_strips.size(), 0);
}

void StripRun::AddWorking(int threads) {
  const std::lock_guard<std::mutex> hold(m_gateMutex);
  m_working += threads;
}

void StripRun::Work() {
  for (std::size_t s = m_next.fetch_add(1); s < m_strips.size() && !Quit(); s = m_next.fetch_add(1)) Decode(s);
  const std::lock_guard<std::mutex> hold(m_gateMutex);
  --m_working;
  m_gateChanged.notify_all();
}

void StripRun::HoldForWriters() {
  std::unique_lock<std::mutex> gate(m_gateMutex);
  while (m_working > 0) {
    gate.unlock();
    std::ptrdiff_t stride = 0;
    std::uint8_t* base = m_sink.LockDeviceRows(0, 1, &stride);
    if (base == nullptr) {
      m_sink.UnlockDeviceRows();
      FailForMemory(0);
      gate.lock();
      m_gateChanged.notify_all();
      m_gateChanged.wait(gate, [this] { return m_working == 0; });
      return;
    }
    gate.lock();
    m_pBase = base;
    m_nStride = stride;
    m_open = true;
    m_gateChanged.notify_all();
    m_gateChanged.wait_for(gate, kHoldSlice, [this] { return m_working == 0; });
    m_open = false;
    m_gateChanged.wait(gate, [this] { return m_writers == 0; });
    gate.unlock();
    m_sink.UnlockDeviceRows();
    gate.lock();
  }
}

// Copies decoded rows into the storage once the lock is held for writers;
// false when the strips are to end instead.
bool StripRun::WriteRows(std::uint32_t first, LONG count, const JSAMPROW* rows, std::size_t rowBytes) {
  m_sink.PrepareDeviceRows(first, static_cast<std::uint32_t>(count));
  std::unique_lock<std::mutex> gate(m_gateMutex);
  m_gateChanged.wait(gate, [this] { return m_open || Quit(); });
  if (!m_open) return false;
  ++m_writers;
  std::uint8_t* out = m_pBase + static_cast<std::ptrdiff_t>(first) * m_nStride;
  const std::ptrdiff_t stride = m_nStride;
  gate.unlock();
  for (LONG r = 0; r < count; ++r) std::memcpy(out + r * stride, rows[r], rowBytes);
  gate.lock();
  if (--m_writers == 0) m_gateChanged.notify_all();
  return true;
}

void StripRun::FailForMemory(std::size_t index) {
  char text[kLoadMessageLength];
  PictureMemoryText(text, sizeof text, static_cast<LONG>(m_main->image_width), static_cast<LONG>(m_main->image_height));
  Failed(index, text);
}

void StripRun::Attach(j_decompress_ptr cinfo, StripSource& source, int from) const {
  source.pub.init_source = StripInit;
  source.pub.fill_input_buffer = StripFill;
  source.pub.skip_input_data = StripSkip;
  source.pub.resync_to_restart = StripResync;
  source.pub.term_source = StripTerm;
  source.pub.next_input_byte = nullptr;
  source.pub.bytes_in_buffer = 0;
  if (from == 0) {
    source.pieces[0] = m_bytes;
    source.count = 1;
  } else {
    const std::size_t interval = static_cast<std::size_t>(std::int64_t{from} * m_geometry.mcusPerRow /
                                                          static_cast<std::int64_t>(m_main->restart_interval));
    const auto height = static_cast<unsigned>(m_main->image_height - static_cast<JDIMENSION>(PixelRow(from)));
    source.height[0] = static_cast<std::uint8_t>(height >> 8);
    source.height[1] = static_cast<std::uint8_t>(height & 0xFF);
    source.pieces[0] = m_bytes.subspan(0, m_heightAt);
    source.pieces[1] = PictureBytes(source.height, 2);
    source.pieces[2] = m_bytes.subspan(m_heightAt + 2, m_scanStart - m_heightAt - 2);
    source.pieces[3] = m_bytes.subspan(m_markers[interval - 1]);
    source.count = 4;
    source.restartShift = static_cast<int>(interval & 7);
  }
  cinfo->src = &source.pub;
}

void StripRun::Decode(std::size_t index) {
  LoadMessageBuffer()[0] = '\0';
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  StripSource source;
  if (!CreateReaderDecompressor(&cinfo, &jerr)) {
    Failed(index, LoadMessageBuffer());
    return;
  }
  const LibraryObject library(reinterpret_cast<j_common_ptr>(&cinfo));
  try {
    Attach(&cinfo, source, m_strips[index].from);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = m_main->dct_method;
    cinfo.do_fancy_upsampling = m_main->do_fancy_upsampling;
    cinfo.out_color_space = m_main->out_color_space;
    cinfo.mem->max_memory_to_use = m_main->mem->max_memory_to_use;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != m_main->output_width || cinfo.output_components != m_main->output_components)
      ERREXIT(&cinfo, JERR_CONVERSION_NOTIMPL);
    ReadStrip(&cinfo, index);
  } catch (const CUserException&) {
    Failed(index, LoadMessageBuffer());
    return;
  }
  if (LoadMessageBuffer()[0] != '\0') Warned(index, LoadMessageBuffer());
}

void StripRun::ReadStrip(j_decompress_ptr cinfo, std::size_t index) {
  const Strip& strip = m_strips[index];
  const auto rowBytes = std::size_t{cinfo->output_width} * static_cast<std::size_t>(cinfo->output_components);
  const auto rows = static_cast<std::size_t>(m_geometry.rowPixels);
  const std::unique_ptr<BYTE, HeapFreer> scratch(static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, rowBytes * rows)));
  if (!scratch) {
    FailForMemory(index);
    return;
  }
  std::vector<JSAMPROW> rowPointers(rows);
  for (std::size_t r = 0; r < rows; ++r) rowPointers[r] = scratch.get() + r * rowBytes;
  // Rows before the strip's own (read for the upsampling's sake) are dropped.
  const LONG keep = PixelRow(strip.end) - PixelRow(strip.first);
  for (LONG at = PixelRow(strip.from) - PixelRow(strip.first); at < keep && !Quit();) {
    const LONG want = std::min<LONG>(static_cast<LONG>(rows), at < 0 ? -at : keep - at);
    LONG got = 0;
    while (got < want && !Quit())
      got +=
          static_cast<LONG>(jpeg_read_scanlines(cinfo, rowPointers.data() + got, static_cast<JDIMENSION>(want - got)));
    if (got < want) return;
    if (at >= 0) {
      if (!WriteRows(static_cast<std::uint32_t>(PixelRow(strip.first) + at), got, rowPointers.data(), rowBytes)) return;
      RowsIn(index, got);
    }
    at += got;
  }
}

void StripRun::Warned(std::size_t index, const char* text) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (m_textIsFailure || index >= m_textStrip) return;
  m_textStrip = index;
  m_text = text;
}

// Rows of strip `index` in place; the count from the top without a gap goes
// to the sink in whole bands.
void StripRun::RowsIn(std::size_t index, LONG rows) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  m_rowsIn[index] += rows;
  auto whole = [this](std::size_t s) { return m_rowsIn[s] == PixelRow(m_strips[s].end) - PixelRow(m_strips[s].first); };
  while (m_topStrip < m_strips.size() && whole(m_topStrip)) ++m_topStrip;
  const LONG top = m_topStrip < m_strips.size() ? PixelRow(m_strips[m_topStrip].first) + m_rowsIn[m_topStrip]
                                                : static_cast<LONG>(m_main->output_height);
  const LONG bands = top / m_bandRows * m_bandRows;
  if (bands > m_published) {
    m_published = bands;
    m_sink.DeviceRowsDone(static_cast<std::uint32_t>(bands));
  }
}

void StripRun::Failed(std::size_t index, const char* text) {
  const std::lock_guard<std::mutex> hold(m_mutex);
  m_failed.store(true, std::memory_order_relaxed);
  if (m_textIsFailure && index > m_textStrip) return;
  m_textIsFailure = true;
  m_textStrip = index;
  m_text = text;
}

StripsEnd StripRun::End(const std::string& before) const {
  const std::string& text = m_textStrip != SIZE_MAX ? m_text : before;
  std::snprintf(LoadMessageBuffer(), kLoadMessageLength, "%s", text.c_str());
  if (m_textIsFailure) return StripsEnd::kFailed;
  return m_topStrip == m_strips.size() ? StripsEnd::kAll : StripsEnd::kStopped;
}

}  // namespace

StripsEnd DecodeJpegStrips(j_decompress_ptr cinfo, PictureBytes bytes, std::size_t scanStart, PictureSink& sink,
                           int bandRows) {
  StripGeometry geometry;
  const int threads = StripThreads();
  if (threads < 2 || !ComputeGeometry(cinfo, geometry)) return StripsEnd::kNotCut;
  const int units = (geometry.mcuRows + geometry.unit - 1) / geometry.unit;
  const std::int64_t pixels = std::int64_t{cinfo->output_width} * cinfo->output_height;
  const int count = static_cast<int>(std::min<std::int64_t>({units, 2 * threads, pixels / kMinStripPixels}));
  if (count < 2) return StripsEnd::kNotCut;
  const std::size_t heightAt = FrameHeightOffset(bytes, scanStart, cinfo->image_height);
  if (heightAt == 0) return StripsEnd::kNotCut;
  std::vector<std::size_t> markers = FindRestartMarkers(bytes, scanStart, geometry.intervals);
  if (markers.size() + 1 != geometry.intervals) return StripsEnd::kNotCut;

  g_cutDecodes.fetch_add(1);
  const std::string before = LoadMessageBuffer();
  StripRun run(cinfo, bytes, scanStart, heightAt, geometry, std::move(markers), sink, bandRows);
  run.Plan(count);
  // The strip threads decode; this one holds the lock for their copies.
  std::vector<std::thread> workers;
  const int wanted = std::min(threads, count);
  run.AddWorking(wanted);
  for (int t = 0; t < wanted; ++t) {
    try {
      workers.emplace_back([&run] { run.Work(); });
    } catch (const std::system_error&) {
      break;  // fewer hands: the strips are shared among those there are
    }
  }
  run.AddWorking(static_cast<int>(workers.size()) - wanted);
  if (workers.empty()) return StripsEnd::kNotCut;  // nothing written: one thread reads it
  run.HoldForWriters();
  for (std::thread& worker : workers) worker.join();
  return run.End(before);
}

namespace jpeg_strips_testing {
void SetThreads(int threads) { g_threads.store(threads); }
int CutDecodes() { return g_cutDecodes.load(); }
}  // namespace jpeg_strips_testing
