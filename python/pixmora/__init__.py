"""Pixmora's automation objects in Python.

    import pixmora
    img = pixmora.Dispatch("Pixmora.Image")
    img.Width, img.Height = 400, 300        # properties are attributes
    img.Ellipse(20, 20, 200, 200)           # methods take positional ...
    img.SaveJpg("out.jpg", Quality=85)      # ... and keyword arguments; omitted ones take their defaults
    colour = img.Pixel(10, 10)              # indexed properties read as calls
    img.SetPixel(10, 10, 0x0000FF)          # and are written through Set<Name>
    data = img.GetJpg()                     # byte arrays are bytes, both ways
    w, h, q = img.LoadJpgInfo("out.jpg")    # [out] parameters come back in a tuple, after the result if any

A failed call raises pixmora.Error with .hresult, .description and .source.
pixmora.Sleep(ms) waits while dispatching the thread's messages, so that
objects' timers and notifications (the Capture object's) arrive.
Objects are released when Python drops them. The classes must be registered
(`pixmora register`); the registry is found as for every other client.
"""

from ._pixmora import (  # noqa: F401
    Dispatch,
    Error,
    Sleep,
    Member,
    Object,
    CO_E_CLASSSTRING,
    DISP_E_BADPARAMCOUNT,
    DISP_E_MEMBERNOTFOUND,
    DISP_E_OVERFLOW,
    DISP_E_PARAMNOTFOUND,
    DISP_E_TYPEMISMATCH,
    E_FAIL,
    E_INVALIDARG,
    E_NOINTERFACE,
    E_NOTIMPL,
    E_UNEXPECTED,
    REGDB_E_CLASSNOTREG,
)

__all__ = ["Dispatch", "Error", "Object", "Member", "Sleep"]
