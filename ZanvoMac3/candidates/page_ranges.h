// PageRanges: the pages of a candidate list computed so far. A page is as
// many candidates as the layout could fit from its first one, so its length
// is known only once it has been laid out; turning back reuses the stored
// range.
//
// Invariants: the first range starts at 0; each further range starts where
// the previous one ends; no range is longer than ten.
#ifndef ZANVO_ZANVOMAC3_CANDIDATES_PAGE_RANGES_H_
#define ZANVO_ZANVOMAC3_CANDIDATES_PAGE_RANGES_H_

#include <optional>
#include <vector>

namespace zanvo::candidates {

struct PageRange {
  int location = 0;
  int length = 0;

  int end() const { return location + length; }
  bool operator==(const PageRange&) const = default;
};

class PageRanges {
 public:
  // Page 0 with `length` candidates.
  void reset(int length) { ranges_.assign(1, {0, length}); }
  void clear() { ranges_.clear(); }

  int count() const { return static_cast<int>(ranges_.size()); }
  bool has(int page) const { return page >= 0 && page < count(); }
  const PageRange& at(int page) const { return ranges_.at(page); }
  // Where the next page not yet computed starts (0 when none is).
  int nextStart() const { return ranges_.empty() ? 0 : ranges_.back().end(); }
  void append(int length) { ranges_.push_back({nextStart(), length}); }

 private:
  std::vector<PageRange> ranges_;
};

}  // namespace zanvo::candidates

#endif  // ZANVO_ZANVOMAC3_CANDIDATES_PAGE_RANGES_H_
