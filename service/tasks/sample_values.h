// The values of one chart sample, in the order the caller gave them.
//
// Every calculator offers a sample of two values once a second, and each
// day store keeps the latest one and a list of stored ones. Holding up to
// kInlineCount values inside the object makes keeping a sample a few stores
// instead of a heap allocation or a vector assignment; longer samples spill
// to the heap and behave the same.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class CSampleValues {
 public:
  using value_type = double;
  using size_type = std::size_t;
  using iterator = double*;
  using const_iterator = const double*;

  static constexpr std::size_t kInlineCount = 2;

  CSampleValues() = default;
  CSampleValues(std::initializer_list<double> values) { assign(values); }
  CSampleValues(const std::vector<double>& values) { assign(values); }
  CSampleValues(const CSampleValues& other) { assign(other.view()); }
  CSampleValues(CSampleValues&& other) noexcept
      : inline_(other.inline_), spill_(std::move(other.spill_)), count_(other.count_) {
    other.count_ = 0;
  }
  CSampleValues& operator=(const CSampleValues& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  CSampleValues& operator=(CSampleValues&& other) noexcept {
    if (this != &other) {
      inline_ = other.inline_;
      spill_ = std::move(other.spill_);
      count_ = other.count_;
      other.count_ = 0;
    }
    return *this;
  }
  CSampleValues& operator=(const std::vector<double>& values) {
    assign(values);
    return *this;
  }
  ~CSampleValues() = default;

  void assign(std::span<const double> values) {
    const std::size_t count = values.size();
    if (count > kInlineCount) {
      // The heap block holds exactly count_ values. A new one is filled
      // before the old one goes, so `values` may be this object's own.
      if (spill_ && count == count_) {
        if (values.data() != spill_.get()) std::copy(values.begin(), values.end(), spill_.get());
      } else {
        auto block = std::make_unique_for_overwrite<double[]>(count);
        std::copy(values.begin(), values.end(), block.get());
        spill_ = std::move(block);
      }
    } else {
      // Spelled out so that the usual two values become two plain stores,
      // not a call to a general copy routine.
      if (count > 0) inline_[0] = values[0];
      if (count > 1) inline_[1] = values[1];
      if (spill_) spill_.reset();
    }
    count_ = count;
  }
  void clear() {
    count_ = 0;
    spill_.reset();
  }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Values this object holds without allocating.
  std::size_t capacity() const { return isInline() ? kInlineCount : count_; }

  double* data() { return isInline() ? inline_.data() : spill_.get(); }
  const double* data() const { return isInline() ? inline_.data() : spill_.get(); }
  double& operator[](std::size_t i) { return data()[i]; }
  const double& operator[](std::size_t i) const { return data()[i]; }
  iterator begin() { return data(); }
  iterator end() { return data() + count_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + count_; }
  std::span<const double> view() const { return {data(), count_}; }

  // Element-wise ==, as for a std::vector: a NaN never equals anything.
  friend bool operator==(const CSampleValues& a, const CSampleValues& b) {
    return std::ranges::equal(a.view(), b.view());
  }
  friend bool operator==(const CSampleValues& a, const std::vector<double>& b) {
    return std::ranges::equal(a.view(), b);
  }

 private:
  bool isInline() const { return count_ <= kInlineCount; }

  // Values up to kInlineCount; beyond that spill_ holds all of them.
  std::array<double, kInlineCount> inline_{};
  std::unique_ptr<double[]> spill_;
  std::size_t count_ = 0;
};
