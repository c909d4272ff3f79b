// The standard dispatch and the object base, on the small test library.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Invoke.h"
#include "TTest.h"
#include "server/ClassObject.h"
#include "platform/ole/Bstr.h"
#include "platform/ole/Variant.h"

namespace {

// Drives a small test object through IDispatch and checks conversions, defaults, named arguments,
// results and error reports. A test usually starts with a fresh object, sends a member id, flags
// and arguments through invoke, then reads the Call that comes back for the HRESULT, the result
// and the error details. What a member stored is checked on the concrete object behind the
// interface pointer. Later tests go past dispatch to the type information, the raw method table,
// aggregation and the class factory. TTest::throwOnCreate is static, so a test that sets it must
// clear it before another object is built.
ole::ComPtr<ITest> newTest() { return server::makeObject<TTest>().as<ITest>(); }
// The downcast is unchecked and holds because the pointers handed in here come from newTest, which
// makes a TTest.
TTest& object(const ole::ComPtr<ITest>& p) { return static_cast<TTest&>(*p.get()); }

// Any other type gives a marker, so a wrong result type fails the comparison instead of reading
// bstrVal from a union that holds something else.
std::string text(const ole::Variant& v) { return v.vt() == VT_BSTR ? ole::toUtf8(v.get()->bstrVal) : "<not text>"; }

constexpr std::uint16_t GET = DISPATCH_PROPERTYGET;
constexpr std::uint16_t PUT = DISPATCH_PROPERTYPUT;
constexpr std::uint16_t METHOD = DISPATCH_METHOD;

TEST(Dispatch, NamesResolveWithoutRegardToCase) {
    auto t = newTest();
    // The first name is the member, the later ones are its parameters, whose ids are their
    // positions: Cell with y gives member 4 and position 1.
    struct Case {
        std::vector<std::u16string> names;
        HRESULT hr;
        std::vector<DISPID> ids;
    };
    // An unknown parameter fails the call but the other names are still resolved, as in 7,
    // unknown, 0. With an unknown member there is nothing to look parameters up in, so A is
    // unknown there too.
    const Case cases[] = {
        {{u"number"}, S_OK, {1}},
        {{u"NUMBER"}, S_OK, {1}},
        {{u"aDd", u"b", u"A"}, S_OK, {7, 1, 0}},
        {{u"cell", u"y"}, S_OK, {4, 1}},
        {{u"Delete", u"index"}, S_OK, {13, 0}},
        {{u"nosuch", u"A"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN, DISPID_UNKNOWN}},
        {{u"Add", u"C", u"A"}, DISP_E_UNKNOWNNAME, {7, DISPID_UNKNOWN, 0}},
        {{u"Add", u"Sum"}, DISP_E_UNKNOWNNAME, {7, DISPID_UNKNOWN}},  // the retval is no argument
    };
    for (const Case& c : cases) {
        std::vector<LPOLESTR> names;
        // The interface takes non-const strings, hence the cast. The pointers are borrowed from
        // the case, which outlives the call.
        for (const auto& n : c.names) names.push_back(const_cast<LPOLESTR>(n.c_str()));
        // The filler 12345 is no expected id, so an entry the call leaves unwritten shows up as a
        // mismatch.
        std::vector<DISPID> ids(names.size(), 12345);
        EXPECT_EQ(t->GetIDsOfNames(IID_IDispatch, names.data(), static_cast<std::uint32_t>(names.size()),
                                   LOCALE_USER_DEFAULT, ids.data()),
                  c.hr)
            << ole::toUtf8(c.names[0]);
        EXPECT_EQ(ids, c.ids) << ole::toUtf8(c.names[0]);
    }
}

TEST(Dispatch, PropertiesGetAndPut) {
    auto t = newTest();
    Call put;
    // The new value of a property travels as the named argument DISPID_PROPERTYPUT, and the
    // positional list stays empty.
    invoke(put, t.get(), 1, PUT, {}, {{DISPID_PROPERTYPUT, ole::Variant(std::int32_t(5))}});
    EXPECT_EQ(put.hr, S_OK);
    EXPECT_EQ(put.result.vt(), VT_EMPTY);

    // A getter answers a method call too; a method answers a property get.
    for (std::uint16_t flags : {GET, METHOD, std::uint16_t(METHOD | GET)}) {
        // A new Call in each round keeps the result of the previous flags from passing for this
        // one.
        Call get;
        invoke(get, t.get(), 1, flags, {});
        ASSERT_EQ(get.hr, S_OK) << flags;
        EXPECT_EQ(get.result.vt(), VT_I4);
        EXPECT_EQ(get.result.get()->lVal, 5);
    }
    Call add;
    // Member 7 is a method called with the property-get flag alone; it still runs and adds 1 and
    // 2.
    invoke(add, t.get(), 7, GET, {ole::Variant(std::int32_t(1)), ole::Variant(std::int32_t(2))});
    EXPECT_EQ(add.hr, S_OK);
    EXPECT_EQ(add.result.get()->lVal, 3);

    // Text goes through UTF-8 both ways; booleans are any non-zero.
    Call putText, getText, putFlag, getFlag;
    invoke(putText, t.get(), 2, PUT, {}, {{DISPID_PROPERTYPUT, ole::Variant("zażółć gęślą jaźń")}});
    EXPECT_EQ(object(t).text, "zażółć gęślą jaźń");
    invoke(getText, t.get(), 2, GET, {});
    EXPECT_EQ(text(getText.result), "zażółć gęślą jaźń");
    // The value 2 must be stored as true and read back as VARIANT_TRUE, which is -1 and not the 2
    // that was put.
    invoke(putFlag, t.get(), 3, PUT, {}, {{DISPID_PROPERTYPUT, ole::Variant(std::int32_t(2))}});
    EXPECT_TRUE(object(t).flag);
    invoke(getFlag, t.get(), 3, GET, {});
    EXPECT_EQ(getFlag.result.vt(), VT_BOOL);
    EXPECT_EQ(getFlag.result.get()->boolVal, VARIANT_TRUE);
}

TEST(Dispatch, PutAndPutRefReachEitherSetter) {
    auto t = newTest();
    auto other = server::makeObject<TOther>().as<IOther>();
    Call put, putref, get;
    // Member 1 was set with a plain put in the test above; here a put by reference has to store
    // its value just the same.
    invoke(putref, t.get(), 1, DISPATCH_PROPERTYPUTREF, {}, {{DISPID_PROPERTYPUT, ole::Variant(std::int32_t(9))}});
    EXPECT_EQ(putref.hr, S_OK);
    EXPECT_EQ(object(t).number, 9);
    // The reverse case: an object is assigned with a plain put. The checks below compare pointers,
    // so the very same object must be stored and handed back.
    invoke(put, t.get(), 5, PUT, {}, {{DISPID_PROPERTYPUT, ole::Variant(static_cast<IDispatch*>(other.get()))}});
    EXPECT_EQ(put.hr, S_OK);
    EXPECT_EQ(object(t).peer.get(), other.get());
    invoke(get, t.get(), 5, GET, {});
    ASSERT_EQ(get.result.vt(), VT_DISPATCH);
    EXPECT_EQ(get.result.get()->pdispVal, static_cast<IDispatch*>(other.get()));
}

TEST(Dispatch, IndexedPropertyTakesItsValueNamedOrLast) {
    auto t = newTest();
    Call named, positional, get;
    // Two indexes come by position and the value by name, so this stores 7 in cells[1][2].
    invoke(named, t.get(), 4, PUT, {ole::Variant(std::int32_t(1)), ole::Variant(std::int32_t(2))},
           {{DISPID_PROPERTYPUT, ole::Variant(std::int32_t(7))}});
    EXPECT_EQ(named.hr, S_OK);
    EXPECT_EQ(object(t).cells[1][2], 7);
    // Without a named value the last positional argument is the value: 3, 0, 8 stores 8 in
    // cells[3][0].
    invoke(positional, t.get(), 4, PUT,
           {ole::Variant(std::int32_t(3)), ole::Variant(std::int32_t(0)), ole::Variant(std::int32_t(8))});
    EXPECT_EQ(positional.hr, S_OK);
    EXPECT_EQ(object(t).cells[3][0], 8);
    invoke(get, t.get(), 4, GET, {ole::Variant(std::int32_t(1)), ole::Variant(std::int32_t(2))});
    EXPECT_EQ(get.result.get()->lVal, 7);
}

TEST(Dispatch, ArgumentsAreConvertedDefaultedAndNamed) {
    auto t = newTest();
    // four and inner must outlive the calls below, because the variants built from them carry
    // their addresses and not copies.
    std::int32_t four = 4;
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_I4;
    inner.lVal = 30;
    VARIANT refLong;
    VariantInit(&refLong);
    refLong.vt = VT_BYREF | VT_I4;
    refLong.plVal = &four;
    struct Case {
        const char* what;
        std::vector<ole::Variant> args;
        std::vector<std::pair<DISPID, ole::Variant>> named;
        std::int32_t sum;
    };
    // Member 7 adds A and B, and B defaults to -1. So a lone 2 gives 2 - 1 = 1, and the referenced
    // 30 gives 29.
    std::vector<Case> cases;
    cases.push_back({"both", {ole::Variant(std::int32_t(2)), ole::Variant(std::int32_t(3))}, {}, 5});
    cases.push_back({"default", {ole::Variant(std::int32_t(2))}, {}, 1});
    // An argument explicitly marked as missing counts as omitted, so B takes its default and the
    // sum is 1 again.
    cases.push_back({"marked missing", {ole::Variant(std::int32_t(2)), raw(missing())}, {}, 1});
    // Text and floating-point arguments are converted to the declared integer type before the
    // call: 7 + 1 = 8.
    cases.push_back({"text", {ole::Variant("7"), ole::Variant(1.0)}, {}, 8});
    cases.push_back({"by reference", {raw(refLong), ole::Variant(std::int32_t(1))}, {}, 5});
    cases.push_back({"variant by reference", {raw(byRef(&inner))}, {}, 29});
    // Named arguments are matched by parameter position, not by the order in which they are
    // listed: B = 10 and A = 1 give 11.
    cases.push_back({"named",
                     {},
                     {{1, ole::Variant(std::int32_t(10))}, {0, ole::Variant(std::int32_t(1))}},
                     11});
    cases.push_back({"mixed", {ole::Variant(std::int32_t(5))}, {{1, ole::Variant(std::int32_t(6))}}, 11});
    // The reference is not const because the argument lists are moved out; a case can be run once.
    for (auto& c : cases) {
        Call call;
        invoke(call, t.get(), 7, METHOD, std::move(c.args), std::move(c.named));
        ASSERT_EQ(call.hr, S_OK) << c.what;
        EXPECT_EQ(call.result.get()->lVal, c.sum) << c.what;
    }
    // raw() adopted refLong and the by-reference wrapper: they must not free what they point at.
    EXPECT_EQ(four, 4);
    EXPECT_EQ(inner.lVal, 30);

    Call defaults;
    invoke(defaults, t.get(), 9, METHOD, {});
    ASSERT_EQ(defaults.hr, S_OK);
    EXPECT_EQ(text(defaults.result), "image/jpeg 1 2.5");
    // An optional VARIANT without a default reaches the member as the standard marker for an
    // omitted argument, VT_ERROR with DISP_E_PARAMNOTFOUND.
    EXPECT_EQ(object(t).lastExtra.vt, VT_ERROR);
    EXPECT_EQ(object(t).lastExtra.scode, DISP_E_PARAMNOTFOUND);

    Call style;  // a default on a parameter not marked optional still fills it in
    invoke(style, t.get(), 18, METHOD, {ole::Variant("Arial"), ole::Variant(std::int32_t(12))});
    EXPECT_EQ(style.hr, S_OK);
    EXPECT_EQ(object(t).styled, 0);

    // CY is a fixed-point integer scaled by 10000, so this amount is -1.5. The member's text shows
    // the raw integer.
    CY money{.int64 = -15000};
    VARIANT cy;
    VariantInit(&cy);
    cy.vt = VT_CY;
    cy.cyVal = money;
    Call scalars;
    // 4000000000 is above the signed 32-bit limit of 2147483647, so it is passed as a double and
    // has to arrive whole.
    invoke(scalars, t.get(), 8, METHOD,
           {ole::Variant("-3"), ole::Variant(1.5), ole::Variant(std::int32_t(2)), ole::Variant(std::int32_t(-7)),
            ole::Variant(std::int32_t(200)), ole::Variant(4000000000.0), raw(cy)});
    ASSERT_EQ(scalars.hr, S_OK);
    EXPECT_EQ(text(scalars.result), "-3 1.5 2 -7 200 4000000000 -15000");
}

TEST(Dispatch, FailuresNameTheArgument) {
    auto t = newTest();
    struct Case {
        const char* what;
        DISPID id;
        std::uint16_t flags;
        std::vector<ole::Variant> args;
        std::vector<std::pair<DISPID, ole::Variant>> named;
        HRESULT hr;
        // Arguments are stored in reverse, so argErr counts from the last one: of two arguments
        // the first is 1 and the second is 0.
        std::uint32_t argErr;  // 0xFFFF: not set
    };
    std::vector<Case> cases;
    cases.push_back({"not a number", 7, METHOD, {ole::Variant("x"), ole::Variant(std::int32_t(1))}, {},
                     DISP_E_TYPEMISMATCH, 1});
    cases.push_back({"second not a number", 7, METHOD, {ole::Variant(std::int32_t(1)), ole::Variant("y")}, {},
                     DISP_E_TYPEMISMATCH, 0});
    // 3e10 is a valid number but beyond 32 bits, so the error is an overflow and not a type
    // mismatch.
    cases.push_back({"too big", 7, METHOD, {ole::Variant(3e10)}, {}, DISP_E_OVERFLOW, 0});
    cases.push_back({"too many", 7, METHOD,
                     {ole::Variant(std::int32_t(1)), ole::Variant(std::int32_t(2)), ole::Variant(std::int32_t(3))},
                     {}, DISP_E_BADPARAMCOUNT, 0xFFFF});
    // An argument that was never passed has no position to report, so argErr stays unset. In the
    // next case the marked-missing argument does occupy a slot, number 0.
    cases.push_back({"required missing", 7, METHOD, {}, {}, DISP_E_PARAMNOTFOUND, 0xFFFF});
    cases.push_back({"required marked missing", 7, METHOD, {raw(missing())}, {}, DISP_E_PARAMNOTFOUND, 0});
    // Named arguments are stored ahead of the positional ones, so the unknown id 5 sits at index
    // 0.
    cases.push_back({"unknown named", 7, METHOD, {ole::Variant(std::int32_t(1))},
                     {{5, ole::Variant(std::int32_t(1))}}, DISP_E_PARAMNOTFOUND, 0});
    // Parameter 0 already has its value by position; the named duplicate at index 0 is the one
    // reported.
    cases.push_back({"named twice", 7, METHOD, {ole::Variant(std::int32_t(1))},
                     {{0, ole::Variant(std::int32_t(1))}}, DISP_E_PARAMNOTFOUND, 0});
    cases.push_back({"unknown member", 99, METHOD, {}, {}, DISP_E_MEMBERNOTFOUND, 0xFFFF});
    cases.push_back({"put on a read-only property", 6, PUT, {}, {{DISPID_PROPERTYPUT, ole::Variant(std::int32_t(1))}},
                     DISP_E_MEMBERNOTFOUND, 0xFFFF});
    // Member 5 answers a method call as a getter, but the getter has no parameter to take the
    // argument.
    cases.push_back({"getter given an argument", 5, METHOD, {ole::Variant(std::int32_t(1))}, {},
                     DISP_E_BADPARAMCOUNT, 0xFFFF});
    // Integers are no interfaces. The first of three arguments is reported, which is index 2 in
    // reversed order.
    cases.push_back({"wrong interface", 12, METHOD,
                     {ole::Variant(std::int32_t(0)), ole::Variant(std::int32_t(0)), ole::Variant(std::int32_t(0))},
                     {}, DISP_E_TYPEMISMATCH, 2});
    for (auto& c : cases) {
        Call call;
        invoke(call, t.get(), c.id, c.flags, std::move(c.args), std::move(c.named));
        EXPECT_EQ(call.hr, c.hr) << c.what;
        EXPECT_EQ(call.argErr, c.argErr) << c.what;
        // A failed call must leave the result slot empty.
        EXPECT_EQ(call.result.vt(), VT_EMPTY) << c.what;
    }
    Call notOther;  // an object that is no IOther
    invoke(notOther, t.get(), 12, METHOD,
           {ole::Variant(static_cast<IDispatch*>(t.get())), ole::Variant(static_cast<IDispatch*>(t.get())),
            ole::Variant(static_cast<IDispatch*>(t.get()))});
    EXPECT_EQ(notOther.hr, DISP_E_TYPEMISMATCH);
    // Index 0 is the last of the three arguments, so it is the third parameter that requires
    // IOther.
    EXPECT_EQ(notOther.argErr, 0u);
}

TEST(Dispatch, InterfaceArgumentsArriveAsTheirInterface) {
    auto t = newTest();
    auto other = server::makeObject<TOther>().as<IOther>();
    static_cast<TOther&>(*other.get()).name = "abc";
    IDispatch* asDispatch = other.get();
    Call call;
    invoke(call, t.get(), 12, METHOD,
           {ole::Variant(asDispatch), ole::Variant(static_cast<IUnknown*>(asDispatch)), ole::Variant(asDispatch)});
    ASSERT_EQ(call.hr, S_OK);
    EXPECT_EQ(call.result.get()->lVal, 1 + 2 + 4 * 3);

    Call made;
    invoke(made, t.get(), 17, METHOD, {});
    ASSERT_EQ(made.result.vt(), VT_DISPATCH);
    // The result is delivered as IDispatch, so the specific interface has to be queried from it.
    ole::ComPtr<IOther> back = ole::ComPtr<IDispatch>(made.result.get()->pdispVal).as<IOther>();
    ASSERT_TRUE(back);
    BSTR name = nullptr;
    EXPECT_EQ(back->get_Name(&name), S_OK);
    EXPECT_EQ(ole::toUtf8(name), "other");
    SysFreeString(name);
}

TEST(Dispatch, VariantByReferenceIsTheCallersOwnVariable) {
    auto t = newTest();
    VARIANT mine;
    VariantInit(&mine);
    mine.vt = VT_I4;
    mine.lVal = 5;
    Call shared;
    invoke(shared, t.get(), 10, METHOD, {raw(byRef(&mine))});
    // The result is 5 although the variable now holds 42: the member read the old value before
    // writing through the pointer.
    EXPECT_EQ(shared.result.get()->lVal, 5);
    EXPECT_EQ(object(t).seenRef, &mine);
    EXPECT_EQ(mine.lVal, 42);

    Call copied;  // a value: the member gets a copy, the caller's value stays
    ole::Variant value(std::int32_t(6));
    invoke(copied, t.get(), 10, METHOD, {value});
    EXPECT_EQ(copied.result.get()->lVal, 6);
    EXPECT_EQ(value.get()->lVal, 6);

    // [out] VARIANT*: cleared before the member runs, written through.
    VARIANT w, h;
    VariantInit(&w);
    VariantInit(&h);
    // h starts out owning a string, so the clearing before the call has something real to release.
    h.vt = VT_BSTR;
    h.bstrVal = ole::allocBstr("old");
    Call out;
    invoke(out, t.get(), 11, METHOD, {ole::Variant("name"), raw(byRef(&w)), raw(byRef(&h))});
    ASSERT_EQ(out.hr, S_OK);
    EXPECT_TRUE(object(t).sawEmptyOuts);
    EXPECT_EQ(w.vt, VT_I4);
    EXPECT_EQ(w.lVal, 4);
    ASSERT_EQ(h.vt, VT_BSTR);
    EXPECT_EQ(ole::toUtf8(h.bstrVal), "name");
    // The member's new string now belongs to the caller's variable and has to be freed by the
    // caller.
    VariantClear(&h);

    Call dropped;  // out arguments passed by value: the call works, the results go nowhere
    invoke(dropped, t.get(), 11, METHOD, {ole::Variant("n"), ole::Variant(std::int32_t(1)), raw(missing())});
    EXPECT_EQ(dropped.hr, S_OK);

    Call echo;
    VARIANT s;
    VariantInit(&s);
    s.vt = VT_BSTR;
    s.bstrVal = ole::allocBstr("echo");
    invoke(echo, t.get(), 16, METHOD, {raw(byRef(&s))});
    EXPECT_EQ(text(echo.result), "echo");
    VariantClear(&s);
}

TEST(Dispatch, ResultsOfEveryKind) {
    auto t = newTest();
    Call money, letter, handle, del, labels;
    invoke(money, t.get(), 19, GET, {});
    ASSERT_EQ(money.result.vt(), VT_CY);
    EXPECT_EQ(money.result.get()->cyVal.int64, 12345);
    invoke(letter, t.get(), 20, GET, {});
    ASSERT_EQ(letter.result.vt(), VT_I1);
    // Whether plain char is signed depends on the platform; without the cast, -5 could compare as
    // 251.
    EXPECT_EQ(static_cast<signed char>(letter.result.get()->cVal), -5);
    invoke(handle, t.get(), 6, GET, {});
    EXPECT_EQ(handle.result.get()->lVal, 77);
    invoke(del, t.get(), 13, METHOD, {ole::Variant(std::int32_t(3))});
    EXPECT_EQ(object(t).deleted, 3);
    invoke(labels, t.get(), 14, METHOD, {ole::Variant("a;b")});
    EXPECT_EQ(object(t).labels, "a;b-");

    std::uint32_t argErr = 0;  // no result slot, no exception record
    // The parameter block is null as well, which a getter without arguments must accept.
    EXPECT_EQ(t->Invoke(1, IID_IDispatch, 0, GET, nullptr, nullptr, nullptr, &argErr), S_OK);
}

TEST(Dispatch, MemberFailureBecomesAnException) {
    auto t = newTest();
    struct Case {
        DISPID id;
        std::vector<ole::Variant> args;
        HRESULT scode;
        const char* description;
    };
    std::vector<Case> cases;
    // The HRESULT only says that the member raised an exception; its own failure code and text
    // travel in the exception record.
    cases.push_back({15, {ole::Variant("Cannot open file x.bmp")}, E_UNEXPECTED, "Cannot open file x.bmp"});
    cases.push_back({0, {}, E_NOTIMPL, "Not implemented"});
    for (auto& c : cases) {
        Call call;
        invoke(call, t.get(), c.id, METHOD, std::move(c.args));
        EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(call.excep.scode, c.scode);
        EXPECT_EQ(ole::toUtf8(call.excep.bstrSource), "PixTest.Test");
        EXPECT_EQ(ole::toUtf8(call.excep.bstrDescription), c.description);
        // S_FALSE means that no error object is waiting on this thread. If one was left after all,
        // it is released so that it does not leak.
        IErrorInfo* left = nullptr;
        EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << "the error info is consumed";
        if (left) left->Release();
    }
    // Without an exception record the caller may still read the error info.
    ole::Variant arg("boom");
    // The block borrows the variant: one argument in all, none of them named.
    DISPPARAMS dp{arg.get(), nullptr, 1, 0};
    EXPECT_EQ(t->Invoke(15, IID_IDispatch, 0, METHOD, &dp, nullptr, nullptr, nullptr), DISP_E_EXCEPTION);
    IErrorInfo* info = nullptr;
    // Fetching the error info also removes it from the thread, so it cannot leak into a later
    // check, and passes its reference to the test.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(ole::toUtf8(description), "boom");
    SysFreeString(description);
    info->Release();
}

TEST(TypeInformation, DescribesTheInterface) {
    auto t = newTest();
    std::uint32_t count = 0;
    EXPECT_EQ(t->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // The non-null start value proves that a failed call writes null. It is never dereferenced.
    ITypeInfo* none = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(t->GetTypeInfo(1, 0, &none), DISP_E_BADINDEX);
    EXPECT_EQ(none, nullptr);

    ITypeInfo* raw = nullptr;
    ASSERT_EQ(t->GetTypeInfo(0, 0, &raw), S_OK);
    // GetTypeInfo already returned a reference for the caller; adopt takes that one over, so the
    // interface is released once.
    ole::ComPtr<ITypeInfo> info = ole::ComPtr<ITypeInfo>::adopt(raw);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, IID_ITest);
    EXPECT_EQ(attr->cFuncs, pixtest_tlb::info_ITest.cFuncs);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    info->ReleaseTypeAttr(attr);

    BSTR name = nullptr, doc = nullptr;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(ole::toUtf8(name), "ITest");
    EXPECT_EQ(ole::toUtf8(doc), "Interfejs testowy \"ITest\"");
    // The next call overwrites both pointers, so these strings must be freed first.
    SysFreeString(name);
    SysFreeString(doc);
    ASSERT_EQ(info->GetDocumentation(6, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(ole::toUtf8(name), "__Handle");
    EXPECT_EQ(ole::toUtf8(doc), "Do celów wewnętrznych");
    SysFreeString(name);
    SysFreeString(doc);
    EXPECT_EQ(info->GetDocumentation(99, &name, &doc, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

    BSTR names[4] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(info->GetNames(7, names, 4, &got), S_OK);
    // The member's name comes first, then its two arguments. There is room for four, so three
    // shows that the return value is left out and not cut off.
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(ole::toUtf8(names[0]), "Add");
    EXPECT_EQ(ole::toUtf8(names[1]), "A");
    EXPECT_EQ(ole::toUtf8(names[2]), "B");
    for (std::uint32_t i = 0; i < got; ++i) SysFreeString(names[i]);

    const ole::FuncDesc* f = nullptr;
    // This index counts functions, not member ids: Add is member 7 but function 11, because
    // properties with a setter take up two functions.
    ASSERT_EQ(info->GetFuncDesc(11, &f), S_OK);
    EXPECT_EQ(std::u16string(f->name), u"Add");
    EXPECT_EQ(f->vtableIndex, 18);
    // The return value is not counted among the arguments, yet it is described in params right
    // after them, at index 2.
    EXPECT_EQ(f->cArgs, 2);
    EXPECT_EQ(f->cArgsOpt, 1);
    EXPECT_EQ(f->params[1].defaultValue.integer, -1);
    EXPECT_TRUE(f->params[2].isRetval());
    EXPECT_EQ(info->GetFuncDesc(attr->cFuncs, &f), TYPE_E_ELEMENTNOTFOUND);

    ole::Variant a(std::int32_t(20));
    DISPPARAMS dp{a.get(), nullptr, 1, 0};
    ole::Variant r;
    // The instance is passed as an untyped pointer, so it must be exactly the ITest pointer. One
    // argument of 20 and the default -1 give 19.
    EXPECT_EQ(info->Invoke(static_cast<ITest*>(t.get()), 7, METHOD, &dp, r.get(), nullptr, nullptr), S_OK);
    EXPECT_EQ(r.get()->lVal, 19);
}

// The method table follows the IDL: slot 7 + i is member i, getter before setter.
TEST(TypeInformation, MethodTableFollowsTheIdl) {
    auto t = newTest();
    const ole::InterfaceDesc& d = pixtest_tlb::info_ITest;
    // Slots 0 to 6 hold the three IUnknown and four IDispatch methods, so the interface's own
    // methods start at 7.
    for (std::uint16_t i = 0; i < d.cFuncs; ++i) EXPECT_EQ(d.funcs[i].vtableIndex, 7 + i);
    // The object's first word points to its method table. Calling an entry as a plain function
    // with the object as first argument relies on the platform's C++ calling convention.
    void** table = *reinterpret_cast<void***>(t.get());
    using GetLong = HRESULT (*)(ITest*, std::int32_t*);
    using PutLong = HRESULT (*)(ITest*, std::int32_t);
    using AddFn = HRESULT (*)(ITest*, std::int32_t, std::int32_t, std::int32_t*);
    // Writing through slot 8 and reading the same 31 through slot 7 shows that getter and setter
    // are in the expected order.
    ASSERT_EQ(reinterpret_cast<PutLong>(table[8])(t.get(), 31), S_OK);  // put_Number
    std::int32_t v = 0;
    ASSERT_EQ(reinterpret_cast<GetLong>(table[7])(t.get(), &v), S_OK);  // get_Number
    EXPECT_EQ(v, 31);
    ASSERT_EQ(reinterpret_cast<GetLong>(table[17])(t.get(), &v), S_OK);  // get___Handle
    EXPECT_EQ(v, 77);
    // A direct call gets no default filled in, so both arguments are passed: 2 + 40 = 42.
    ASSERT_EQ(reinterpret_cast<AddFn>(table[18])(t.get(), 2, 40, &v), S_OK);  // Add
    EXPECT_EQ(v, 42);
    EXPECT_EQ(d.funcs[10].invkind, INVOKE_PROPERTYGET);
    EXPECT_EQ(d.funcs[9].invkind, INVOKE_PROPERTYPUTREF);
    EXPECT_TRUE(d.funcs[10].flags & FUNCFLAG_FHIDDEN);
}

TEST(AutoObject, InterfacesAndErrorSupport) {
    auto t = newTest();
    void* p = nullptr;
    EXPECT_EQ(t->QueryInterface(IID_IStream, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(t->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    auto unk1 = t.as<IUnknown>();
    auto unk2 = t.as<IDispatch>().as<IUnknown>();
    // COM compares identity through IUnknown, so the query must give the same pointer whichever
    // interface it starts from.
    EXPECT_EQ(unk1.get(), unk2.get());
    auto sei = t.as<ISupportErrorInfo>();
    ASSERT_TRUE(sei);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_ITest), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IDispatch), S_OK);
    // S_FALSE is a success code, so the test compares the exact value; a mere success check could
    // not tell yes from no.
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IOther), S_FALSE);
}

TEST(AutoObject, CountsLiveObjects) {
    // The count covers the whole process, so the checks are relative to its value at the start.
    const std::int32_t before = server::objectCount();
    {
        auto counted = server::makeObject<TTest>();
        auto internal = server::makeObject<TTest>({.counted = false});
        // Two objects exist here, but the one made with counted set to false does not add to the
        // count.
        EXPECT_EQ(server::objectCount(), before + 1);
    }
    EXPECT_EQ(server::objectCount(), before);
    TTest::throwOnCreate = true;
    // The check does not end the test when it fails, so the line that clears the flag is still
    // reached.
    EXPECT_THROW(server::makeObject<TTest>(), ole::Error);
    TTest::throwOnCreate = false;
    EXPECT_EQ(server::objectCount(), before);
}

// An outer object that aggregates a TTest and counts its own references.
class Outer final : public IUnknown {
public:
    // The members are initialised before this body runs, so refs is already 1 if building the
    // inner object touches its outer.
    Outer() { inner = server::makeObject<TTest>({.outer = this}); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // Other interfaces come from the inner object, but their references are counted on this
        // one.
        return inner->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return ++refs; }
    // Nothing is deleted at zero, because the object lives on the test's stack.
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
    ole::ComPtr<IUnknown> inner;
};

TEST(AutoObject, AggregatedObjectDelegatesToItsOuter) {
    Outer outer;
    void* p = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_ITest, &p), S_OK);
    auto* test = static_cast<ITest*>(p);
    EXPECT_EQ(outer.refs, 2u);  // the interface's reference is the outer's
    void* unk = nullptr;
    // Asked through an inner interface, the outer hands out itself, which raises its count from 2
    // to 3. The two releases below bring it back to 1.
    ASSERT_EQ(test->QueryInterface(IID_IUnknown, &unk), S_OK);
    EXPECT_EQ(unk, static_cast<IUnknown*>(&outer));  // identity is the outer's
    static_cast<IUnknown*>(unk)->Release();
    test->Release();
    EXPECT_EQ(outer.refs, 1u);
    // The inner unknown answers for itself.
    void* self = nullptr;
    ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, &self), S_OK);
    EXPECT_EQ(self, outer.inner.get());
    // This gives back the reference taken through self. The inner unknown keeps its own count, so
    // the outer's stays at 1.
    outer.inner->Release();
    EXPECT_EQ(outer.refs, 1u);
}

ole::ComPtr<IUnknown> createTest(const server::Creation& how) { return server::makeObject<TTest>(how); }

TEST(ClassObject, ConstructionFailureIsUnexpected) {
    const server::ObjectClass cls{&pixtest_tlb::coclass_Test, &createTest};
    server::ClassObject factory(cls);
    EXPECT_EQ(factory.progId(), "PixTest.Test");
    EXPECT_EQ(factory.description(), "Obiekt testowy");

    const std::int32_t objects = server::objectCount();
    TTest::throwOnCreate = true;
    void* p = reinterpret_cast<void*>(1);
    // The C++ exception must not cross the COM boundary: the factory turns it into E_UNEXPECTED,
    // clears the output pointer and leaves the text as the thread's error info.
    EXPECT_EQ(factory.CreateInstance(nullptr, IID_ITest, &p), E_UNEXPECTED);
    TTest::throwOnCreate = false;
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(server::objectCount(), objects);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_EQ(ole::toUtf8(text), "cannot build");
    SysFreeString(text);
    info->Release();

    ole::ComPtr<ITest> made;
    ASSERT_EQ(factory.CreateInstance(nullptr, IID_ITest, made.putVoid()), S_OK);
    EXPECT_EQ(server::objectCount(), objects + 1);
    // This drops the last reference, so the object is destroyed and the count falls back.
    made.reset();
    EXPECT_EQ(server::objectCount(), objects);
}

}  // namespace
