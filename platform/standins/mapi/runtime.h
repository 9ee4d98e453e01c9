// The library's own run-time state, shared by its source files (the
// extended interface's objects and the simple calls): the call log and the
// injected faults, the buffers handed to callers and their freeing, the
// live-object count, the initialisation balance, and the base every object
// derives from. Internal to the library: callers see mapi32.h.
//
// Thread-safe (one mutex); objects themselves belong to one thread, as the
// callers' apartment does.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/standins/mapi/mapi_defs.h"
#include "platform/standins/mapi/store.h"

namespace orvo::mapi::rt {

using com::S_OK;

// Records the call ("IMessage::SaveChanges", "MAPILogonEx Work 0x1012")
// and gives the fault set for this use of `name`, or S_OK.
HRESULT Enter(std::string_view name, std::string_view detail = {});
// Adds a line of what a call did besides its answer ("... refused FILE:
// REASON") to the call log.
void Note(std::string line);

// Runs `body` as the call `name`: its fault first, then the body with its
// exceptions turned into results (a damaged file gives
// MAPI_E_CORRUPT_DATA, a missing one MAPI_E_NOT_FOUND, bad arguments
// MAPI_E_INVALID_PARAMETER, memory MAPI_E_NOT_ENOUGH_MEMORY, anything else
// MAPI_E_CALL_FAILED), the failure's text kept for GetLastError.
HRESULT Guard(std::string_view name, const std::function<HRESULT()>& body, std::string_view detail = {});
// The text of the last failure on this thread ("" none).
std::string LastErrorText();
void SetLastErrorText(std::string text);
// A MAPIERROR for GetLastError, in one buffer.
HRESULT MakeError(HRESULT hr, LPMAPIERROR* out);

// ---- buffers -----------------------------------------------------------------------
SCODE Allocate(ULONG size, LPVOID* out);
SCODE AllocateMore(ULONG size, LPVOID parent, LPVOID* out);
ULONG Free(LPVOID buffer);
// Copies into a block chained to `parent` (nullptr on failure).
char* CopyText(std::string_view s, LPVOID parent);
LPBYTE CopyBytes(std::string_view b, LPVOID parent);

// ---- values between the store and callers ---------------------------------------------
// Values longer than this are refused by property reads (callers open them
// as streams instead), as a real store refuses large values.
inline constexpr std::size_t kLargeValue = 16 * 1024;
// The longest tag list a caller may hand over: a count past it is a
// damaged list, not a request.
inline constexpr ULONG kMaxTags = 4096;
// Fills `out` for the asked tag from `p` (nullptr: not there), chaining
// its texts to `parent`; false when a value could not be given (the
// value is then a PT_ERROR).
bool GiveValue(ULONG asked, const store::Prop* p, SPropValue& out, LPVOID parent);
// A caller's value as a stored one; nothing when its type is not kept or
// it is malformed (a null text).
std::optional<store::Prop> TakeValue(const SPropValue& v);
// Values for the tags (all of `have` when tags is null) in one buffer.
HRESULT GiveValues(const store::Props& have, LPSPropTagArray tags, ULONG* count, LPSPropValue* out);
HRESULT GiveTags(const store::Props& have, LPSPropTagArray* out);
HRESULT GiveEntry(const std::string& eid, ULONG* cb, LPENTRYID* out);
// CompareEntryIDs: the library's identifiers are equal when their bytes are.
HRESULT CompareEntries(ULONG cb1, LPENTRYID e1, ULONG cb2, LPENTRYID e2, ULONG* result);

// ---- objects ---------------------------------------------------------------------------
void CountObject(int delta);

// The interface an interface extends (IUnknown at the root).
template <typename I>
struct ParentOf {
    using type = typename I::Parent;
};
template <>
struct ParentOf<com::IStream> {
    using type = com::ISequentialStream;
};
template <>
struct ParentOf<com::ISequentialStream> {
    using type = IUnknown;
};

// Whether `iid` names an interface I extends (I itself and IUnknown are
// answered by the object base).
template <typename I>
constexpr bool ExtendsInterface(const IID& iid) {
    using P = typename ParentOf<I>::type;
    if constexpr (std::is_same_v<P, IUnknown>)
        return false;
    else
        return iid == P::kIid || ExtendsInterface<P>(iid);
}

// The component runtime's object base, made with one reference for the
// caller, answering QueryInterface for the interface's whole chain, and
// counted among the library's live objects as well.
template <typename I>
class Object : public com::Object<Object<I>, I> {
public:
    Object() {
        CountObject(+1);
        this->AddRef();
    }
    ~Object() override { CountObject(-1); }

protected:
    void* Extra(const IID& iid) override { return ExtendsInterface<I>(iid) ? static_cast<I*>(this) : nullptr; }
};

// ---- initialisation ------------------------------------------------------------------
bool Initialized();
void ChangeInitBalance(int delta);  // never below 0
void NoteLogonFlags(ULONG flags);
void NoteCopyFlags(ULONG flags);
// "0x1012".
std::string Hex(ULONG v);

// ---- tables ------------------------------------------------------------------------------
// A table over a snapshot of rows, showing `columns` until the caller sets
// its own; `name` prefixes its calls in the log ("contents").
LPMAPITABLE MakeTable(std::vector<store::Props> rows, std::vector<ULONG> columns);
// Whether a row meets a restriction (nullptr: every row does).
bool Meets(const store::Props& row, const SRestriction* r, int depth = 0);

}  // namespace orvo::mapi::rt
