/*
 * Exercises the runtime through its public calls: GUID text and byte forms, BSTR layout and
 * failing allocations, Windows-1252 conversion checked against iconv, variant coercion, argument
 * checking against a members table, error information, connection points and their enumerators,
 * memory streams, property bags, and class and type library registration. Several tests end by
 * requiring LiveObjects or LiveStrings to be zero, so every reference and string made inside their
 * scopes has to be released there. Failure paths are driven by arming FailForTesting right before
 * the one call expected to take the fault.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/com/persist.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/loader/loader_core.h"

namespace orvo::com {
namespace {

// Each case pairs a text with its memory bytes. Data1 54193A73 is stored as 73 3A 19 54 and Data2
// FC5B as 5B FC, while Data4 keeps text order.
TEST(Guid, TextAndBytesRoundTrip) {
    struct Case {
        const char* text;
        std::uint8_t bytes[16];
    } cases[] = {
        {"{00020400-0000-0000-C000-000000000046}", {0x00, 0x04, 0x02, 0x00, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
        {"{54193A73-FC5B-11D4-8193-00C04FA03755}",
         {0x73, 0x3A, 0x19, 0x54, 0x5B, 0xFC, 0xD4, 0x11, 0x81, 0x93, 0x00, 0xC0, 0x4F, 0xA0, 0x37, 0x55}},
    };
    for (const Case& c : cases) {
        auto g = ParseGuid(c.text);
        ASSERT_TRUE(g) << c.text;
        EXPECT_EQ(GuidText(*g), c.text);
        auto b = GuidBytes(*g);
        EXPECT_EQ(std::memcmp(b.data(), c.bytes, 16), 0) << c.text;
        EXPECT_EQ(GuidFromBytes(b), *g);
        // StringFromGUID2 needs 39 units, 38 characters plus the terminator. With 38 it returns 0.
        char16_t w[39];
        EXPECT_EQ(StringFromGUID2(*g, w, 39), 39);
        EXPECT_EQ(StringFromGUID2(*g, w, 38), 0);
        CLSID back;
        EXPECT_EQ(CLSIDFromString(w, &back), S_OK);
        EXPECT_EQ(back, *g);
    }
    // Lower case reads; malformed texts do not.
    EXPECT_TRUE(ParseGuid("{54193a73-fc5b-11d4-8193-00c04fa03755}"));
    // The bad texts are: empty, bare braces, 35 hex digits, a plus where a dash belongs, a non-hex
    // G, and a missing closing brace (37 characters, neither 36 nor 38).
    for (const char* bad : {"", "{}", "{54193A73-FC5B-11D4-8193-00C04FA0375}", "{54193A73-FC5B-11D4-8193+00C04FA03755}",
                            "{54193A73-FC5B-11D4-8193-00C04FA0375G}", "{54193A73-FC5B-11D4-8193-00C04FA03755"}) {
        EXPECT_FALSE(ParseGuid(bad)) << bad;
        std::u16string w = text::AnsiToUtf16(bad);
        CLSID out;
        EXPECT_EQ(CLSIDFromString(w.c_str(), &out), CO_E_CLASSSTRING) << bad;
        // Even on failure, CLSIDFromString writes GUID_NULL to its output.
        EXPECT_EQ(out, GUID_NULL);
    }
}

// The 4 bytes before the pointer hold the length in bytes: 3 units times 2 gives 6. Byte 0xE9
// becomes U+00E9.
TEST(Bstr, LengthPrefixNullAndFailingAllocation) {
    BSTR s = AllocAnsi("ab\xE9");
    ASSERT_NE(s, nullptr);
    std::uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<std::uint8_t*>(s) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[2], u'\u00E9');
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(AnsiOf(s), "ab\xE9");
    EXPECT_EQ(LiveStrings(), 1);
    SysFreeString(s);
    EXPECT_EQ(LiveStrings(), 0);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(AnsiOf(nullptr), "");
    // With these arguments, the middle one of three allocations fails and the ones on either side
    // succeed.
    FailStringAllocationsForTesting(1, 1);
    Bstr first("x"), second("y"), third("z");
    EXPECT_NE(first.get(), nullptr);
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_NE(third.get(), nullptr);
}

// Every byte from 1 to 255 is converted, byte 0 excluded, so unit b-1 of the result belongs to
// byte b.
TEST(Bstr, AnsiToUtf16MatchesIconvForEveryByte) {
    auto unassigned = [](int b) { return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D; };
    std::string all, assigned;
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
        if (!unassigned(b)) assigned += static_cast<char>(b);
    }
    // This needs iconv and od on the path. Only assigned bytes are fed to iconv, and od prints its
    // output as 16-bit hex words.
    testing::ScratchDir dir("iconv");
    testing::WriteAll(dir / "in.bin", assigned);
    std::string out;
    ASSERT_EQ(testing::RunCommand(
                  "iconv -f WINDOWS-1252 -t UTF-16LE " + (dir / "in.bin").string() + " | od -An -tx2 -v", &out),
              0);
    // iconv leaves the five unassigned bytes out; Windows maps them to
    // the same control code, and so do we.
    std::vector<unsigned> expected;
    // Skips spaces and newlines, then reads one 4-digit hex word at a time into expected, in byte
    // order.
    for (std::size_t i = 0; i < out.size();) {
        while (i < out.size() && (out[i] == ' ' || out[i] == '\n')) ++i;
        if (i >= out.size()) break;
        const auto code = text::ParseHexNumber(out.substr(i, 4));
        ASSERT_TRUE(code) << out.substr(i, 4);
        expected.push_back(static_cast<unsigned>(*code));
        i += 4;
    }
    Bstr owned(all);
    BSTR s = owned.get();
    std::size_t e = 0;
    for (int b = 1; b < 256; ++b) {
        char16_t w = s[b - 1];
        // An unassigned byte must come out as the code unit of the same value.
        if (unassigned(b)) {
            EXPECT_EQ(w, b) << b;
            continue;
        }
        ASSERT_LT(e, expected.size());
        EXPECT_EQ(w, expected[e++]) << "byte " << b;
    }
    EXPECT_EQ(e, expected.size());
    // Converting back must reproduce all 255 bytes.
    EXPECT_EQ(AnsiOf(s), all);
}

// Wraps a fresh BSTR in a variant; whoever gets it must VariantClear it.
VARIANT Text(const char* t) { return VarBstr(AllocAnsi(t)); }

TEST(Variant, ChangeTypeTable) {
    struct Case {
        VARIANT in;
        VARTYPE to;
        HRESULT hr;
        double number;     // for numeric results
        const char* text;  // for text results
    };
    VARIANT r8;
    r8.vt = VT_R8;
    r8.dblVal = 2.5;
    VARIANT big;
    big.vt = VT_R8;
    big.dblVal = 3e10;
    VARIANT yes;
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    // 40000 exceeds the 16-bit maximum of 32767, and 3e10 exceeds the 32-bit one. R8 2.5 gives 2
    // but text 3.5 gives 4, so halves go to the even neighbour. Hex text and a double-overflowing
    // exponent are type mismatches, not overflows. TRUE reads as -1.
    Case cases[] = {
        {VarI4(40000), VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {VarI4(-7), VT_R8, S_OK, -7, nullptr},
        {r8, VT_I4, S_OK, 2, nullptr},
        {big, VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {Text(" 42 "), VT_I4, S_OK, 42, nullptr},
        {Text("-3.5e1"), VT_R8, S_OK, -35, nullptr},
        {Text("3.5"), VT_I2, S_OK, 4, nullptr},
        {Text("12abc"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {Text(""), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {Text("0x10"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {Text("TRUE"), VT_BOOL, S_OK, -1, nullptr},
        {Text("1e999"), VT_R8, DISP_E_TYPEMISMATCH, 0, nullptr},
        {VarI4(-12), VT_BSTR, S_OK, 0, "-12"},
        {yes, VT_BSTR, S_OK, 0, "True"},
        {r8, VT_BSTR, S_OK, 0, "2.5"},
        {VarI4(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, 0, nullptr},
    };
    // Numeric results are compared by converting back to R8, so one double field checks I2, I4 and
    // BOOL alike.
    for (Case& c : cases) {
        VARIANT out;
        HRESULT hr = VariantChangeType(&out, &c.in, 0, c.to);
        EXPECT_EQ(hr, c.hr) << c.to;
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(out.vt, c.to);
            if (c.text) {
                EXPECT_EQ(AnsiOf(out.bstrVal), c.text);
            } else {
                VARIANT d;
                ASSERT_EQ(VariantChangeType(&d, &out, 0, VT_R8), S_OK);
                EXPECT_EQ(d.dblVal, c.number);
            }
        } else {
            // A failed conversion must leave the output as VT_EMPTY.
            EXPECT_EQ(out.vt, VT_EMPTY);
        }
        VariantClear(&out);
        // Clearing each input frees the BSTRs that Text made, so LiveStrings can reach zero at the
        // end.
        VariantClear(&c.in);
    }
    // By reference reads through.
    std::int32_t v = 9;
    // The variant points at v, so the conversion reads 9 through the pointer.
    VARIANT ref = VarI4Ref(&v), out;
    EXPECT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(AnsiOf(out.bstrVal), "9");
    VariantClear(&out);
    EXPECT_EQ(LiveStrings(), 0);
}

TEST(Dispatch, ArgumentsAgainstTheMembersTable) {
    // DISPID 4 with two parameters in declared order: a plain I4 and a by-reference I4.
    const MemberDesc member{4, "ExecuteCommand", {{"commandId", VT_I4}, {"handled", VT_I4 | VT_BYREF}}};
    std::int32_t handled = 0;
    std::int16_t shortValue = 0;
    DISPID put = DISPID_PROPERTYPUT, other = 5;
    struct Case {
        std::vector<VARIANT> reversed;  // last argument first
        DISPID* named;
        HRESULT hr;
        std::uint32_t argErr;
    };
    VARIANT wrongRef;
    wrongRef.vt = VT_I2 | VT_BYREF;
    wrongRef.plVal = reinterpret_cast<std::int32_t*>(&shortValue);
    // Text "40001" coerces to I4. One argument is too few. "x" fails at rgvarg index 1, which is
    // the first parameter. An I2 reference is not accepted where an I4 reference is declared. A
    // named argument other than DISPID_PROPERTYPUT is refused. argErr stays 99 except on a type
    // mismatch.
    Case cases[] = {
        {{VarI4Ref(&handled), Text("40001")}, nullptr, S_OK, 99},
        {{VarI4Ref(&handled)}, nullptr, DISP_E_BADPARAMCOUNT, 99},
        {{VarI4Ref(&handled), Text("x")}, nullptr, DISP_E_TYPEMISMATCH, 1},
        {{wrongRef, VarI4(1)}, nullptr, DISP_E_TYPEMISMATCH, 0},
        {{VarI4Ref(&handled), VarI4(1)}, &other, DISP_E_NONAMEDARGS, 99},
        {{VarI4Ref(&handled), VarI4(1)}, &put, S_OK, 99},
    };
    for (Case& c : cases) {
        DISPPARAMS p;
        p.rgvarg = c.reversed.data();
        p.cArgs = static_cast<std::uint32_t>(c.reversed.size());
        p.rgdispidNamedArgs = c.named;
        p.cNamedArgs = c.named ? 1 : 0;
        std::vector<VARIANT> out;
        std::uint32_t argErr = 99;
        EXPECT_EQ(CoerceArguments(member, &p, &out, &argErr), c.hr);
        EXPECT_EQ(argErr, c.argErr);
        if (SUCCEEDED(c.hr)) {
            // The output is in declared order, not reversed. The by-reference argument keeps the
            // caller's pointer.
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(out[0].vt, VT_I4);
            EXPECT_EQ(out[1].plVal, &handled);  // out values pass through
        } else {
            EXPECT_TRUE(out.empty());
        }
        ClearArguments(&out);
        for (VARIANT& v : c.reversed) VariantClear(&v);
    }
    std::vector<VARIANT> none;
    // Null parameters give DISP_E_PARAMNOTFOUND, and a null argErr pointer is accepted.
    EXPECT_EQ(CoerceArguments(member, nullptr, &none, nullptr), DISP_E_PARAMNOTFOUND);
}

// The error set by SetError is handed out once: the second GetErrorInfo gets S_FALSE and no
// object.
TEST(ErrorInfo, TakenOnce) {
    SetError(IID_IUnknown, "Src", "went wrong");
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Out()), S_OK);
    Bstr d;
    info->GetDescription(d.Out());
    EXPECT_EQ(d.Ansi(), "went wrong");
    ComPtr<IErrorInfo> again;
    EXPECT_EQ(GetErrorInfo(0, again.Out()), S_FALSE);
    EXPECT_FALSE(again);
    ComError e(E_FAIL, info);
    EXPECT_EQ(e.description(), "went wrong");
    // Without error information, the description falls back to the result code's text.
    EXPECT_EQ(ComError(E_FAIL).description(), "0x80004005");
}

// A sink that counts its calls.
inline constexpr GUID kEvents = Guid("{11111111-2222-3333-4444-555555555555}");
// Answers kEvents through Extra, so the connection point's query for the event interface succeeds.
// Invoke counts calls and returns answer.
class Sink : public Object<Sink, IDispatch> {
public:
    int calls = 0;
    HRESULT answer = S_OK;
    HRESULT GetTypeInfoCount(std::uint32_t* c) override {
        *c = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, char16_t**, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override {
        ++calls;
        return answer;
    }

protected:
    void* Extra(REFIID iid) override { return iid == kEvents ? static_cast<IDispatch*>(this) : nullptr; }
};

class Source : public Object<Source, IConnectionPointContainer> {
public:
    Source() : point_(new ConnectionPoint(this, kEvents)) {}
    // The destructor body runs before point_ drops its reference, so the point is orphaned while
    // still held.
    ~Source() override { point_->Orphan(); }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override {
        *out = MakeConnectionPointEnum({point_.get()});
        return S_OK;
    }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        *out = nullptr;
        if (iid != kEvents) return CONNECT_E_NOCONNECTION;
        *out = point_.get();
        // FindConnectionPoint hands out its own counted reference, which the caller releases.
        point_->AddRef();
        return S_OK;
    }
    ConnectionPoint& point() { return *point_.get(); }

private:
    ComPtr<ConnectionPoint> point_;
};

TEST(ConnectionPoints, AdviseFireUnadviseAndErrors) {
    {
        ComPtr<Source> source(new Source);
        ComPtr<Sink> sink(new Sink);
        std::uint32_t cookie = 0;
        EXPECT_EQ(AtlAdvise(source->Unknown(), sink->Unknown(), kEvents, &cookie), S_OK);
        EXPECT_NE(cookie, 0u);
        // Two references: the test's ComPtr and the one held by the connection.
        EXPECT_EQ(sink->RefCount(), 2u);
        std::vector<VARIANT> args{VarI4(1)};
        EXPECT_EQ(source->point().Fire(1, args), S_OK);
        EXPECT_EQ(sink->calls, 1);
        sink->answer = E_FAIL;
        // Fire returns the sink's failure result.
        EXPECT_EQ(source->point().Fire(1, args), E_FAIL);
        // The wrong interface, a stale cookie, a sink that answers nothing.
        std::uint32_t c2 = 7;
        EXPECT_EQ(AtlAdvise(source->Unknown(), sink->Unknown(), IID_IUnknown, &c2), CONNECT_E_NOCONNECTION);
        // A failed advise still resets the cookie, from 7 to 0.
        EXPECT_EQ(c2, 0u);
        EXPECT_EQ(AtlUnadvise(source->Unknown(), kEvents, cookie + 1), CONNECT_E_NOCONNECTION);
        ComPtr<Source> notASink(new Source);
        // A Source does not answer kEvents, so it cannot be a sink.
        EXPECT_EQ(AtlAdvise(source->Unknown(), notASink->Unknown(), kEvents, &c2), CONNECT_E_CANNOTCONNECT);
        FailForTesting("Advise", E_OUTOFMEMORY);
        EXPECT_EQ(AtlAdvise(source->Unknown(), sink->Unknown(), kEvents, &c2), E_OUTOFMEMORY);
        EXPECT_EQ(AtlUnadvise(source->Unknown(), kEvents, cookie), S_OK);
        // Unadvising drops the connection's reference, leaving only the test's.
        EXPECT_EQ(sink->RefCount(), 1u);
        // Enumeration gives the one point.
        ComPtr<IEnumConnectionPoints> e;
        source->EnumConnectionPoints(e.Out());
        IConnectionPoint* p[2] = {};
        ULONG got = 0;
        // Asking for 2 when only 1 exists gives S_FALSE with got = 1. The point handed out is
        // counted and released below.
        EXPECT_EQ(e->Next(2, p, &got), S_FALSE);
        EXPECT_EQ(got, 1u);
        p[0]->Release();
    }
    // Every object made in the scope is gone once its ComPtrs are destroyed.
    EXPECT_EQ(LiveObjects(), 0);
}

TEST(ConnectionPoints, EnumerationIsASnapshotOfCountedConnections) {
    {
        ComPtr<Source> source(new Source);
        ComPtr<Sink> a(new Sink), b(new Sink);
        std::uint32_t ca = 0, cb = 0;
        ASSERT_EQ(AtlAdvise(source->Unknown(), a->Unknown(), kEvents, &ca), S_OK);
        ASSERT_EQ(AtlAdvise(source->Unknown(), b->Unknown(), kEvents, &cb), S_OK);
        ComPtr<IEnumConnections> e;
        ASSERT_EQ(source->point().EnumConnections(e.Out()), S_OK);
        // Unadvising after the enumerator was made does not change it, and
        // the enumerator keeps the sink alive.
        ASSERT_EQ(AtlUnadvise(source->Unknown(), kEvents, ca), S_OK);
        // After unadvise, a is still held by the test and by the enumerator's snapshot.
        EXPECT_EQ(a->RefCount(), 2u);
        CONNECTDATA got[3] = {};
        ULONG n = 9;
        EXPECT_EQ(e->Next(3, got, &n), S_FALSE);
        ASSERT_EQ(n, 2u);
        EXPECT_EQ(got[0].dwCookie, ca);
        EXPECT_EQ(got[1].dwCookie, cb);
        // Each handed-out sink is its own reference for the caller.
        EXPECT_EQ(got[0].pUnk, static_cast<IDispatch*>(a.get()));
        // Three references: the test's, the enumerator's, and the one handed out in got[0].
        EXPECT_EQ(a->RefCount(), 3u);
        got[0].pUnk->Release();
        got[1].pUnk->Release();
        // Skip, reset, clone keep the position; asking for several needs a count.
        EXPECT_EQ(e->Reset(), S_OK);
        EXPECT_EQ(e->Skip(1), S_OK);
        ComPtr<IEnumConnections> c;
        ASSERT_EQ(e->Clone(c.Out()), S_OK);
        EXPECT_EQ(c->Next(1, got, nullptr), S_OK);
        // The clone starts after the skipped first connection, so it yields b's cookie.
        EXPECT_EQ(got[0].dwCookie, cb);
        got[0].pUnk->Release();
        EXPECT_EQ(e->Skip(5), S_FALSE);
        EXPECT_EQ(e->Next(2, got, nullptr), E_INVALIDARG);
        EXPECT_EQ(source->point().EnumConnections(nullptr), E_POINTER);
        FailForTesting("EnumConnections", E_OUTOFMEMORY);
        // A non-null sentinel proves that a failure writes nullptr.
        IEnumConnections* none = reinterpret_cast<IEnumConnections*>(1);
        EXPECT_EQ(source->point().EnumConnections(&none), E_OUTOFMEMORY);
        EXPECT_EQ(none, nullptr);
        e.Reset();
        c.Reset();
        // Releasing the enumerator and its clone leaves only the test's reference to a.
        EXPECT_EQ(a->RefCount(), 1u);
    }
    EXPECT_EQ(LiveObjects(), 0);
}

TEST(Persistence, MemoryStreamsAndPropertyBags) {
    {
        ComPtr<IStream> s;
        ASSERT_EQ(CreateMemoryStream(s.Out()), S_OK);
        ComPtr<ISequentialStream> seq;
        EXPECT_EQ(QueryTo(s.get(), seq), S_OK);
        ULONG n = 0;
        ASSERT_EQ(s->Write("abcdef", 6, &n), S_OK);
        EXPECT_EQ(n, 6u);
        std::uint64_t at = 9;
        // Seeking before the start is refused and moves nothing; past the
        // end is allowed and a write there fills the gap with zeros.
        EXPECT_EQ(s->Seek(-7, STREAM_SEEK_CUR, &at), STG_E_INVALIDFUNCTION);
        EXPECT_EQ(s->Seek(0, 9, &at), STG_E_INVALIDFUNCTION);
        ASSERT_EQ(s->Seek(2, STREAM_SEEK_END, &at), S_OK);
        EXPECT_EQ(at, 8u);
        ASSERT_EQ(s->Write("z", 1, nullptr), S_OK);
        EXPECT_EQ(MemoryStreamBytes(s.get()), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 0, 0, 'z'}));
        // A read past the end gives what there is.
        ASSERT_EQ(s->Seek(-2, STREAM_SEEK_END, nullptr), S_OK);
        char buf[8] = {};
        ASSERT_EQ(s->Read(buf, 8, &n), S_OK);
        EXPECT_EQ(n, 2u);
        EXPECT_EQ(s->Read(nullptr, 1, &n), STG_E_INVALIDPOINTER);
        // Clone and copy: each its own position; SetSize cuts.
        ASSERT_EQ(s->Seek(1, STREAM_SEEK_SET, nullptr), S_OK);
        ComPtr<IStream> c, to;
        ASSERT_EQ(s->Clone(c.Out()), S_OK);
        ASSERT_EQ(CreateMemoryStream(to.Out()), S_OK);
        std::uint64_t read = 0, written = 0;
        ASSERT_EQ(c->CopyTo(to.get(), 3, &read, &written), S_OK);
        EXPECT_EQ(read, 3u);
        EXPECT_EQ(MemoryStreamBytes(to.get()), (std::vector<std::uint8_t>{'b', 'c', 'd'}));
        ASSERT_EQ(s->SetSize(2), S_OK);
        STATSTG st;
        ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
        EXPECT_EQ(st.cbSize, 2u);
        EXPECT_EQ(s->LockRegion(0, 1, 0), STG_E_INVALIDFUNCTION);
        FailForTesting("IStream::Write", STG_E_MEDIUMFULL);
        EXPECT_EQ(s->Write("q", 1, &n), STG_E_MEDIUMFULL);
        // A faulted write reports 0 bytes written.
        EXPECT_EQ(n, 0u);

        ComPtr<IPropertyBag> bag;
        ASSERT_EQ(CreateMemoryPropertyBag(bag.Out()), S_OK);
        VARIANT v = VarBstr(AllocAnsi(" 42 "));
        ASSERT_EQ(bag->Write(u"Size", &v), S_OK);
        VariantClear(&v);
        v = VarI4(7);
        // Names match without regard to case, so this replaces the value of "Size".
        ASSERT_EQ(bag->Write(u"SIZE", &v), S_OK);  // the same property
        VARIANT out;
        out.vt = VT_BSTR;
        // A read converts to the type already in out.vt (here BSTR, giving "7"). With VT_EMPTY it
        // returns the stored I4.
        ASSERT_EQ(bag->Read(u"size", &out, nullptr), S_OK);
        EXPECT_EQ(AnsiOf(out.bstrVal), "7");
        VariantClear(&out);
        out.vt = VT_EMPTY;
        ASSERT_EQ(bag->Read(u"size", &out, nullptr), S_OK);
        EXPECT_EQ(out.vt, VT_I4);
        EXPECT_EQ(bag->Read(u"Missing", &out, nullptr), E_INVALIDARG);
        v = VarBstr(AllocAnsi("seven"));
        ASSERT_EQ(bag->Write(u"Text", &v), S_OK);
        VariantClear(&v);
        out.vt = VT_I4;
        EXPECT_EQ(bag->Read(u"Text", &out, nullptr), DISP_E_TYPEMISMATCH);
        // Names keep the spelling of the first write, "Size", not the later "SIZE".
        EXPECT_EQ(PropertyBagNames(bag.get()), (std::vector<std::string>{"Size", "Text"}));
    }
    EXPECT_EQ(LiveObjects(), 0);
    EXPECT_EQ(LiveStrings(), 0);
}

TEST(Registration, ClassKeysAndTypeLibraryRoundTrip) {
    // Kept so the end can check that unregistering restores exactly this state.
    auto before = ClassesSnapshot();
    static const TypeLibDesc lib{Guid("{AAAAAAAA-0000-0000-0000-000000000001}"),
                                 1,
                                 0,
                                 0,
                                 "TestLib",
                                 "Test library",
                                 {{Guid("{AAAAAAAA-0000-0000-0000-000000000002}"), "ITest", true, false, {}}},
                                 {}};
    ClassRegistration r;
    r.clsid = Guid("{AAAAAAAA-0000-0000-0000-000000000003}");
    r.progId = "Test.Thing.1";
    r.typeName = "Test Thing";
    r.serverFile = "/x/test.so";
    r.threading = "Apartment";
    r.control = true;
    // 0x20191 is written in decimal, 131473, under MiscStatus\1.
    r.miscStatus = 0x20191;
    r.toolboxBitmap = 1;
    r.libid = lib.libid;
    r.version = "1.0";
    ASSERT_EQ(RegisterTypeLib(&lib, "/x/test.so", "/x/"), S_OK);
    ASSERT_EQ(RegisterClassKeys(r), S_OK);
    auto once = ClassesSnapshot();
    ASSERT_EQ(RegisterTypeLib(&lib, "/x/test.so", "/x/"), S_OK);
    ASSERT_EQ(RegisterClassKeys(r), S_OK);
    // Registering the same things again changes nothing.
    EXPECT_EQ(ClassesSnapshot(), once);
    auto has = [&](const std::string& line) { return std::find(once.begin(), once.end(), line) != once.end(); };
    // Each snapshot line is key path, value name, "=" and value. A default value has an empty
    // name, which gives "\=".
    EXPECT_TRUE(has("CLSID\\{AAAAAAAA-0000-0000-0000-000000000003}\\InprocServer32\\ThreadingModel=Apartment"));
    EXPECT_TRUE(has("CLSID\\{AAAAAAAA-0000-0000-0000-000000000003}\\MiscStatus\\1\\=131473"));
    EXPECT_TRUE(has("Test.Thing.1\\CLSID\\={AAAAAAAA-0000-0000-0000-000000000003}"));
    EXPECT_TRUE(has("TypeLib\\{AAAAAAAA-0000-0000-0000-000000000001}\\1.0\\HELPDIR\\=/x/"));
    EXPECT_TRUE(has("Interface\\{AAAAAAAA-0000-0000-0000-000000000002}\\TypeLib\\Version=1.0"));
    CLSID found;
    EXPECT_EQ(CLSIDFromProgID(u"Test.Thing.1", &found), S_OK);
    EXPECT_EQ(found, r.clsid);
    EXPECT_EQ(CLSIDFromProgID(u"No.Such.1", &found), CO_E_CLASSSTRING);
    // The class's server is not there.
    ComPtr<IUnknown> obj;
    // The class is registered but /x/test.so does not exist, while the unknown class id is not
    // registered at all.
    EXPECT_EQ(CoCreateInstance(r.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, obj.OutVoid()), CO_E_DLLNOTFOUND);
    EXPECT_EQ(CoCreateInstance(Guid("{AAAAAAAA-0000-0000-0000-000000000009}"), nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, obj.OutVoid()),
              REGDB_E_CLASSNOTREG);

    // Through the automation services library, as a module unregisters.
    loader::Module ole = loader::LoadLibrary("oleaut32.dll");
    ASSERT_NE(ole, loader::kNoModule);
    auto unreg =
        loader::GetProc<HRESULT (*)(const GUID*, std::uint16_t, std::uint16_t, LCID, int)>(ole, "UnRegisterTypeLib");
    ASSERT_NE(unreg, nullptr);
    EXPECT_EQ(unreg(&lib.libid, 1, 0, 0, 1), S_OK);
    EXPECT_EQ(unreg(&lib.libid, 1, 0, 0, 1), TYPE_E_LIBNOTREGISTERED);
    EXPECT_TRUE(loader::FreeLibrary(ole));
    const TypeLibDesc* none = nullptr;
    EXPECT_EQ(LoadRegTypeLib(lib.libid, 1, 0, 0, &none), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(UnregisterClassKeys(r.clsid, r.progId), S_OK);
    // Removing the class keys and the type library returns the registry to its state before the
    // test.
    EXPECT_EQ(ClassesSnapshot(), before);

    // The armed failure makes RegisterTypeLib return that code and write nothing.
    FailForTesting("RegisterTypeLib", MakeResult(0x80070005));
    EXPECT_EQ(RegisterTypeLib(&lib, "/x/test.so", ""), MakeResult(0x80070005));
    EXPECT_EQ(ClassesSnapshot(), before);
}

}  // namespace
}  // namespace orvo::com
