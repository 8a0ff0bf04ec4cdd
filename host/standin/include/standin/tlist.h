// The stand-in's list type, and the messages that nodes exchange about their
// dependencies.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "vorn/tlist.h"

template <class T>
class TList {
 public:
  void Append(T item) { items_.push_back(std::move(item)); }
  int Count() const { return static_cast<int>(items_.size()); }
  T& operator[](int index) { return items_[static_cast<std::size_t>(index)]; }
  const T& operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }
  void Clear() { items_.clear(); }

 private:
  std::vector<T> items_;
};

enum DependMessage : int {
  kDependChanged = 0,
  kDependRemoved = 1,
};
