/*
 * Turns failed automation calls into Python exceptions. raiseInvokeFailure extracts the details of
 * an Invoke failure and passes them to raiseError, which builds the exception object. ErrorType
 * must have been created before either is called.
 */
#include "python/Failure.h"

#include <cstdio>

#include "platform/ole/Bstr.h"

namespace pyx {

PyObject* ErrorType = nullptr;

PyObject* raiseError(HRESULT hr, const std::string& description, const std::string& source) {
    // Invalid UTF-8 is replaced, so a badly encoded description cannot hide the failure itself.
    PyObject* text = PyUnicode_DecodeUTF8(description.data(), Py_ssize_t(description.size()), "replace");
    PyObject* from = PyUnicode_DecodeUTF8(source.data(), Py_ssize_t(source.size()), "replace");
    PyObject* code = PyLong_FromLong(hr);
    PyObject* error = text && from && code ? PyObject_CallOneArg(ErrorType, text) : nullptr;
    // If an attribute cannot be set, that step's own exception stays pending instead.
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
    ole::InvokeFailure f = ole::invokeFailureOf(hr, ei, argErr, cArgs, member);
    // Freed only after the details have been extracted above. Resetting the structure then keeps a
    // later cleanup from freeing the strings twice.
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrHelpFile);
    ei = EXCEPINFO{};
    if (f.source.empty()) f.source = fallbackSource.empty() ? kModuleSource : fallbackSource;
    return raiseError(f.number, f.description, f.source);
}

}  // namespace pyx
