#include "platform/gdi/Polygons.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace gdi {

namespace {

struct Edge {
    int first, last;  // visible rows whose centre line the edge spans
    double x0, y0, slope;
};

}  // namespace

void fillAlternate(std::span<const PointD> polygon, SpanSet& out) {
    alternateRuns(polygon, out.width(), out.height(),
                  [&](int y, std::int64_t x0, std::int64_t x1) { out.add(y, x0, x1); });
}

void alternateRuns(std::span<const PointD> polygon, int width, int height,
                   const std::function<void(int y, std::int64_t x0, std::int64_t x1)>& run) {
    const std::size_t n = polygon.size();
    if (n < 3) return;
    // An edge spans the rows from its top (in) to its bottom (out); only the
    // visible rows are kept, so far-away coordinates cost nothing.
    std::vector<Edge> edges;
    for (std::size_t i = 0; i < n; ++i) {
        PointD a = polygon[i], b = polygon[(i + 1) % n];
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        const double first = std::max(std::ceil(a.y), 0.0);
        const double last = std::min(std::ceil(b.y) - 1, double(height) - 1);
        if (first > last) continue;
        edges.push_back({int(first), int(last), a.x, a.y, (b.x - a.x) / (b.y - a.y)});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.first < b.first; });

    constexpr double kEps = 1e-6;
    const double right = double(width);
    std::vector<const Edge*> active;
    std::vector<double> xs;
    std::size_t next = 0;
    int y = edges.empty() ? 0 : edges.front().first;
    while (next < edges.size() || !active.empty()) {
        if (active.empty()) y = std::max(y, edges[next].first);
        while (next < edges.size() && edges[next].first <= y) active.push_back(&edges[next++]);
        xs.clear();
        for (const Edge* e : active) xs.push_back(e->x0 + (y - e->y0) * e->slope);
        std::sort(xs.begin(), xs.end());
        // A closed ring crosses every row's centre line an even number of times.
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            const double x0 = std::clamp(std::ceil(xs[i] - kEps), -1.0, right);
            const double x1 = std::clamp(std::ceil(xs[i + 1] - kEps), -1.0, right);
            if (x0 < x1) run(y, std::int64_t(x0), std::int64_t(x1));
        }
        std::erase_if(active, [y](const Edge* e) { return e->last <= y; });
        ++y;
    }
}

}  // namespace gdi
