// The pictures of a folder in the order a file manager shows them, and the
// paths a start or a drop names turned into the pictures to open.
#pragma once

#include <string>
#include <vector>

// Whether the viewer reads a file of this name.
bool IsPictureName(const std::string& path);

// File-manager order: runs of digits compare as numbers ("img2" before
// "img10"), letters without regard to case; names equal so far keep a
// fixed order by their bytes.
bool NaturalLess(const std::string& a, const std::string& b);

// The absolute paths of the pictures directly in `folder` (regular files
// whose names the viewer reads), in NaturalLess order of their names.
std::vector<std::string> PicturesInFolder(const std::string& folder);

// The picture `step` places from `path` among the pictures of its folder
// (1 the next, -1 the previous), wrapping around at the ends; "" when the
// folder has no picture. A path no longer in the folder counts from where
// its name would stand.
std::string NeighbourPicture(const std::string& path, int step);
// The first (or, with last, the last) picture of the folder of `path`.
std::string EndPicture(const std::string& path, bool last);

// Each path as an open takes it, made absolute, a folder giving the
// pictures in it in NaturalLess order.
std::vector<std::string> ExpandPicturePaths(const std::vector<std::string>& paths);

// Whether a start's arguments name one picture (one argument, no folder):
// it takes the road of a single open; anything else opens as a drop would.
bool OpensAsOnePicture(const std::vector<std::string>& arguments);

// Why `path` cannot be opened for reading, in the system's words ("" when
// it can).
std::string OpenFailureReason(const std::string& path);
