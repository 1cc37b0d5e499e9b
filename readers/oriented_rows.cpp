// Sending a stored picture's rows upright.
#include "readers/oriented_rows.h"

#include <cstring>
#include <vector>

// Maps backwards, from shown to stored, so a caller can fill an upright row left to right. width
// and height are the stored sizes; vx and vy must lie inside the upright size, or the unsigned
// subtractions wrap.
StoredPoint StoredPointFor(Orientation orientation, std::uint32_t width, std::uint32_t height, std::uint32_t vx,
                           std::uint32_t vy) {
  switch (orientation) {
    case 2:
      return {width - 1 - vx, vy};
    case 3:
      return {width - 1 - vx, height - 1 - vy};
    case 4:
      return {vx, height - 1 - vy};
    case 5:
      return {vy, vx};
    case 6:
      // For a stored 4 x 3 picture, shown 3 x 4, upright (0, 0) comes from stored (0, 2) and
      // upright (2, 0) from stored (0, 0).
      return {vy, height - 1 - vx};
    case 7:
      return {width - 1 - vy, height - 1 - vx};
    case 8:
      return {width - 1 - vy, vx};
    default:
      return {vx, vy};
  }
}

bool SendOrientedRows(const StoredPicture& picture, Orientation orientation, std::size_t rowWidth, const RowForm& form,
                      PictureSink& sink) {
  const bool swapped = SwapsSides(orientation);
  const std::uint32_t uprightWidth = swapped ? picture.height : picture.width;
  const std::uint32_t uprightHeight = swapped ? picture.width : picture.height;
  // Must match the default case of StoredPointFor; such rows go to `form` straight from the
  // picture, so `gathered` stays empty.
  const bool asStored = orientation < 2 || orientation > 8;
  std::vector<std::uint8_t> gathered(asStored ? 0 : std::size_t{uprightWidth} * picture.pixelBytes);
  std::vector<std::uint8_t> row(rowWidth);
  for (std::uint32_t vy = 0; vy < uprightHeight; ++vy) {
    const std::uint8_t* pixels = picture.pixels + std::size_t{vy} * picture.rowBytes;
    if (!asStored) {
      for (std::uint32_t vx = 0; vx < uprightWidth; ++vx) {
        const StoredPoint p = StoredPointFor(orientation, picture.width, picture.height, vx, vy);
        std::memcpy(&gathered[std::size_t{vx} * picture.pixelBytes],
                    picture.pixels + std::size_t{p.y} * picture.rowBytes + std::size_t{p.x} * picture.pixelBytes,
                    picture.pixelBytes);
      }
      pixels = gathered.data();
    }
    // `row` is reused for each upright row, so its contents last only until the next turn.
    form(pixels, uprightWidth, vy, row.data());
    if (!sink.Row(row.data())) return false;
  }
  return true;
}
