// Persistence between a container and the objects it holds: streams, the
// object's persistence interfaces (to a stream, to a property bag) and the
// container-side helpers a host uses to keep an object's state: a stream
// in memory and a property bag in memory.
//
// Slots keep their real order. Streams and bags made here belong to the
// caller (counted); they live on one thread like every object here. The
// "IStream::Write" fault makes the next write fail as a full medium would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/com/automation.h"

namespace orvo::com {

inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeResult(0x80030001), STG_E_INVALIDPOINTER = MakeResult(0x80030009),
                         STG_E_WRITEFAULT = MakeResult(0x8003001D), STG_E_READFAULT = MakeResult(0x8003001E),
                         STG_E_MEDIUMFULL = MakeResult(0x80030070), STG_E_INVALIDPARAMETER = MakeResult(0x80030057);

inline constexpr std::uint32_t STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2;
inline constexpr std::uint32_t STGTY_STREAM = 2, STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1;

struct STATSTG {
    char16_t* pwcsName = nullptr;  // never given here (no names)
    std::uint32_t type = STGTY_STREAM;
    std::uint64_t cbSize = 0;
    std::uint64_t mtime = 0, ctime = 0, atime = 0;
    std::uint32_t grfMode = 0, grfLocksSupported = 0;
    CLSID clsid;
    std::uint32_t grfStateBits = 0, reserved = 0;
};

class ISequentialStream : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
    virtual HRESULT Read(void* into, ULONG count, ULONG* read) = 0;
    virtual HRESULT Write(const void* from, ULONG count, ULONG* written) = 0;

protected:
    ~ISequentialStream() = default;
};

class IStream : public ISequentialStream {
public:
    static constexpr GUID kIid = Guid("{0000000C-0000-0000-C000-000000000046}");
    virtual HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) = 0;
    virtual HRESULT SetSize(std::uint64_t size) = 0;
    virtual HRESULT CopyTo(IStream* to, std::uint64_t count, std::uint64_t* read, std::uint64_t* written) = 0;
    virtual HRESULT Commit(std::uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t type) = 0;
    virtual HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t type) = 0;
    virtual HRESULT Stat(STATSTG* stat, std::uint32_t flags) = 0;
    virtual HRESULT Clone(IStream** out) = 0;

protected:
    ~IStream() = default;
};

class IPersist : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{0000010C-0000-0000-C000-000000000046}");
    virtual HRESULT GetClassID(CLSID* out) = 0;

protected:
    ~IPersist() = default;
};

// IPersistStream is the same table without InitNew; an object answers both
// with this one.
inline constexpr GUID IID_IPersistStream = Guid("{00000109-0000-0000-C000-000000000046}");

class IPersistStreamInit : public IPersist {
public:
    static constexpr GUID kIid = Guid("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* from) = 0;
    virtual HRESULT Save(IStream* to, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(std::uint64_t* size) = 0;
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};

class IErrorLog : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{3127CA40-446E-11CE-8135-00AA004BB851}");
    virtual HRESULT AddError(const char16_t* property, EXCEPINFO* error) = 0;

protected:
    ~IErrorLog() = default;
};

class IPropertyBag : public IUnknown {
public:
    static constexpr GUID kIid = Guid("{55272A00-42CB-11CE-8135-00AA004BB851}");
    // `value`'s type on entry is the type wanted (VT_EMPTY: as stored).
    virtual HRESULT Read(const char16_t* property, VARIANT* value, IErrorLog* log) = 0;
    virtual HRESULT Write(const char16_t* property, VARIANT* value) = 0;

protected:
    ~IPropertyBag() = default;
};

class IPersistPropertyBag : public IPersist {
public:
    static constexpr GUID kIid = Guid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
    virtual HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) = 0;

protected:
    ~IPersistPropertyBag() = default;
};

// A new empty stream in memory (counted once, for the caller): reads and
// writes at the seek position, growing as written.
ORVO_EXPORT HRESULT CreateMemoryStream(IStream** out);
// The whole content of a stream made by CreateMemoryStream (empty for any
// other stream), without moving its position.
ORVO_EXPORT std::vector<std::uint8_t> MemoryStreamBytes(IStream* stream);

// A new empty property bag in memory (counted once, for the caller). Read
// gives the value coerced to the type asked for (DISP_E_TYPEMISMATCH when
// it does not convert) and E_INVALIDARG for a property never written;
// names compare without regard to case.
ORVO_EXPORT HRESULT CreateMemoryPropertyBag(IPropertyBag** out);
// The names written to a bag made by CreateMemoryPropertyBag, in order.
ORVO_EXPORT std::vector<std::string> PropertyBagNames(IPropertyBag* bag);

}  // namespace orvo::com
