"""The pixmora module's conventions: attributes, calls with keywords and
defaults, indexed properties, bytes, out parameters, errors and lifetimes."""
import array
import decimal
import gc
import subprocess
import sys

import pytest

import pixmora


@pytest.fixture
def img():
    image = pixmora.Dispatch("Pixmora.Image")
    image.Width, image.Height = 40, 30
    return image


def live():
    """Objects alive in the host's test server (besides the one asking)."""
    gc.collect()
    return pixmora.Dispatch("PixmoraTest.Typed").Live - 1


# --- attributes -------------------------------------------------------------

def test_properties_read_and_write_as_attributes(img):
    assert (img.Width, img.Height) == (40, 30)
    img.FontName = "Żółw 🐢"  # text both ways, outside the BMP too
    assert img.FontName == "Żółw 🐢"
    img.Monochrome = True
    assert img.Monochrome is True
    assert img.width == img.WIDTH == 40  # names match without regard to case
    chart = pixmora.Dispatch("Pixmora.ChartX")
    chart.View3d = False
    assert chart.View3d is False


@pytest.mark.parametrize("action, error, text", [
    (lambda o: o.NoSuchMember, AttributeError, "NoSuchMember"),
    (lambda o: setattr(o, "NoSuchMember", 1), AttributeError, "NoSuchMember"),
    (lambda o: setattr(o, "Pixel", 1), AttributeError, "SetPixel"),
    (lambda o: delattr(o, "Width"), AttributeError, "deleted"),
    (lambda o: setattr(o, "GetBitmap", 1), AttributeError, "read-only"),
    (lambda o: setattr(o, "Width", object()), TypeError, "object"),
    (lambda o: setattr(o, "Width", [1, 2]), TypeError, "list"),
])
def test_attribute_misuse_is_a_python_error(img, action, error, text):
    with pytest.raises(error, match=text):
        action(img)


def test_dir_lists_members_and_indexed_setters(img):
    names = dir(img)
    assert {"Width", "Ellipse", "Pixel", "SetPixel", "LoadJpgInfo"} <= set(names)
    assert "SetWidth" not in names  # only indexed properties have a Set<Name>
    assert repr(img).startswith("<pixmora.Object Pixmora.Image")
    assert "Ellipse" in repr(img.Ellipse)


# --- calls --------------------------------------------------------------------

def test_methods_take_keywords_and_declared_defaults(img):
    img.Ellipse(X1=2, Y1=2, X2=38, Y2=28)
    default = img.GetJpg()
    assert default == img.GetJpg(-1) == img.GetJpg(Quality=-1)
    assert img.GetJpg(quality=20) == img.GetJpg(20) != default  # keywords match without regard to case
    img.Resize(160, StrechMethod=5)  # NewHeight left out between them: its default keeps the proportions
    assert (img.Width, img.Height) == (160, 120)


@pytest.mark.parametrize("call, text", [
    (lambda o: o.Ellipse(1, 2, 3), "missing required argument 'Y2'"),
    (lambda o: o.Ellipse(1, 2, 3, 4, 5), "at most 4 arguments"),
    (lambda o: o.Ellipse(1, 2, 3, 4, Y1=2), "multiple values for argument 'Y1'"),
    (lambda o: o.Ellipse(1, 2, 3, Nope=4), "unexpected keyword argument 'Nope'"),
    (lambda o: o.SetPixel(1, 2), "missing required argument 'Value'"),
])
def test_wrong_calls_are_type_errors(img, call, text):
    with pytest.raises(TypeError, match=text):
        call(img)


def test_indexed_properties_read_as_calls_and_write_through_set(img):
    img.SetPixel(3, 4, 0x123456)
    assert img.Pixel(3, 4) == 0x123456
    img.SetPixel(X=5, Y=6, Value=0xABCDEF)
    assert img.Pixel(Y=6, X=5) == 0xABCDEF


def test_objects_pass_as_arguments_and_compare_by_identity(img):
    gif = pixmora.Dispatch("Pixmora.Gif")
    assert gif.AddImageFrame(img, 100) == 0  # the frame's index
    assert gif.AddImageFrame(Image=img, Interval=50) == 1
    chart = pixmora.Dispatch("Pixmora.Chart")
    first, second = chart.Image, chart.Image
    assert first == second and hash(first) == hash(second)
    assert first != img


# --- values -------------------------------------------------------------------

def test_byte_arrays_are_bytes_both_ways(img):
    img.SetPixel(1, 1, 0x0000FF)
    bmp = img.GetBitmap()
    assert isinstance(bmp, bytes) and bmp[:2] == b"BM"
    for form in (bmp, bytearray(bmp), memoryview(bmp), array.array("B", bmp)):
        other = pixmora.Dispatch("Pixmora.Image")
        other.SetBitmap(form)
        assert other.GetBitmap() == bmp
    with pytest.raises(TypeError, match="buffers of bytes"):
        img.SetBitmap(array.array("i", [1, 2, 3]))


def test_values_keep_their_types_through_an_object():
    echo = pixmora.Dispatch("PixmoraTest.Typed").Echo
    for value in (None, True, False, 7, -2**31, 2**40, 2**63, 2.5, "tekst ąę", b"\x00\x01\xff"):
        assert echo(value) == value and type(echo(value)) is type(value), value
    assert echo(decimal.Decimal("12.3456")) == decimal.Decimal("12.3456")
    assert pixmora.Dispatch("PixmoraTest.Typed").Items() == [1, "two", 2.5, True, [3, 4]]
    assert pixmora.Dispatch("PixmoraTest.Typed").Length("🐢") == 2  # UTF-16 units


def test_out_parameters_come_back_after_the_result(img, tmp_path):
    path = str(tmp_path / "small.jpg")
    img.SaveJpg(path, 70)
    width, height, quality = img.LoadJpgInfo(path)  # no result: the out values alone
    assert (width, height) == (40, 30) and abs(quality - 70) <= 2  # the quality is an estimate
    assert img.LoadJpgInfo(FileName=path) == (width, height, quality)


# --- errors -------------------------------------------------------------------

def test_a_failing_member_raises_pixmora_error(img, tmp_path):
    missing = str(tmp_path / "missing.jpg")
    with pytest.raises(pixmora.Error) as caught:
        img.LoadJpg(missing)
    e = caught.value
    assert (e.hresult, e.description, e.source) == (pixmora.E_UNEXPECTED, "Cannot open file " + missing, "Pixmora.Image")
    assert str(e) == e.description


@pytest.mark.parametrize("action, hresult, description, source", [
    (lambda o: setattr(o, "Width", "wide"), pixmora.DISP_E_TYPEMISMATCH, "Type mismatch (argument 1)", "Pixmora.Image"),
    (lambda o: setattr(o, "Width", 2**40), pixmora.DISP_E_OVERFLOW, "Overflow (argument 1)", "Pixmora.Image"),
    (lambda o: o.Ellipse(1, 2, "three", 4), pixmora.DISP_E_TYPEMISMATCH, "Type mismatch (argument 3)", "Pixmora.Image"),
    (lambda o: pixmora.Dispatch("Pixmora.Nothing"), pixmora.CO_E_CLASSSTRING,
     "Cannot create object Pixmora.Nothing: Invalid class string", "pixmora"),
    (lambda o: pixmora.Dispatch("{00000000-0000-0000-0000-000000000001}"), pixmora.REGDB_E_CLASSNOTREG,
     "Cannot create object {00000000-0000-0000-0000-000000000001}: Class not registered", "pixmora"),
    (lambda o: pixmora.Dispatch("PixmoraTest.Typed").Fail("it broke"), pixmora.E_UNEXPECTED, "it broke", "PixmoraTest.Typed"),
])
def test_failures_carry_status_description_and_source(img, action, hresult, description, source):
    with pytest.raises(pixmora.Error) as caught:
        action(img)
    e = caught.value
    assert (e.hresult, e.description, e.source) == (hresult, description, source)


def test_a_nul_in_a_progid_is_refused():
    with pytest.raises(ValueError):
        pixmora.Dispatch("Pixmora.Image\0")


# --- objects without parameter tables or type information ----------------------

@pytest.mark.parametrize("progid", ["PixmoraTest.Object", "PixmoraTest.Typed"])
def test_objects_described_less_work_by_position(progid):
    obj = pixmora.Dispatch(progid)
    obj.Value = 42
    assert obj.Value == 42
    assert obj.Add(1) == 111 and obj.Add(1, 2) == 103 and obj.Add(1, 2, 3) == 6
    assert obj.Reverse(b"abc") == b"cba"
    assert obj.Cell(2, 3) == obj.cell(2, 3)
    with pytest.raises(pixmora.Error) as caught:
        obj.Fail("no")
    assert (caught.value.description, caught.value.source) == ("no", progid)


# --- lifetimes ----------------------------------------------------------------

def test_objects_are_released_when_python_drops_them():
    base = live()
    obj = pixmora.Dispatch("PixmoraTest.Typed")
    child = obj.Child()
    assert live() == base + 2
    member = obj.Add  # a bound member keeps its object
    del obj
    assert live() == base + 2
    del member
    assert live() == base + 1
    del child
    gc.collect()
    assert live() == base


def test_the_library_can_unload_once_every_object_is_gone():
    # In a process of its own, so that nothing else holds an object.
    script = """
import ctypes, os, pixmora
library = ctypes.CDLL(os.environ["PIXMORA_SERVER_LIBRARY"])  # the copy already loaded
chart = pixmora.Dispatch("Pixmora.Chart")
picture = chart.Image
del chart  # the Image it made lives on with its last reference
assert library.DllCanUnloadNow() == 1
draw = picture.Ellipse
del picture  # the bound member still holds it
assert library.DllCanUnloadNow() == 1
del draw
assert library.DllCanUnloadNow() == 0
"""
    subprocess.run([sys.executable, "-c", script], check=True)


def test_sleep_dispatches_the_threads_messages():
    obj = pixmora.Dispatch("PixmoraTest.Typed")
    obj.StartTimer(20)
    assert obj.Ticks == 0  # timers fire only while the thread dispatches
    pixmora.Sleep(200)
    assert obj.Ticks > 0
