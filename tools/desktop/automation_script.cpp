/*
 * Parses and runs one-line automation statements against an IDispatch object model.
 * ParseScriptLine uses Reader to turn a line into an evaluation, a property put or a value kept
 * under a name. ScriptRunner::Run checks the names, walks member chains through Evaluate and Call,
 * and prints one numbered result line. Kept values stay in kept_ under lower-cased names until the
 * runner is destroyed, and the head Pim always names the root object.
 */
#include "tools/desktop/automation_script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/registry/registry.h"

namespace orvo::desktop {

using namespace com;

// ---- reading -----------------------------------------------------------------------------------

namespace {

// Cursor over one line: each reading method skips blanks first and moves past only what it
// accepts, though a failed Literal or Chain can leave the cursor part way in.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    // Carriage returns count as blanks, so a CR-LF ending reads as blank; a newline does not.
    void Blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
    }
    bool AtEnd() {
        Blanks();
        return i_ >= s_.size();
    }
    bool Take(char c) {
        Blanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool Peek(char c) {
        Blanks();
        return i_ < s_.size() && s_[i_] == c;
    }
    bool Name(std::string& out) {
        Blanks();
        std::size_t start = i_;
        if (i_ >= s_.size() || !(std::isalpha(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) return false;
        while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
        out.assign(s_.substr(start, i_ - start));
        return true;
    }
    // A number or a text; false with `why`.
    bool Literal(ScriptLiteral& out, std::string& why) {
        Blanks();
        if (i_ < s_.size() && s_[i_] == '"') {
            ++i_;
            out.isText = true;
            out.text.clear();
            while (true) {
                if (i_ >= s_.size()) {
                    why = "a text without its closing quote";
                    return false;
                }
                char c = s_[i_++];
                if (c == '"') {
                    // A doubled quote inside a text stands for one quote, so "a""b" reads as a"b.
                    if (i_ < s_.size() && s_[i_] == '"') {
                        out.text += '"';
                        ++i_;
                        continue;
                    }
                    return true;
                }
                out.text += c;
            }
        }
        std::size_t start = i_;
        if (i_ < s_.size() && (s_[i_] == '-' || s_[i_] == '+')) ++i_;
        // digits counts integer and fraction digits together, so .5 and 5. are accepted while a
        // lone sign or dot is not.
        std::size_t digits = 0;
        bool whole = true;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_, ++digits;
        if (i_ < s_.size() && s_[i_] == '.') {
            whole = false;
            ++i_;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_, ++digits;
        }
        // An exponent needs digits of its own; for 2e or 2e+ the cursor goes back to the e, which
        // the caller then rejects as text after the statement or a missing ")".
        if (digits > 0 && i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            std::size_t save = i_++;
            if (i_ < s_.size() && (s_[i_] == '-' || s_[i_] == '+')) ++i_;
            std::size_t e = i_;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
            if (i_ == e)
                i_ = save;
            else
                whole = false;
        }
        if (digits == 0) {
            i_ = start;
            why = "a value expected";
            return false;
        }
        std::string t(s_.substr(start, i_ - start));
        // The leading plus is dropped because std::from_chars does not accept one.
        if (!t.empty() && t[0] == '+') t.erase(0, 1);
        double v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        // A value too large for a double, such as 1e999, fails here instead of becoming infinite.
        if (r.ec != std::errc() || !std::isfinite(v)) {
            why = "a value expected";
            return false;
        }
        out.isText = false;
        out.number = v;
        // A number becomes an integer only when it has no fraction or exponent and fits in 32
        // bits; 3000000000 and 2.0 stay doubles.
        out.integer = whole && v >= -2147483648.0 && v <= 2147483647.0;
        return true;
    }
    // Reads head.member.member, where a member may take a parenthesised, comma-separated list of
    // literals and () gives an empty list; chains cannot be arguments.
    bool Chain(ScriptChain& out, std::string& why) {
        if (!Name(out.head)) {
            why = "a name expected";
            return false;
        }
        while (Take('.')) {
            ScriptStep step;
            if (!Name(step.member)) {
                why = "a name expected";
                return false;
            }
            if (Take('(')) {
                step.call = true;
                if (!Take(')')) {
                    do {
                        ScriptLiteral a;
                        if (!Literal(a, why)) return false;
                        step.args.push_back(std::move(a));
                    } while (Take(','));
                    if (!Take(')')) {
                        why = "\")\" expected";
                        return false;
                    }
                }
            }
            out.steps.push_back(std::move(step));
        }
        return true;
    }
    bool Value(ScriptValue& out, std::string& why) {
        Blanks();
        if (i_ >= s_.size()) {
            why = "nothing after \"=\"";
            return false;
        }
        const char c = s_[i_];
        // A value that starts like a name is a chain to evaluate; anything else must be a literal.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            out.literal = false;
            return Chain(out.chain, why);
        }
        out.literal = true;
        return Literal(out.value, why);
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

// Resets line, then classifies it. A blank line, or one starting with an apostrophe, is left as
// reset. name = value keeps a value, chain.member = value is a property put, and any other chain
// is evaluated. On false, why holds the reason.
bool ParseScriptLine(std::string_view text, ScriptLine& line, std::string& why) {
    line = ScriptLine{};
    Reader r(text);
    if (r.AtEnd() || r.Peek('\'')) return true;  // nothing to do
    ScriptChain chain;
    if (!r.Chain(chain, why)) return false;
    if (r.Take('=')) {
        ScriptValue value;
        if (!r.Value(value, why)) return false;
        // With no steps the left side is a plain name, so the value is kept rather than assigned:
        // x = Pim.Folders keeps that object under x.
        if (chain.steps.empty()) {
            line.kind = ScriptLine::Kind::Keep;
            line.name = chain.head;
        } else {
            line.kind = ScriptLine::Kind::Put;
            line.target = std::move(chain);
        }
        line.value = std::move(value);
    } else {
        line.kind = ScriptLine::Kind::Eval;
        line.target = std::move(chain);
    }
    // Anything left after the statement fails the whole line.
    if (!r.AtEnd()) {
        why = "the line goes on after its statement";
        return false;
    }
    return true;
}

// ---- printing ------------------------------------------------------------------------------------

std::string ScriptValueText(const VARIANT& v) {
    char buf[64];
    // The type is chosen with the by-reference flag masked off; numbers and texts given by
    // reference are read through their pointer, which is how Call prints out parameters.
    switch (v.vt & ~VT_BYREF) {
        case VT_EMPTY: return "(empty)";
        case VT_NULL: return "(null)";
        case VT_I2: return std::to_string((v.vt & VT_BYREF) ? *reinterpret_cast<std::int16_t*>(v.plVal) : v.iVal);
        case VT_I4: return std::to_string((v.vt & VT_BYREF) ? *v.plVal : v.lVal);
        case VT_R8:
        case VT_DATE:
            // Doubles and dates print with 15 significant digits, so a date shows as its day
            // number.
            std::snprintf(buf, sizeof buf, "%.15g", (v.vt & VT_BYREF) ? *reinterpret_cast<double*>(v.plVal) : v.dblVal);
            return buf;
        case VT_BOOL: return v.boolVal ? "True" : "False";
        case VT_BSTR: return text::AnsiToUtf8(AnsiOf((v.vt & VT_BYREF) ? *v.pbstrVal : v.bstrVal));
        case VT_DISPATCH:
        case VT_UNKNOWN: return v.punkVal ? "(object)" : "(nothing)";
        case VT_ERROR: std::snprintf(buf, sizeof buf, "(error 0x%08X)", static_cast<unsigned>(v.scode)); return buf;
        default: return "(value)";
    }
}

// ---- running -------------------------------------------------------------------------------------

namespace {

std::string Key(const std::string& name) { return text::Lower(name); }

VARIANT LiteralVariant(const ScriptLiteral& l) {
    // Texts are converted from UTF-8 to ANSI and put into a BSTR, which VariantClear later frees.
    if (l.isText) return VarBstr(AllocAnsi(text::Utf8ToAnsi(l.text)));
    if (l.integer) return VarI4(static_cast<std::int32_t>(l.number));
    return VarR8(l.number);
}

// A type library's version as the registry holds it, "major.minor" in hex;
// none written is 1.0, and a text that is no version names no library.
std::optional<std::pair<std::uint16_t, std::uint16_t>> VersionNumbers(const std::string& version) {
    // For example, 1.a gives major 1 and minor 10; 2 without a dot, or a part above FFFF, gives
    // nothing.
    if (version.empty()) return std::pair<std::uint16_t, std::uint16_t>{1, 0};
    const std::size_t dot = version.find('.');
    if (dot == std::string::npos) return std::nullopt;
    const auto major = text::ParseHexNumber(std::string_view(version).substr(0, dot));
    const auto minor = text::ParseHexNumber(std::string_view(version).substr(dot + 1));
    if (!major || !minor || *major > 0xFFFF || *minor > 0xFFFF) return std::nullopt;
    return std::pair{static_cast<std::uint16_t>(*major), static_cast<std::uint16_t>(*minor)};
}

// The registered table of a dual interface `object` answers, for its out
// parameters: every registered interface the object answers is tried.
const InterfaceDesc* TableOf(IDispatch* object) {
    // Reads the whole Interface tree of the registry on each lookup, taking only keys of the form
    // interface-id\TypeLib.
    for (const registry::TreeKey& k : registry::ReadTree(registry::Hive::LocalMachine, ClassesKey("Interface"))) {
        std::size_t cut = k.path.find('\\');
        if (cut == std::string::npos || !text::EqualsNoCase(k.path.substr(cut + 1), "TypeLib")) continue;
        auto iid = ParseGuid(k.path.substr(0, cut));
        std::optional<GUID> lib;
        std::string version;
        for (const registry::TreeValue& v : k.values) {
            if (v.isDword) continue;
            // The unnamed value holds the type library's GUID and the Version value its version;
            // DWORD values are ignored.
            if (v.name.empty()) lib = ParseGuid(v.text);
            if (text::EqualsNoCase(v.name, "Version")) version = v.text;
        }
        if (!iid || !lib) continue;
        ComPtr<IUnknown> probe;
        // Only interfaces the object itself answers are considered, so the first registered dual
        // one it supports gives the table.
        if (FAILED(object->QueryInterface(*iid, probe.OutVoid()))) continue;
        const auto numbers = VersionNumbers(version);
        const TypeLibDesc* desc = nullptr;
        // Libraries are loaded for locale 1033; one that is missing or fails to load moves the
        // search on to the next interface.
        if (!numbers || FAILED(LoadRegTypeLib(*lib, numbers->first, numbers->second, 1033, &desc)) || !desc) continue;
        if (const InterfaceDesc* i = desc->interfaceOf(*iid); i && i->dual) return i;
    }
    return nullptr;
}

}  // namespace

// With a null root, any member asked of Pim fails as asked of what is not an object.
ScriptRunner::ScriptRunner(IDispatch* root, std::ostream& out) : root_(root), out_(out) {}

ScriptRunner::~ScriptRunner() {
    for (auto& [name, v] : kept_) VariantClear(&v);
}

bool ScriptRunner::Known(const ScriptChain& chain, std::string& why) const {
    // Pim is recognised in any case; other heads must have been kept by an earlier line.
    if (text::EqualsNoCase(chain.head, "Pim") || kept_.count(Key(chain.head))) return true;
    why = "unknown name " + chain.head;
    return false;
}

// Invokes one member of object with flags. DISPPARAMS are built from the step's literals, the
// declared out parameters and, for a put, the value. After success, outParams gets a name=value
// pair for each out parameter; on failure, description gets any error text.
HRESULT ScriptRunner::Call(IDispatch* object, const ScriptStep& step, std::uint16_t flags, const ScriptValue* put,
                           VARIANT* out, std::string& outParams, std::string& description) {
    std::u16string name = text::Utf8ToUtf16(step.member);
    char16_t* names[] = {name.data()};
    DISPID id = 0;
    if (FAILED(object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        description = "no member " + step.member;
        return DISP_E_UNKNOWNNAME;
    }
    // Arguments in natural order; out parameters get places of their own.
    const InterfaceDesc* table = TableOf(object);
    const MemberDesc* member = table ? table->member(id, flags) : nullptr;
    std::vector<VARIANT> args;
    std::vector<std::int32_t> longs;
    std::vector<double> doubles;
    std::vector<BSTR> texts;
    std::vector<std::pair<std::string, VARIANT>> outs;
    std::size_t given = 0;
    // Without a type table the slots are just the given arguments, so no out parameters are
    // supplied or printed.
    const std::size_t slots = member ? member->params.size() : step.args.size();
    // These are sized before any reference is taken, because the by-reference variants point into
    // them and growing them later would move that storage.
    longs.resize(slots);
    doubles.resize(slots);
    texts.resize(slots);
    for (std::size_t i = 0; i < slots; ++i) {
        const ParamDesc* p = member ? &member->params[i] : nullptr;
        // A by-reference parameter takes no literal. It points at a zeroed slot: a double for R8
        // and dates, a BSTR for texts, and a 32-bit long for anything else.
        if (p && (p->vt & VT_BYREF)) {
            VARIANT ref;
            ref.vt = p->vt;
            switch (p->vt & ~VT_BYREF) {
                case VT_BSTR: ref.pbstrVal = &texts[i]; break;
                case VT_R8:
                case VT_DATE: ref.plVal = reinterpret_cast<std::int32_t*>(&doubles[i]); break;
                default: ref.plVal = &longs[i]; break;
            }
            args.push_back(ref);
            outs.emplace_back(p->name, ref);
            continue;
        }
        // For a put, the last declared parameter of a Put member is the new value, added after the
        // loop, so no literal fills it.
        if (put && i + 1 == slots && member && member->kind == MemberKind::Put) break;  // the value, below
        if (given < step.args.size()) args.push_back(LiteralVariant(step.args[given++]));
    }
    while (given < step.args.size()) args.push_back(LiteralVariant(step.args[given++]));
    VARIANT value;
    std::string ignored;
    if (put) {
        if (put->literal) {
            value = LiteralVariant(put->value);
        } else {
            // A chain value is evaluated in full; its out parameters are discarded.
            HRESULT hr = Evaluate(put->chain, put->chain.steps.size(), &value, ignored, description);
            if (FAILED(hr)) {
                for (VARIANT& v : args)
                    if (!(v.vt & VT_BYREF)) VariantClear(&v);
                return hr;
            }
        }
        args.push_back(value);
    }
    // IDispatch::Invoke takes its arguments last to first, hence the reversed copy.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<std::uint32_t>(reversed.size());
    // A property put must name its value argument DISPID_PROPERTYPUT, as dispatch requires.
    if (put) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    EXCEPINFO excep;
    std::uint32_t argErr = 0;
    HRESULT hr = object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, out, &excep, &argErr);
    if (hr == DISP_E_EXCEPTION) {
        // A server exception gives its own status when it sets one, along with its description.
        if (excep.scode != S_OK) hr = excep.scode;
        description = AnsiOf(excep.bstrDescription);
    }
    ClearExcepInfo(&excep);
    if (SUCCEEDED(hr))
        for (const auto& [n, ref] : outs) outParams += " " + n + "=" + ScriptValueText(ref);
    // Only owned values are cleared; by-reference ones point into the slot vectors, and the texts
    // among them are freed next.
    for (VARIANT& v : args)
        if (!(v.vt & VT_BYREF)) VariantClear(&v);
    for (BSTR& t : texts) SysFreeString(t);
    return hr;
}

// Evaluates the head and then the first steps members of chain, each as a method or property get
// on the object before it. out receives the final value, which the caller then owns; outParams
// keeps only the last step's out parameters.
HRESULT ScriptRunner::Evaluate(const ScriptChain& chain, std::size_t steps, VARIANT* out, std::string& outParams,
                               std::string& description) {
    VARIANT cur;
    if (text::EqualsNoCase(chain.head, "Pim")) {
        cur.vt = VT_DISPATCH;
        cur.pdispVal = root_.get();
        if (cur.pdispVal) cur.pdispVal->AddRef();
    } else if (HRESULT hr = VariantCopy(&cur, &kept_[Key(chain.head)]); FAILED(hr)) {
        return hr;
    }
    for (std::size_t i = 0; i < steps; ++i) {
        // Each member needs an object to ask; a number, a text or a null object ends the chain
        // with a type mismatch.
        if (cur.vt != VT_DISPATCH || !cur.pdispVal) {
            VariantClear(&cur);
            description = chain.steps[i].member + " asked of what is not an object";
            return DISP_E_TYPEMISMATCH;
        }
        VARIANT next;
        outParams.clear();
        HRESULT hr = Call(cur.pdispVal, chain.steps[i], DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, &next,
                          outParams, description);
        VariantClear(&cur);
        if (FAILED(hr)) {
            VariantClear(&next);
            return hr;
        }
        cur = next;
    }
    *out = cur;
    return S_OK;
}

// Runs one numbered line and prints its outcome. It returns false, with why, only for a line that
// does not parse or has an unknown head; a failing call is printed and still returns true.
bool ScriptRunner::Run(int number, std::string_view textLine, std::string& why) {
    ScriptLine line;
    if (!ParseScriptLine(textLine, line, why)) return false;
    if (line.kind == ScriptLine::Kind::Nothing) return true;
    const ScriptChain& first = line.kind == ScriptLine::Kind::Keep ? line.value.chain : line.target;
    // A kept literal needs no known name; for every other line the chain's head must be Pim or
    // kept, and so must the head of a chain on the right of a put.
    if ((line.kind != ScriptLine::Kind::Keep || !line.value.literal) && !Known(first, why)) return false;
    if (line.kind == ScriptLine::Kind::Put && !line.value.literal && !Known(line.value.chain, why)) return false;

    VARIANT result;
    std::string outParams, description;
    HRESULT hr = S_OK;
    switch (line.kind) {
        case ScriptLine::Kind::Eval:
            hr = Evaluate(line.target, line.target.steps.size(), &result, outParams, description);
            break;
        case ScriptLine::Kind::Keep:
            if (line.value.literal)
                result = LiteralVariant(line.value.value);
            else
                hr = Evaluate(line.value.chain, line.value.chain.steps.size(), &result, outParams, description);
            if (SUCCEEDED(hr)) {
                // A new value replaces an earlier one under the same name, which is cleared first.
                VARIANT& slot = kept_[Key(line.name)];
                VariantClear(&slot);
                (void)VariantCopy(&slot, &result);
            }
            break;
        case ScriptLine::Kind::Put: {
            VARIANT object;
            // All but the last member give the object whose property is set: a.b.c = 1 evaluates
            // a.b and puts c on it.
            hr = Evaluate(line.target, line.target.steps.size() - 1, &object, outParams, description);
            if (SUCCEEDED(hr) && (object.vt != VT_DISPATCH || !object.pdispVal)) {
                description = line.target.steps.back().member + " set on what is not an object";
                hr = DISP_E_TYPEMISMATCH;
            }
            if (SUCCEEDED(hr)) {
                outParams.clear();
                hr = Call(object.pdispVal, line.target.steps.back(), DISPATCH_PROPERTYPUT, &line.value, &result,
                          outParams, description);
            }
            VariantClear(&object);
            break;
        }
        case ScriptLine::Kind::Nothing: break;
    }
    // Prints 4: error with the status text and any description, 4: count=3 when a call gave only
    // out parameters, or 4: 42 count=3 for a value with them.
    out_ << number << ": ";
    if (FAILED(hr)) {
        out_ << "error " << ResultText(hr);
        if (!description.empty()) out_ << " " << description;
    } else if (result.vt == VT_EMPTY && !outParams.empty()) {
        // substr(1) drops the space that each out-parameter pair begins with.
        out_ << outParams.substr(1);
    } else {
        out_ << ScriptValueText(result) << outParams;
    }
    out_ << "\n";
    VariantClear(&result);
    return true;
}

}  // namespace orvo::desktop
