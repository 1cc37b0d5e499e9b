// DecodePhotoCd: the header step and resolution choice, then the plain
// level, upsampling and residual passes up to the chosen size, conversion
// to upright RGB and, on a 256-colour display, quantisation.
#include "readers/pcd_decoder.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "document/load_errors.h"
#include "document/picture_output.h"
#include "platform/kernel/kernel.h"
#include "readers/pcd_convert.h"
#include "readers/pcd_stream.h"
#include "readers/quantize.h"

const char kPcdInvalidFormat[] = "Invalid format for PCD file.";
const char kPcdNoMemory[] = "Not enough memory for the PCD image.";
const char kPcdNo4BaseData[] = "The PCD file ends before its 4Base image.";
const char kPcdNo16BaseData[] = "The PCD file ends before its 16Base image.";

namespace {

constexpr DWORD kOrientationOffset = 0xE02;
constexpr DWORD k4BaseSection = 0xC0000;

void WriteText(char* messageBuffer, const char* text) {
  if (messageBuffer != nullptr) std::snprintf(messageBuffer, kLoadMessageLength, "%s", text);
}

// Sector 0 must open with 32 bytes 0xFF and sector 1 with the signature;
// the orientation byte lies in sector 1.
bool ReadHeader(PhotoCdStream& stream, int wantedWidth, int wantedHeight) {
  BYTE lead[32];
  if (!TakeBytes(stream, lead, sizeof lead)) return false;
  for (BYTE b : lead) {
    if (b != 0xFF) return false;
  }
  BYTE rest[kPcdSector - sizeof lead];
  if (!TakeBytes(stream, rest, sizeof rest)) return false;
  if (!FillSector(stream)) return false;
  std::memcpy(stream.signature, stream.sector, 7);
  stream.signature[7] = '\0';
  if (std::strcmp(stream.signature, "PCD_IPI") != 0) return false;
  const int bits = stream.sector[kOrientationOffset - kPcdSector] & 3;
  stream.orientation = bits == 1 ? 1 : bits == 3 ? 2 : 0;
  const PhotoCdLevel level = ChoosePhotoCdLevel(wantedWidth, wantedHeight, stream.orientation != 0);
  stream.resolution = level.resolution;
  stream.width = stream.orientation != 0 ? level.height : level.width;
  stream.height = stream.orientation != 0 ? level.width : level.height;
  return true;
}

struct PlainSource {
  DWORD offset;
  int factor;
};

PlainSource PlainSourceFor(int resolution) {
  switch (resolution) {
    case -2:
      return {0x2000, 1};
    case -1:
      return {0xB800, 1};
    case 0:
      return {0x30000, 1};
    case 1:
      return {0x30000, 2};
    default:
      return {0x30000, 4};
  }
}

std::unique_ptr<PhotoCdImage> CreateImage(PhotoCdStream& stream) {
  auto image = std::unique_ptr<PhotoCdImage>(new (std::nothrow) PhotoCdImage);
  if (!image) return nullptr;
  const std::size_t planeSize = static_cast<std::size_t>(stream.width) * stream.height;
  image->width = stream.width;
  image->height = stream.height;
  image->pixels = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, planeSize * 3));
  if (image->pixels == nullptr) return nullptr;
  for (int i = 0; i < 3; ++i) stream.planes[i] = image->pixels + i * planeSize;
  return image;
}

void UpsampleChroma(PhotoCdStream& stream, int factor) {
  UpsamplePlane(stream.planes[1], stream.width / factor, stream.height / factor);
  UpsamplePlane(stream.planes[2], stream.width / factor, stream.height / factor);
}

// A residual section the file does not reach ends the load; the text is
// that of the last error number, or one saying what is missing.
std::unique_ptr<PhotoCdImage> SectionMissing(PhotoCdStream& stream, const char* text) {
  if (stream.lastError == 0) WriteText(stream.messageBuffer, text);
  return nullptr;
}

// Steps 3 to 10 of the decode, on a stream past its header step.
std::unique_ptr<PhotoCdImage> DecodeLevels(PhotoCdStream& stream, bool paletteMode) {
  std::unique_ptr<PhotoCdImage> image = CreateImage(stream);
  if (!image) {
    WriteText(stream.messageBuffer, kPcdNoMemory);
    return nullptr;
  }
  const PlainSource plain = PlainSourceFor(stream.resolution);
  const int f = plain.factor;
  if (!ReadPlainLevel(stream, plain.offset, f)) return nullptr;
  UpsampleChroma(stream, f);
  if (f >= 2) {
    if (!SeekPcd(stream, k4BaseSection)) return SectionMissing(stream, kPcdNo4BaseData);
    UpsamplePlane(stream.planes[0], stream.width / (f / 2), stream.height / (f / 2));
    ResidualPass(stream, 1, 4, 5, f / 2);
    UpsampleChroma(stream, f / 2);
  }
  if (f / 2 >= 2) {
    const std::uint64_t boundary = (std::uint64_t{stream.position} + kPcdSector - 1) / kPcdSector * kPcdSector;
    if (!SeekPcd(stream, boundary)) return SectionMissing(stream, kPcdNo16BaseData);
    UpsamplePlane(stream.planes[0], stream.width, stream.height);
    ResidualPass(stream, 3, 12, 14, 1);
    UpsampleChroma(stream, 1);
  }
  if (!ConvertPhotoCdToRgb(*image, stream.orientation) || (paletteMode && !QuantizeImage(image.get(), 256))) {
    WriteText(stream.messageBuffer, kPcdNoMemory);
    return nullptr;
  }
  return image;
}

}  // namespace

PhotoCdImage::~PhotoCdImage() {
  if (pixels != nullptr) HeapFree(GetProcessHeap(), 0, pixels);
  if (colorMap != nullptr) {
    for (int i = 0; i < 3; ++i) {
      if (colorMap[i] != nullptr) HeapFree(GetProcessHeap(), 0, colorMap[i]);
    }
    HeapFree(GetProcessHeap(), 0, colorMap);
  }
}

// The largest level that fits the wanted size. Below 16Base a level fits
// only if the next larger one does not; 16Base, having none above it, is
// taken whenever it fits, so a screen of more than twice its size does not
// drop to the smallest level.
PhotoCdLevel ChoosePhotoCdLevel(int wantedWidth, int wantedHeight, bool turned) {
  PhotoCdLevel level = {kPcd16Base, turned ? kPcd16BaseHeight : kPcd16BaseWidth,
                        turned ? kPcd16BaseWidth : kPcd16BaseHeight};
  while (level.resolution > kPcdBase16) {
    const bool fits = level.width <= wantedWidth && level.height <= wantedHeight;
    const bool largerFits = 2 * level.width <= wantedWidth && 2 * level.height <= wantedHeight;
    if (fits && (level.resolution == kPcd16Base || !largerFits)) break;
    --level.resolution;
    level.width /= 2;
    level.height /= 2;
  }
  return level;
}

std::unique_ptr<PhotoCdImage> DecodePhotoCdData(const BYTE* data, DWORD size, int wantedWidth, int wantedHeight,
                                                bool paletteMode, char* messageBuffer) {
  // About 400 KB of residual lookup tables: on the heap, not the stack.
  auto stream = std::unique_ptr<PhotoCdStream>(new (std::nothrow) PhotoCdStream);
  if (!stream) {
    WriteText(messageBuffer, kPcdNoMemory);
    return nullptr;
  }
  stream->data = data;
  stream->size = data != nullptr ? size : 0;
  stream->messageBuffer = messageBuffer;
  if (!ReadHeader(*stream, wantedWidth, wantedHeight)) {
    WriteText(messageBuffer, kPcdInvalidFormat);
    return nullptr;
  }
  return DecodeLevels(*stream, paletteMode);
}

std::unique_ptr<PhotoCdImage> DecodePhotoCd(const char* path, int wantedWidth, int wantedHeight, bool paletteMode,
                                            char* messageBuffer) {
  // An empty or unmappable file has no bytes, so the header step fails.
  const MappedFile file(path);
  if (file.GetStatus() == MappedFile::Status::kTooLarge) {
    WriteText(messageBuffer, kFileTooLargeText);
    return nullptr;
  }
  return DecodePhotoCdData(file.Data(), file.Size(), wantedWidth, wantedHeight, paletteMode, messageBuffer);
}
