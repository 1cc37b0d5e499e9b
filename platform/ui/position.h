// Positions in the class library's lists (views, documents, templates) and
// the one walk over them: the first position, then each GetNext... call
// takes the element there and moves the position on; null after the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

struct PositionTag;
using POSITION = PositionTag*;

// A position is the 1-based index of the next element, so a list that
// changes between calls never leaves it dangling (it ends instead).
template <class List>
POSITION FirstPosition(const List& list) {
  return list.empty() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t{1});
}

// The element at the position, or null past the end; the position moves to
// the next element, or to null after the last.
template <class List>
const typename List::value_type* NextAtPosition(const List& list, POSITION& position) {
  const auto index = reinterpret_cast<std::uintptr_t>(position);
  if (index == 0 || index > list.size()) {
    position = nullptr;
    return nullptr;
  }
  const auto it = std::next(list.begin(), static_cast<std::ptrdiff_t>(index - 1));
  position = index < list.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
  return &*it;
}
