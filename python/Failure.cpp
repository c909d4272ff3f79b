#include "python/Failure.h"

#include <cstdio>

#include "platform/ole/Bstr.h"

namespace pyx {

PyObject* ErrorType = nullptr;

PyObject* raiseError(HRESULT hr, const std::string& description, const std::string& source) {
    PyObject* text = PyUnicode_DecodeUTF8(description.data(), Py_ssize_t(description.size()), "replace");
    PyObject* from = PyUnicode_DecodeUTF8(source.data(), Py_ssize_t(source.size()), "replace");
    PyObject* code = PyLong_FromLong(hr);
    PyObject* error = text && from && code ? PyObject_CallOneArg(ErrorType, text) : nullptr;
    if (error && PyObject_SetAttrString(error, "hresult", code) == 0 &&
        PyObject_SetAttrString(error, "description", text) == 0 && PyObject_SetAttrString(error, "source", from) == 0)
        PyErr_SetObject(ErrorType, error);
    Py_XDECREF(error);
    Py_XDECREF(code);
    Py_XDECREF(from);
    Py_XDECREF(text);
    return nullptr;
}

PyObject* raiseInvokeFailure(HRESULT hr, EXCEPINFO& ei, std::uint32_t argErr, std::uint32_t cArgs,
                             const std::string& member, const std::string& fallbackSource) {
    HRESULT number = hr;
    std::string description, source;
    if (hr == DISP_E_EXCEPTION) {
        number = ei.scode != 0 ? ei.scode : (ei.wCode != 0 ? static_cast<HRESULT>(ei.wCode) : hr);
        description = ole::toUtf8(ei.bstrDescription);
        source = ole::toUtf8(ei.bstrSource);
        if (description.empty()) description = describeHresult(number, member, 0);
    } else {
        description = describeHresult(hr, member, argErr < cArgs ? cArgs - argErr : 0);
    }
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrHelpFile);
    ei = EXCEPINFO{};
    if (source.empty()) source = fallbackSource.empty() ? kModuleSource : fallbackSource;
    return raiseError(number, description, source);
}

}  // namespace pyx
