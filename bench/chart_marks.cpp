// Speed of the chart component painting many bars with their marks on a
// large picture (3000 x 2000), and a pie of many slices with long labels:
// the layout of the marks is what grows with the number of points.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/chartkit/TChart.h"

namespace {

using namespace chartkit;

void paintBars(benchmark::State& state, bool view3D) {
    const int count = int(state.range(0));
    TChart chart;
    chart.setView3D(view3D);
    auto bars = std::make_shared<TBarSeries>();
    chart.addSeries(bars);
    for (int i = 0; i < count; ++i) bars->add(double((i * 7919) % 1000), "m" + std::to_string(i % 97), kAutoColor);
    gdi::TBitmap picture;
    picture.assignDevice(3000, 2000);
    for (auto _ : state) chart.draw(picture.canvas(), {0, 0, 3000, 2000});
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_BarsWithMarks2D(benchmark::State& state) { paintBars(state, false); }
void BM_BarsWithMarks3D(benchmark::State& state) { paintBars(state, true); }

void BM_PieWithLongLabels(benchmark::State& state) {
    TChart chart;
    auto pie = std::make_shared<TPieSeries>();
    chart.addSeries(pie);
    for (int i = 0; i < state.range(0); ++i) pie->add(10 + i, "Department number " + std::to_string(i), kAutoColor);
    gdi::TBitmap picture;
    picture.assignDevice(1024, 768);
    for (auto _ : state) chart.draw(picture.canvas(), {0, 0, 1024, 768});
}

}  // namespace

BENCHMARK(BM_BarsWithMarks2D)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarsWithMarks3D)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PieWithLongLabels)->Arg(14)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
