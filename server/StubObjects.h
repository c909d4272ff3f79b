// Stand-ins for the classes whose layer has not built its object yet. Each is
// creatable and fully dispatchable; every member fails with "Not implemented"
// (E_NOTIMPL) through the ordinary error path. server/Objects.cpp swaps a stub
// for the real class once it exists.
#pragma once

#include "PixmoraImpl.h"
#include "server/AutoObject.h"

namespace server::stubs {

class TImageStub final : public AutoObject<TImageStub, IImageImpl<TImageStub>> {};
class TGifStub final : public AutoObject<TGifStub, IGifImpl<TGifStub>> {};
class TChartStub final : public AutoObject<TChartStub, IChartImpl<TChartStub>> {};
class TChartXStub final : public AutoObject<TChartXStub, IChartXImpl<TChartXStub>> {};
class TPieSerieStub final : public AutoObject<TPieSerieStub, IPieSerieImpl<TPieSerieStub>> {};
class TBarSerieStub final : public AutoObject<TBarSerieStub, IBarSerieImpl<TBarSerieStub>> {};
class TGDIStub final : public AutoObject<TGDIStub, IGDIImpl<TGDIStub>> {};
class TCaptureStub final : public AutoObject<TCaptureStub, ICaptureImpl<TCaptureStub>> {};

}  // namespace server::stubs
