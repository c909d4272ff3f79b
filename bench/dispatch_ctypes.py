"""The same property get through ctypes alone, the way a module without a
native part would make it: what choosing a CPython extension saved.

    PYTHONPATH=build/python python3 bench/dispatch_ctypes.py [count]
"""
import ctypes
import os
import sys
import time

import pixmora  # only to find the runtime beside the build's module

n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(pixmora.__file__))))
rt = ctypes.CDLL(os.path.join(build, "libpixmora-rt.so"))


class GUID(ctypes.Structure):
    _fields_ = [("d1", ctypes.c_uint32), ("d2", ctypes.c_uint16), ("d3", ctypes.c_uint16), ("d4", ctypes.c_uint8 * 8)]


class VARIANT(ctypes.Structure):
    _fields_ = [("vt", ctypes.c_uint16), ("r1", ctypes.c_uint16), ("r2", ctypes.c_uint16), ("r3", ctypes.c_uint16),
                ("lVal", ctypes.c_int32), ("pad", ctypes.c_uint32), ("pad2", ctypes.c_uint64)]


class DISPPARAMS(ctypes.Structure):
    _fields_ = [("rgvarg", ctypes.c_void_p), ("named", ctypes.c_void_p), ("cArgs", ctypes.c_uint32),
                ("cNamed", ctypes.c_uint32)]


IID_IDispatch = GUID(0x00020400, 0, 0, (ctypes.c_uint8 * 8)(0xC0, 0, 0, 0, 0, 0, 0, 0x46))
clsid = GUID()
rt.CLSIDFromProgID(ctypes.create_string_buffer("Pixmora.Image".encode("utf-16-le") + b"\0\0"), ctypes.byref(clsid))
disp = ctypes.c_void_p()
rt.CoCreateInstance(ctypes.byref(clsid), None, 1, ctypes.byref(IID_IDispatch), ctypes.byref(disp))
vtable = ctypes.cast(ctypes.cast(disp, ctypes.POINTER(ctypes.c_void_p))[0], ctypes.POINTER(ctypes.c_void_p))
INVOKE = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint32,
                          ctypes.c_uint16, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
invoke = INVOKE(vtable[6])
WIDTH = 0x0C  # the DISPID of Image.Width
none = DISPPARAMS()
null = GUID()


def width():
    result = VARIANT()
    if invoke(disp, WIDTH, ctypes.byref(null), 0, 2, ctypes.byref(none), ctypes.byref(result), None, None) < 0:
        raise RuntimeError("Invoke failed")
    return result.lVal


start = time.perf_counter()
total = 0
for _ in range(n):
    total += width()
seconds = time.perf_counter() - start
print(f"ctypes property gets: {n} in {seconds:.3f} s = {round(n / seconds)} per second (Width = {total // n})")
