// The pixmora module's native part (pixmora._pixmora): Dispatch, the Object
// and Member types, the Error class and the status codes worth comparing with.
#include <Python.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/ole/Api.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/ComPtr.h"
#include "platform/ole/MessageQueue.h"
#include "python/DispatchObject.h"
#include "python/Failure.h"

namespace pyx {
namespace {

// What the runtime said about a failed creation, when it said anything.
std::string errorInfoText() {
    ole::ComPtr<IErrorInfo> info;
    // Compares with S_OK because "no error information" is S_FALSE, which is also a success code.
    // An empty result makes dispatch use the general wording for the status.
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
    ole::Bstr description;
    info->GetDescription(description.out());
    return description.utf8();
}

PyObject* dispatch(PyObject*, PyObject* args) {
    PyObject* progId = nullptr;
    if (!PyArg_ParseTuple(args, "U:Dispatch", &progId)) return nullptr;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(progId, &size);
    if (!text) return nullptr;
    const std::string name(text, std::size_t(size));
    // The name is passed on as a NUL-terminated string, so anything after a NUL would be silently
    // cut off and another class might be created.
    if (name.find('\0') != std::string::npos) {
        PyErr_SetString(PyExc_ValueError, "a ProgID cannot hold a NUL character");
        return nullptr;
    }
    const std::u16string wide = ole::toUtf16(name);
    // Clears what an earlier call on this thread may have left, so that errorInfoText does not
    // report an old failure as the reason for this one.
    SetErrorInfo(0, nullptr);
    CLSID clsid{};
    // The braced CLSID form is taken too; anything else is a ProgID.
    HRESULT hr = CLSIDFromString(wide.c_str(), &clsid);
    IDispatch* disp = nullptr;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&disp));
    if (FAILED(hr) || !disp) {
        // A creation that succeeds without a pointer still needs a failure code for the exception.
        if (SUCCEEDED(hr)) hr = E_NOINTERFACE;
        std::string reason = errorInfoText();
        if (reason.empty()) reason = describeHresult(hr, name, 0);
        return raiseError(hr, "Cannot create object " + name + ": " + reason, kModuleSource);
    }
    // Hands over the only reference to disp. progId is borrowed from args, and the wrapper takes
    // its own reference to it.
    return wrapDispatch(disp, progId);
}

// Waits while dispatching this thread's messages, as a script's Sleep does:
// objects' timers and notifications arrive only then. The interpreter stays
// held (objects take no locks), but Ctrl-C is heard within a tenth of a second.
PyObject* sleep(PyObject*, PyObject* args) {
    double ms = 0;
    if (!PyArg_ParseTuple(args, "d:Sleep", &ms)) return nullptr;
    using Clock = std::chrono::steady_clock;
    // Negative times and NaN fail the comparison and count as 0; fractions are cut, so 0.9 also
    // waits 0 ms. The cap keeps the sum in range where the clock counts 64-bit nanoseconds: 1e12
    // ms is 1e18 ns, below the limit of about 9.2e18.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms > 0 ? static_cast<long long>(std::min(ms, 1e12)) : 0);
    for (;;) {
        // Computed anew on each round, so time spent in handlers counts towards the wait. For 250
        // ms the pumps get at most 100, 100 and about 50. Less than a whole millisecond left
        // rounds down to 0 and ends the loop.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        ole::pumpMessages(static_cast<int>(std::min<long long>(left, 100)));
        // A signal handler that raises, as the one for Ctrl-C does by default, ends the wait early
        // with its exception.
        if (PyErr_CheckSignals() != 0) return nullptr;
    }
    // Sleep(0) never gets to the pump inside the loop, so this call is what lets it dispatch
    // messages.
    ole::pumpMessages(0);
    Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    {"Sleep", sleep, METH_VARARGS,
     "Sleep(milliseconds)\n\nWaits while dispatching this thread's messages (objects' timers and notifications)."},
    {"Dispatch", dispatch, METH_VARARGS,
     "Dispatch(progid) -> Object\n\nCreates the object registered under the ProgID (or braced CLSID)."},
    {nullptr, nullptr, 0, nullptr},
};

// The size of -1 says that the module keeps its state in globals, here ErrorType and the two type
// objects, and so does not support several copies in subinterpreters.
PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "pixmora._pixmora", nullptr, -1, methods};

constexpr const char* kErrorDoc =
    "A failed automation call. .hresult is the status (a signed 32-bit HRESULT: the member's own\n"
    "status when it failed, else the dispatch's), .description the message and .source where it\n"
    "came from (the object's ProgID, or 'pixmora').";

// Values stay HRESULTs and reach Python as signed numbers, as raiseError's code does, so a script
// can test error.hresult == E_FAIL directly.
struct Constant {
    const char* name;
    HRESULT value;
};
const Constant kConstants[] = {
    {"E_UNEXPECTED", E_UNEXPECTED},
    {"E_NOTIMPL", E_NOTIMPL},
    {"E_FAIL", E_FAIL},
    {"E_INVALIDARG", E_INVALIDARG},
    {"E_NOINTERFACE", E_NOINTERFACE},
    {"DISP_E_TYPEMISMATCH", DISP_E_TYPEMISMATCH},
    {"DISP_E_OVERFLOW", DISP_E_OVERFLOW},
    {"DISP_E_PARAMNOTFOUND", DISP_E_PARAMNOTFOUND},
    {"DISP_E_MEMBERNOTFOUND", DISP_E_MEMBERNOTFOUND},
    {"DISP_E_BADPARAMCOUNT", DISP_E_BADPARAMCOUNT},
    {"REGDB_E_CLASSNOTREG", REGDB_E_CLASSNOTREG},
    {"CO_E_CLASSSTRING", CO_E_CLASSSTRING},
};

}  // namespace
}  // namespace pyx

PyMODINIT_FUNC PyInit__pixmora() {
    using namespace pyx;
    // The types have to be ready before they are added to the module or any object is wrapped.
    if (!readyTypes()) return nullptr;
    PyObject* module = PyModule_Create(&moduleDef);
    if (!module) return nullptr;
    ErrorType = PyErr_NewExceptionWithDoc("pixmora.Error", kErrorDoc, nullptr, nullptr);
    // PyModule_AddObjectRef takes a reference of its own, so the global ErrorType keeps the one
    // raiseError relies on, even if a script deletes the module's Error attribute.
    if (!ErrorType || PyModule_AddObjectRef(module, "Error", ErrorType) < 0 ||
        PyModule_AddObjectRef(module, "Object", reinterpret_cast<PyObject*>(&DispatchObjectType)) < 0 ||
        PyModule_AddObjectRef(module, "Member", reinterpret_cast<PyObject*>(&BoundMemberType)) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    for (const Constant& c : kConstants) {
        if (PyModule_AddIntConstant(module, c.name, c.value) < 0) {
            Py_DECREF(module);
            return nullptr;
        }
    }
    return module;
}
