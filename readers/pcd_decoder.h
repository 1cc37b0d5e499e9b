// The Photo CD decoder: picks the largest resolution that fits the screen,
// reads and refines it, converts it to RGB upright, and on a 256-colour
// display reduces it to a colour map and indices.
#pragma once

#include <memory>

#include "platform/kernel/wintypes.h"

// The decoder's result. The pixel buffer holds, in turn: the Y, C1 and C2
// planes (width x height bytes each); RGB triplets top row first without
// padding; after quantisation width x height colour-map indices at its start.
struct PhotoCdImage {
  PhotoCdImage() = default;
  ~PhotoCdImage();  // frees the pixel buffer and the colour map
  PhotoCdImage(const PhotoCdImage&) = delete;
  PhotoCdImage& operator=(const PhotoCdImage&) = delete;

  int width = 0;  // display orientation once converted
  int height = 0;
  BYTE* pixels = nullptr;     // width x height x 3 bytes, process heap; owned
  int colorCount = 0;         // 0, or the colours after quantisation
  BYTE** colorMap = nullptr;  // red, green, blue rows of 256; process heap; owned
};

// Resolution indices and the sizes of the levels in stored orientation.
constexpr int kPcdBase16 = -2;
constexpr int kPcd16Base = 2;
constexpr int kPcd16BaseWidth = 3072;
constexpr int kPcd16BaseHeight = 2048;

// The level chosen for a wanted size: its index, and its size in display
// orientation (swapped when the picture is turned).
struct PhotoCdLevel {
  int resolution;
  int width;
  int height;
};
PhotoCdLevel ChoosePhotoCdLevel(int wantedWidth, int wantedHeight, bool turned);

// Decodes the file at `path`. Null after writing a text into messageBuffer
// (the load thread's load message buffer).
std::unique_ptr<PhotoCdImage> DecodePhotoCd(const char* path, int wantedWidth, int wantedHeight, bool paletteMode,
                                            char* messageBuffer);
// The same on bytes already in memory (the mapped file).
std::unique_ptr<PhotoCdImage> DecodePhotoCdData(const BYTE* data, DWORD size, int wantedWidth, int wantedHeight,
                                                bool paletteMode, char* messageBuffer);

// Failure texts of the steps that have no error number.
extern const char kPcdInvalidFormat[];  // the header step failed
extern const char kPcdNoMemory[];       // the image's buffers cannot be had
extern const char kPcdNo4BaseData[];    // the file ends before its 4Base section
extern const char kPcdNo16BaseData[];   // the file ends before its 16Base section
