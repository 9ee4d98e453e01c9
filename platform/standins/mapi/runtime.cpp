/*
 * Holds the process-wide state behind the library's objects in one mutex-guarded State: the call
 * log, queued failures, allocation chains, the live-object count, the initialization balance and
 * the last logon and copy flags. Object methods enter through Guard. Guard logs the call, consumes
 * any failure queued under its name, and turns exceptions into MAPI codes while keeping per-thread
 * text for MakeError. Allocate creates a first block, AllocateMore chains further blocks to it,
 * and Free releases the whole chain. GiveValue and TakeValue convert between stored props and
 * SPropValue, and the ForTesting functions read or reset the state.
 */
#include "platform/standins/mapi/runtime.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/base/standin/call_log.h"
#include "platform/base/text/hex.h"
#include "platform/standins/mapi/mapi32.h"

namespace orvo::mapi::rt {
namespace {

// A queued failure. Each Enter under its call name counts left down by one, and at zero the call
// fails once with hr and the fault is dropped.
struct Fault {
    int left;  // uses still to pass
    HRESULT hr;
};

struct State {
    std::mutex mu;
    standin::CallLines log;
    // Keyed by call name; std::less<> lets Enter look up a string_view without building a string.
    std::map<std::string, std::vector<Fault>, std::less<>> faults;
    // First blocks, each with the blocks chained to it.
    std::unordered_map<void*, std::vector<void*>> buffers;
    std::unordered_map<void*, void*> chained;  // block -> its first block
    // Changed only through CountObject.
    long objects = 0;
    // Kept at zero or above by ChangeInitBalance.
    int initBalance = 0;
    ULONG lastLogonFlags = 0;
    ULONG lastCopyFlags = 0;
};

// A function-local static, built on first use, so State exists before any caller touches it.
State& S() {
    static State s;
    return s;
}

// Per thread, so each thread's GetLastError sees the text from its own last failing call.
thread_local std::string t_lastError;

// A zero size is raised to 1 so the call still yields a distinct pointer; nothrow makes failure
// return nullptr instead of throwing.
void* NewBlock(ULONG size) {
    // Aligned like the platform's allocator, so any record fits.
    return ::operator new (size == 0 ? 1 : size, std::align_val_t{16}, std::nothrow);
}
// Must match the aligned, nothrow new in NewBlock.
void DeleteBlock(void* p) { ::operator delete (p, std::align_val_t{16}); }

}  // namespace

HRESULT Enter(std::string_view name, std::string_view detail) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    std::string line(name);
    if (!detail.empty()) line += " " + std::string(detail);
    s.log.Add(std::move(line));
    auto it = s.faults.find(name);
    if (it == s.faults.end()) return S_OK;
    HRESULT hr = S_OK;
    // Every fault queued for the name counts down on each call. When several reach zero together,
    // the first queued one supplies hr and all expired ones are removed. For example, with {1, A}
    // and {2, B} queued, the first call fails with A and the second with B.
    for (auto f = it->second.begin(); f != it->second.end();) {
        if (--f->left == 0) {
            if (hr == S_OK) hr = f->hr;
            f = it->second.erase(f);
        } else {
            ++f;
        }
    }
    if (it->second.empty()) s.faults.erase(it);
    return hr;
}

void Note(std::string line) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.log.Add(std::move(line));
}

HRESULT Guard(std::string_view name, const std::function<HRESULT()>& body, std::string_view detail) {
    // An injected failure skips the body entirely.
    if (HRESULT f = Enter(name, detail); f != S_OK) {
        t_lastError = std::string(name) + ": failure injected";
        return f;
    }
    // The specific catches must stay ahead of std::exception, or they would all map to
    // MAPI_E_CALL_FAILED. A body that succeeds leaves t_lastError as it was.
    try {
        return body();
    } catch (const store::Damaged& e) {
        t_lastError = e.what();
        return MAPI_E_CORRUPT_DATA;
    } catch (const store::NotFound& e) {
        t_lastError = e.what();
        return MAPI_E_NOT_FOUND;
    } catch (const std::invalid_argument& e) {
        t_lastError = e.what();
        return MAPI_E_INVALID_PARAMETER;
    } catch (const std::bad_alloc&) {
        t_lastError = "out of memory";
        return MAPI_E_NOT_ENOUGH_MEMORY;
    } catch (const std::exception& e) {
        t_lastError = e.what();
        return MAPI_E_CALL_FAILED;
    }
}

std::string LastErrorText() { return t_lastError; }
void SetLastErrorText(std::string text) { t_lastError = std::move(text); }

HRESULT MakeError(HRESULT hr, LPMAPIERROR* out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    // Empty text falls back to the generic text for hr.
    std::string text = t_lastError.empty() ? com::ResultText(hr) : t_lastError;
    LPVOID p = nullptr;
    if (Allocate(sizeof(MAPIERROR), &p) != S_OK) return MAPI_E_NOT_ENOUGH_MEMORY;
    auto* e = static_cast<LPMAPIERROR>(p);
    *e = MAPIERROR{MAPI_ERROR_VERSION, CopyText(text, p), CopyText("mapi32", p), static_cast<ULONG>(hr), 0};
    if (!e->lpszError || !e->lpszComponent) {
        Free(p);
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    *out = e;
    return S_OK;
}

// ---- buffers -----------------------------------------------------------------------

SCODE Allocate(ULONG size, LPVOID* out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    void* p = NewBlock(size);
    if (!p) return MAPI_E_NOT_ENOUGH_MEMORY;
    // Zero-filled, so records such as SPropValue start empty.
    std::memset(p, 0, size);
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.buffers.emplace(p, std::vector<void*>{});
    *out = p;
    return S_OK;
}

SCODE AllocateMore(ULONG size, LPVOID parent, LPVOID* out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    void* first = parent;
    // parent may itself be a chained block, so it is resolved to its first block and the new block
    // joins that chain. After A = Allocate, B = AllocateMore(A) and C = AllocateMore(B), both B
    // and C are listed under A.
    if (auto c = s.chained.find(parent); c != s.chained.end()) first = c->second;
    auto it = s.buffers.find(first);
    if (it == s.buffers.end()) return MAPI_E_INVALID_PARAMETER;  // no buffer of ours
    void* p = NewBlock(size);
    if (!p) return MAPI_E_NOT_ENOUGH_MEMORY;
    std::memset(p, 0, size);
    it->second.push_back(p);
    s.chained.emplace(p, first);
    *out = p;
    return S_OK;
}

// A null buffer is accepted and returns S_OK.
ULONG Free(LPVOID buffer) {
    if (!buffer) return S_OK;
    State& s = S();
    std::vector<void*> blocks;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        auto it = s.buffers.find(buffer);
        // A chained block or a pointer that is no buffer of ours: left alone
        // (freeing it would corrupt its first block's chain).
        if (it == s.buffers.end()) return static_cast<ULONG>(MAPI_E_INVALID_PARAMETER);
        blocks = std::move(it->second);
        s.buffers.erase(it);
        // The chained entries are erased under the lock; the memory itself is deleted after the
        // lock is released.
        for (void* b : blocks) s.chained.erase(b);
    }
    for (void* b : blocks) DeleteBlock(b);
    DeleteBlock(buffer);
    return S_OK;
}

char* CopyText(std::string_view s, LPVOID parent) {
    LPVOID p = nullptr;
    // One extra byte for the terminating NUL, so "abc" takes 4 bytes.
    if (AllocateMore(static_cast<ULONG>(s.size() + 1), parent, &p) != S_OK) return nullptr;
    std::memcpy(p, s.data(), s.size());
    static_cast<char*>(p)[s.size()] = 0;
    return static_cast<char*>(p);
}

LPBYTE CopyBytes(std::string_view b, LPVOID parent) {
    LPVOID p = nullptr;
    // Empty bytes still get a block (NewBlock raises 0 to 1), so the result is non-null unless
    // allocation fails.
    if (AllocateMore(static_cast<ULONG>(b.size()), parent, &p) != S_OK) return nullptr;
    if (!b.empty()) std::memcpy(p, b.data(), b.size());
    return static_cast<LPBYTE>(p);
}

// ---- values --------------------------------------------------------------------------

bool GiveValue(ULONG asked, const store::Prop* p, SPropValue& out, LPVOID parent) {
    // On any failure, such as a missing value, an oversized one, an unsupported type or a failed
    // allocation, the slot becomes PT_ERROR under the asked tag's id and the function returns
    // false. Strings and binaries longer than kLargeValue are refused here; the stream from
    // OpenProp has no such check.
    out = SPropValue{};
    auto error = [&](SCODE e) {
        out.ulPropTag = CHANGE_PROP_TYPE(asked, PT_ERROR);
        out.Value.err = e;
        return false;
    };
    if (!p) return error(MAPI_E_NOT_FOUND);
    ULONG type = PROP_TYPE(p->tag);
    if ((type == PT_STRING8 || type == PT_BINARY) && p->bytes.size() > kLargeValue)
        return error(MAPI_E_NOT_ENOUGH_MEMORY);
    out.ulPropTag = p->tag;
    switch (type) {
        case PT_I2: out.Value.i = static_cast<short>(p->number); break;
        case PT_LONG: out.Value.l = static_cast<LONG>(p->number); break;
        case PT_BOOLEAN: out.Value.b = p->number ? 1 : 0; break;
        case PT_I8: out.Value.li = p->number; break;
        case PT_ERROR: out.Value.err = static_cast<SCODE>(p->number); break;
        case PT_SYSTIME:
            // The 64-bit number is split into halves: 0x0000000100000002 gives high 1 and low 2.
            out.Value.ft.dwLowDateTime = static_cast<ULONG>(static_cast<std::uint64_t>(p->number) & 0xFFFFFFFF);
            out.Value.ft.dwHighDateTime = static_cast<ULONG>(static_cast<std::uint64_t>(p->number) >> 32);
            break;
        case PT_STRING8:
            out.Value.lpszA = CopyText(p->bytes, parent);
            if (!out.Value.lpszA) return error(MAPI_E_NOT_ENOUGH_MEMORY);
            break;
        case PT_BINARY:
            out.Value.bin.cb = static_cast<ULONG>(p->bytes.size());
            out.Value.bin.lpb = CopyBytes(p->bytes, parent);
            if (!out.Value.bin.lpb) return error(MAPI_E_NOT_ENOUGH_MEMORY);
            break;
        default: return error(MAPI_E_NOT_FOUND);
    }
    return true;
}

std::optional<store::Prop> TakeValue(const SPropValue& v) {
    // Refuses tags the store cannot hold, PT_ERROR values, null string pointers and a binary with
    // a count but no bytes.
    if (!store::Storable(v.ulPropTag) || PROP_TYPE(v.ulPropTag) == PT_ERROR) return std::nullopt;
    store::Prop p;
    p.tag = v.ulPropTag;
    switch (PROP_TYPE(v.ulPropTag)) {
        case PT_I2: p.number = v.Value.i; break;
        case PT_LONG: p.number = v.Value.l; break;
        case PT_BOOLEAN: p.number = v.Value.b ? 1 : 0; break;
        case PT_I8: p.number = v.Value.li; break;
        case PT_SYSTIME:
            // The high half is widened before the shift so its bits are kept.
            p.number = static_cast<std::int64_t>(static_cast<std::uint64_t>(v.Value.ft.dwHighDateTime) << 32 |
                                                 v.Value.ft.dwLowDateTime);
            break;
        case PT_STRING8:
            if (!v.Value.lpszA) return std::nullopt;
            p.bytes = v.Value.lpszA;
            break;
        case PT_BINARY:
            if (v.Value.bin.cb && !v.Value.bin.lpb) return std::nullopt;
            p.bytes.assign(reinterpret_cast<const char*>(v.Value.bin.lpb), v.Value.bin.cb);
            break;
        default: return std::nullopt;
    }
    return p;
}

HRESULT GiveValues(const store::Props& have, LPSPropTagArray tags, ULONG* count, LPSPropValue* out) {
    if (!count || !out) return MAPI_E_INVALID_PARAMETER;
    *count = 0;
    *out = nullptr;
    // The tag count is capped at kMaxTags. Null tags means every stored value.
    if (tags && tags->cValues > kMaxTags) return MAPI_E_INVALID_PARAMETER;
    std::vector<ULONG> want;
    if (tags)
        want.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
    else
        for (const store::Prop& p : have) want.push_back(p.tag);
    LPVOID block = nullptr;
    // At least one slot is allocated, so an empty request still returns a block that Free accepts.
    if (Allocate(static_cast<ULONG>(sizeof(SPropValue) * std::max<std::size_t>(want.size(), 1)), &block) != S_OK)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    auto* values = static_cast<LPSPropValue>(block);
    bool errors = false;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (!GiveValue(want[i], store::Find(have, want[i]), values[i], block)) errors = true;
    *count = static_cast<ULONG>(want.size());
    *out = values;
    // The count always covers every requested tag. Asking for two tags when one is missing gives
    // count 2, the second slot PT_ERROR MAPI_E_NOT_FOUND, and MAPI_W_ERRORS_RETURNED.
    return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
}

HRESULT GiveTags(const store::Props& have, LPSPropTagArray* out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    LPVOID p = nullptr;
    if (Allocate(static_cast<ULONG>(CbNewSPropTagArray(have.size())), &p) != S_OK) return MAPI_E_NOT_ENOUGH_MEMORY;
    auto* tags = static_cast<LPSPropTagArray>(p);
    tags->cValues = static_cast<ULONG>(have.size());
    for (std::size_t i = 0; i < have.size(); ++i) tags->aulPropTag[i] = have[i].tag;
    *out = tags;
    return S_OK;
}

HRESULT GiveEntry(const std::string& eid, ULONG* cb, LPENTRYID* out) {
    if (!cb || !out) return MAPI_E_INVALID_PARAMETER;
    LPVOID p = nullptr;
    // An empty identifier still gets a block, with cb set to 0.
    if (Allocate(static_cast<ULONG>(eid.size()), &p) != S_OK) return MAPI_E_NOT_ENOUGH_MEMORY;
    std::memcpy(p, eid.data(), eid.size());
    *cb = static_cast<ULONG>(eid.size());
    *out = static_cast<LPENTRYID>(p);
    return S_OK;
}

HRESULT CompareEntries(ULONG cb1, LPENTRYID e1, ULONG cb2, LPENTRYID e2, ULONG* result) {
    if (!result || (cb1 && !e1) || (cb2 && !e2)) return MAPI_E_INVALID_PARAMETER;
    *result = cb1 == cb2 && (cb1 == 0 || std::memcmp(e1, e2, cb1) == 0);
    return S_OK;
}

void CountObject(int delta) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.objects += delta;
}

bool Initialized() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.initBalance > 0;
}

// ---- the exports kept here -----------------------------------------------------------

void ChangeInitBalance(int delta) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    // Clamped at zero, so extra decrements cannot drive the balance negative.
    s.initBalance = std::max(0, s.initBalance + delta);
}

void NoteLogonFlags(ULONG flags) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.lastLogonFlags = flags;
}

void NoteCopyFlags(ULONG flags) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.lastCopyFlags = flags;
}

std::string Hex(ULONG v) { return "0x" + text::HexNumber(v, 1); }

}  // namespace orvo::mapi::rt

namespace orvo::mapi {

void FailCallForTesting(const std::string& call, int n, HRESULT hr) {
    auto& s = rt::S();
    std::lock_guard<std::mutex> lock(s.mu);
    // n is raised to at least 1, so zero or a negative n fails the very next call; several faults
    // may be queued for one name.
    s.faults[call].push_back({std::max(n, 1), hr});
}
void ClearFaultsForTesting() {
    auto& s = rt::S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.faults.clear();
}
std::vector<std::string> CallLogForTesting() {
    auto& s = rt::S();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.log.Lines();
}
void ClearCallLogForTesting() {
    auto& s = rt::S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.log.Clear();
}
int InitBalanceForTesting() {
    auto& s = rt::S();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.initBalance;
}
long LiveBuffersForTesting() {
    auto& s = rt::S();
    std::lock_guard<std::mutex> lock(s.mu);
    // Counts first blocks only; chained blocks are not counted separately.
    return static_cast<long>(s.buffers.size());
}
long LiveObjectsForTesting() {
    auto& s = rt::S();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.objects;
}
ULONG LastLogonFlagsForTesting() {
    auto& s = rt::S();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.lastLogonFlags;
}
ULONG LastCopyMessagesFlagsForTesting() {
    auto& s = rt::S();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.lastCopyFlags;
}
// Buffers and the live-object count are left as they are.
void ResetForTesting() {
    auto& s = rt::S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.faults.clear();
    s.log.Clear();
    s.initBalance = 0;
    s.lastLogonFlags = 0;
    s.lastCopyFlags = 0;
}

}  // namespace orvo::mapi
