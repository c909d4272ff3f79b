// The server's creatable classes and one factory for each: what the class
// objects (server/ClassObject.h) build. Only the server includes this file; an
// object that needs another class makes it through the runtime as any client
// does (server/NewObject.h), so no object folder depends on the others.
//
// A factory builds a new object and returns its identity unknown holding one
// reference. It throws whatever the object's constructor throws.
//   server::createImage()                  a client's object, counted
//   server::createImage({.outer = unk})    aggregated under unk
//
// Putting a real object in place of its stub (server/StubObjects.h) is one line
// in server/Objects.cpp: include the object's header there and name its class
// in the alias table (`using ImageClass = TImage;`). The object is
//   class TImage final : public server::AutoObject<TImage, IImageImpl<TImage>>
// with a public default constructor (its initialisation; a throw makes the
// creation fail with E_UNEXPECTED) and public bodies (see PixmoraImpl.h).
#pragma once

#include <span>

#include "PixmoraTypeInfo.h"
#include "platform/ole/ComPtr.h"
#include "server/AutoObject.h"

namespace server {

ole::ComPtr<IUnknown> createImage(const Creation& how = {});
ole::ComPtr<IUnknown> createGif(const Creation& how = {});
ole::ComPtr<IUnknown> createChart(const Creation& how = {});
ole::ComPtr<IUnknown> createChartX(const Creation& how = {});
ole::ComPtr<IUnknown> createPieSerie(const Creation& how = {});
ole::ComPtr<IUnknown> createBarSerie(const Creation& how = {});
ole::ComPtr<IUnknown> createGDI(const Creation& how = {});
ole::ComPtr<IUnknown> createCapture(const Creation& how = {});

struct ObjectClass {
    const ole::CoclassDesc* coclass;  // name, CLSID, description, interface
    ole::ComPtr<IUnknown> (*create)(const Creation& how);
};

// The classes with a class object, in load order: Image, Gif, Chart, ChartX,
// PieSerie, BarSerie, GDI, Capture. (Jpg is declared in the type library only.)
std::span<const ObjectClass> objectClasses() noexcept;

}  // namespace server
