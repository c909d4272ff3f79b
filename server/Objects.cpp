/*
 * Ties each creatable coclass to the C++ class that implements it and to the function that builds
 * it. The aliases choose the implementation, the create functions pass it to makeObject, and the
 * table pairs those functions with the type descriptions that class objects are built from.
 */
#include "server/Objects.h"

#include "server/StubObjects.h"
// The real objects, as their layers build them:
#include "image/TImage.h"
#include "gif/TGif.h"
#include "charts/TChartX.h"
#include "charts/TPieSerie.h"
#include "charts/TBarSerie.h"
#include "charts/TChart.h"
#include "gdiplus/TGDI.h"
#include "capture/TCapture.h"

namespace server {
namespace {

// The implementing class of each coclass: a stub until the real one exists.
using ImageClass = TImage;
using GifClass = TGif;
using ChartClass = TChart;
using ChartXClass = TChartX;
using PieSerieClass = TPieSerie;
using BarSerieClass = TBarSerie;
using GDIClass = TGDI;
using CaptureClass = TCapture;

// The order of the rows matters: class objects are created in this order, and registration walks
// them in reverse.
constexpr ObjectClass classes[] = {
    {&pixmora_tlb::coclass_Image, &createImage},       {&pixmora_tlb::coclass_Gif, &createGif},
    {&pixmora_tlb::coclass_Chart, &createChart},       {&pixmora_tlb::coclass_ChartX, &createChartX},
    {&pixmora_tlb::coclass_PieSerie, &createPieSerie}, {&pixmora_tlb::coclass_BarSerie, &createBarSerie},
    {&pixmora_tlb::coclass_GDI, &createGDI},           {&pixmora_tlb::coclass_Capture, &createCapture},
};

}  // namespace

// Each factory is a plain function, so its address fits the create pointer in the table.
// makeObject instantiates the class here, which is why the full headers are included above.
ole::ComPtr<IUnknown> createImage(const Creation& how) { return makeObject<ImageClass>(how); }
ole::ComPtr<IUnknown> createGif(const Creation& how) { return makeObject<GifClass>(how); }
ole::ComPtr<IUnknown> createChart(const Creation& how) { return makeObject<ChartClass>(how); }
ole::ComPtr<IUnknown> createChartX(const Creation& how) { return makeObject<ChartXClass>(how); }
ole::ComPtr<IUnknown> createPieSerie(const Creation& how) { return makeObject<PieSerieClass>(how); }
ole::ComPtr<IUnknown> createBarSerie(const Creation& how) { return makeObject<BarSerieClass>(how); }
ole::ComPtr<IUnknown> createGDI(const Creation& how) { return makeObject<GDIClass>(how); }
ole::ComPtr<IUnknown> createCapture(const Creation& how) { return makeObject<CaptureClass>(how); }

// The span views a static array, so it stays valid for callers that keep references to its
// elements, as ClassObject does.
std::span<const ObjectClass> objectClasses() noexcept { return classes; }

}  // namespace server
