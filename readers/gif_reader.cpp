// GIF decoding for the row loader: Start parses up to the first image's LZW
// minimum code size; the row steps run the LZW expander (gif_lzw.cpp).
#include "readers/gif_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "document/load_errors.h"
#include "document/picture_output.h"
#include "readers/loaders.h"
#include "readers/row_loader.h"

namespace {

j_common_ptr Common(RowReader* reader) { return reinterpret_cast<j_common_ptr>(reader->cinfo); }

// Reads a colour map of `entries` red, green, blue triplets into colorMap.
void ReadColorMap(GifReader* g, int entries) {
  JSAMPROW red = g->colorMap[0];
  JSAMPROW green = g->colorMap[1];
  JSAMPROW blue = g->colorMap[2];
  for (int i = 0; i < entries; i++) {
    red[i] = static_cast<JSAMPLE>(ReadByte(g));
    green[i] = static_cast<JSAMPLE>(ReadByte(g));
    blue[i] = static_cast<JSAMPLE>(ReadByte(g));
  }
  g->colorMapLength = entries;
}

JDIMENSION ReadSequentialRow(RowReader* reader) {
  auto* g = static_cast<GifReader*>(reader);
  const JDIMENSION width = g->cinfo->image_width;
  if (g->wantRgb) {
    DecodeGifPixels(g, g->indexRow, width);
    ExpandIndexRow(g->indexRow, width, g->packedColors, g->rowBuffer[0]);
  } else {
    DecodeGifPixels(g, g->rowBuffer[0], width);
  }
  return 1;
}

JDIMENSION ReadInterlacedRow(RowReader* reader) {
  auto* g = static_cast<GifReader*>(reader);
  const ULONG r = g->outputRow;
  ULONG stored;
  switch (r & 7) {
    case 0:
      stored = r >> 3;
      break;
    case 4:
      stored = (r >> 3) + g->pass2Start;
      break;
    case 2:
    case 6:
      stored = (r >> 2) + g->pass3Start;
      break;
    default:
      stored = (r >> 1) + g->pass4Start;
      break;
  }
  JSAMPARRAY rows = g->cinfo->mem->access_virt_sarray(Common(g), g->wholeImage, stored, 1, FALSE);
  const JDIMENSION width = g->cinfo->image_width;
  if (g->wantRgb) {
    ExpandIndexRow(rows[0], width, g->packedColors, g->rowBuffer[0]);
  } else {
    std::memcpy(g->rowBuffer[0], rows[0], width);
  }
  g->outputRow = r + 1;
  return 1;
}

// The whole image is decoded in stored order before the first row goes out.
JDIMENSION ReadInterlacedFirstRow(RowReader* reader) {
  auto* g = static_cast<GifReader*>(reader);
  const JDIMENSION width = g->cinfo->image_width;
  const JDIMENSION height = g->cinfo->image_height;
  for (JDIMENSION s = 0; s < height; s++) {
    JSAMPARRAY rows = g->cinfo->mem->access_virt_sarray(Common(g), g->wholeImage, s, 1, TRUE);
    DecodeGifPixels(g, rows[0], width);
  }
  g->ReadRow = ReadInterlacedRow;
  g->outputRow = 0;
  g->pass2Start = (height + 7) / 8;
  g->pass3Start = g->pass2Start + (height + 3) / 8;
  g->pass4Start = g->pass3Start + (height + 1) / 4;
  return ReadInterlacedRow(reader);
}

// Moves to the first image descriptor, reading past extensions.
void FindFirstImage(GifReader* g) {
  for (;;) {
    const int c = ReadByte(g);
    if (c == ';') {
      ERREXIT(g->cinfo, kGifNoImage);
    }
    if (c == '!') {
      const int label = ReadByte(g);
      TRACEMS1(g->cinfo, 1, kGifExtension, label);
      SkipGifSubBlocks(g);
      continue;
    }
    if (c == ',') {
      return;
    }
    WARNMS1(g->cinfo, kGifBogusChar, c);
  }
}

void StartGif(RowReader* reader) {
  auto* g = static_cast<GifReader*>(reader);
  j_common_ptr common = Common(g);
  jpeg_memory_mgr* mem = g->cinfo->mem;

  // Entries the file never sets stay black.
  g->colorMap = mem->alloc_sarray(common, JPOOL_IMAGE, 256, 3);
  for (int c = 0; c < 3; c++) {
    std::memset(g->colorMap[c], 0, 256);
  }

  BYTE signature[6];
  if (!ReadBytes(g, signature, sizeof signature) || std::memcmp(signature, "GIF", 3) != 0) {
    ERREXIT(g->cinfo, kGifNotGif);
  }
  if (std::memcmp(signature + 3, "87a", 3) != 0 && std::memcmp(signature + 3, "89a", 3) != 0) {
    TRACEMS3(g->cinfo, 1, kGifBadVersion, signature[3], signature[4], signature[5]);
  }

  BYTE screen[7] = {};  // zeroed: the compiler cannot tell that a short read never returns
  if (!ReadBytes(g, screen, sizeof screen)) {
    ERREXIT(g->cinfo, JERR_INPUT_EOF);
  }
  if (screen[6] != 0 && screen[6] != 49) {
    TRACEMS(g->cinfo, 1, kGifNonSquare);
  }
  g->colorMapLength = 0;
  if (screen[4] & 0x80) {
    ReadColorMap(g, 2 << (screen[4] & 7));
  }

  FindFirstImage(g);

  BYTE descriptor[9] = {};
  if (!ReadBytes(g, descriptor, sizeof descriptor)) {
    ERREXIT(g->cinfo, JERR_INPUT_EOF);
  }
  const JDIMENSION width = descriptor[4] | (descriptor[5] << 8);
  const JDIMENSION height = descriptor[6] | (descriptor[7] << 8);
  const int flags = descriptor[8];
  g->interlaced = (flags & 0x40) != 0;
  if (flags & 0x80) {
    ReadColorMap(g, 2 << (flags & 7));
  }

  g->minimumCodeSize = ReadByte(g);
  if (g->minimumCodeSize < 2 || g->minimumCodeSize > 11) {
    ERREXIT1(g->cinfo, kGifCodeSize, g->minimumCodeSize);
  }
  // Nothing can be shown, and the library cannot make rows of no samples.
  if (width == 0 || height == 0) {
    RaiseLoadFailure(Common(g), kEmptyPictureText);
  }
  // No code expands to more than 4096 values, and the bytes left hold at
  // most so many codes of the narrowest width: a tiny file claiming a huge
  // picture is refused before anything is made for it. (A small picture is
  // left to fail on its data, with the text that says what is wrong.)
  const std::uint64_t pixels = std::uint64_t{width} * height;
  const std::uint64_t codes = std::uint64_t{g->size - g->position} * 8 / (g->minimumCodeSize + 1);
  if (pixels > kSmallPicturePixels && pixels > codes * kGifMaxCodeExpansion) {
    RaisePictureStorageFailure(g->cinfo, width, height);
  }

  CreateGifLzwTables(g);

  if (g->interlaced) {
    // Counted with the picture's own storage: the two together are the picture.
    g->wholeImageBytes = std::int64_t{width + kGifRowSlack} * height;
    g->wholeImage = mem->request_virt_sarray(common, JPOOL_IMAGE, FALSE, width + kGifRowSlack, height, 1);
    g->ReadRow = ReadInterlacedFirstRow;
  } else {
    g->ReadRow = ReadSequentialRow;
  }

  g->rowBuffer = mem->alloc_sarray(common, JPOOL_IMAGE, 3 * width + kGifRowSlack, 1);
  g->indexRow = mem->alloc_sarray(common, JPOOL_IMAGE, width + kGifRowSlack, 1)[0];
  g->packedColors = static_cast<std::uint32_t*>(mem->alloc_small(common, JPOOL_IMAGE, 256 * sizeof(std::uint32_t)));
  PackColorMap(g->colorMap, g->packedColors);
  g->cinfo->image_width = width;
  g->cinfo->image_height = height;
}

}  // namespace

RowReader* CreateGifReader(j_compress_ptr cinfo) {
  void* memory = cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(GifReader));
  auto* g = new (memory) GifReader();
  g->cinfo = cinfo;
  g->Start = StartGif;
  return g;
}

bool DecodeGif(PictureBytes bytes, PictureSink& sink) { return DecodeWithRowReader(bytes, sink, CreateGifReader); }

BOOL LoadGif(const char* path, LoadContext* context, HDC dc) {
  return LoadWithRowReader(path, context, dc, CreateGifReader);
}
