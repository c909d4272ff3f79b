#include "platform/gdi/SpanSet.h"

#include <algorithm>
#include <cstddef>

namespace gdi {

void SpanSet::add(std::int64_t y, std::int64_t x0, std::int64_t x1) {
    if (!rowVisible(y)) return;
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, width_);
    if (x0 >= x1) return;
    if (sorted_ && !spans_.empty()) {
        const Span& last = spans_.back();
        if (last.y > y || (last.y == y && last.x1 > x0)) sorted_ = false;
    }
    spans_.push_back({int(y), int(x0), int(x1)});
    // Many overlapping runs (wide strokes of long point lists) are merged as
    // they come, so memory follows the covered area, not the work done.
    if (spans_.size() > compactAt_) {
        normalize();
        compactAt_ = std::max<std::size_t>(2 * spans_.size(), kFirstCompaction);
    }
}

void SpanSet::addPixel(std::int64_t x, std::int64_t y) {
    if (!rowVisible(y) || x < 0 || x >= width_) return;
    if (!spans_.empty()) {
        Span& last = spans_.back();
        if (last.y == y && last.x1 == x) {
            ++last.x1;
            return;
        }
        if (last.y == y && last.x0 == x + 1) {
            --last.x0;
            sorted_ = sorted_ && (spans_.size() == 1 || spans_[spans_.size() - 2].y < y ||
                                  spans_[spans_.size() - 2].x1 <= last.x0);
            return;
        }
    }
    add(y, x, x + 1);
}

void SpanSet::add(const SpanSet& other) {
    for (const Span& s : other.spans()) add(s.y, s.x0, s.x1);
}

namespace {

// Sorts by row, then column. Outlines come in line order, a pixel a run: the
// runs are dealt into their rows first (a counting sort, when the rows they
// cover are not many more than the runs), leaving a few to order in each row.
void sortByRow(std::vector<Span>& spans) {
    auto byColumn = [](const Span& a, const Span& b) { return a.x0 < b.x0; };
    auto byRow = [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; };
    if (spans.size() < 2) return;
    int top = spans.front().y, bottom = top;
    for (const Span& s : spans) {
        top = std::min(top, s.y);
        bottom = std::max(bottom, s.y);
    }
    const std::size_t rows = std::size_t(std::int64_t(bottom) - top) + 1;
    if (rows > 4 * spans.size() + 1024) {
        std::sort(spans.begin(), spans.end(), byRow);
        return;
    }
    std::vector<std::size_t> start(rows + 1, 0);
    for (const Span& s : spans) ++start[std::size_t(s.y - top) + 1];
    for (std::size_t r = 1; r <= rows; ++r) start[r] += start[r - 1];
    std::vector<Span> dealt(spans.size());
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (const Span& s : spans) dealt[next[std::size_t(s.y - top)]++] = s;
    for (std::size_t r = 0; r < rows; ++r)
        if (start[r + 1] - start[r] > 1) std::sort(dealt.begin() + std::ptrdiff_t(start[r]), dealt.begin() + std::ptrdiff_t(start[r + 1]), byColumn);
    spans.swap(dealt);
}

}  // namespace

void SpanSet::normalize() const {
    if (sorted_) {
        // Appended in order, but touching runs may still wait to be merged.
        bool touching = false;
        for (std::size_t i = 1; i < spans_.size() && !touching; ++i)
            touching = spans_[i].y == spans_[i - 1].y && spans_[i].x0 <= spans_[i - 1].x1;
        if (!touching) return;
    }
    sortByRow(spans_);
    std::vector<Span> merged;
    merged.reserve(spans_.size());
    for (const Span& s : spans_) {
        if (!merged.empty() && merged.back().y == s.y && s.x0 <= merged.back().x1)
            merged.back().x1 = std::max(merged.back().x1, s.x1);
        else
            merged.push_back(s);
    }
    spans_.swap(merged);
    sorted_ = true;
}

const std::vector<Span>& SpanSet::spans() const {
    normalize();
    return spans_;
}

void SpanSet::subtract(const SpanSet& other) {
    const auto& cut = other.spans();
    normalize();
    if (cut.empty() || spans_.empty()) return;
    std::vector<Span> out;
    out.reserve(spans_.size());
    std::size_t j = 0;
    for (const Span& s : spans_) {
        while (j < cut.size() && (cut[j].y < s.y || (cut[j].y == s.y && cut[j].x1 <= s.x0))) ++j;
        int x = s.x0;
        for (std::size_t k = j; k < cut.size() && cut[k].y == s.y && cut[k].x0 < s.x1; ++k) {
            if (cut[k].x0 > x) out.push_back({s.y, x, cut[k].x0});
            x = std::max(x, cut[k].x1);
        }
        if (x < s.x1) out.push_back({s.y, x, s.x1});
    }
    spans_.swap(out);
}

}  // namespace gdi
