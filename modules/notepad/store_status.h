// Status codes of the note store. Every store operation gives 0 for success
// or one of these; the values are fixed because callers and logs compare them.
#pragma once

#include <cstdint>

namespace orvo::notepad {

enum StoreStatus : std::int32_t {
    kOk = 0,
    kBufferTooSmall = 4353,  // the needed size is written back
    kOutOfMemory = 4354,
    kNullBuffer = 4355,
    kNameTooLong = 4356,       // stored cut; also application data too long
    kBadCategoryIndex = 4357,  // above 15, or an empty slot
    kEmptyName = 4359,
    kNoSuchCategory = 4360,
    kNullArgument = 4361,
    kBadIterationKind = 4363,
    kNotSupported = 4364,
    kNoCategoryData = 4366,
    kNoRecord = 4367,
    kBadMode = 4370,
    kRecordNotHeld = 4374,
    kOpenFailed = 4373,
    kReadNoBytes = 4375,
    kReadFailed = 4376,
    kReadShort = 4377,
    kNoOpenFile = 4378,
    kEmptyFileName = 4379,
    kBadHeader = 4380,
    kBadAppInfo = 4381,
    kBadSortInfo = 4382,
    kBadRecordHeader = 4383,
    kWriteFailed = 4384,
    kNoAppInfo = 4385,
    kNoSortInfo = 4386,
    kFileMissing = 4387,
    kBackupFailed = 4390,
    kReorderUnknownId = 4391,
    kReorderCountDiffers = 4392,

    kCategoryTableFull = -2000,
    kCategoryBlockShort = -2001,
    kCategoryIdUsed = -2002,
    kCategorySlotEmpty = -2003,
    kCategoryOutOfRange = -2004,

    kTextAllocFailed = -501,
    kTextLockFailed = -502,
};

}  // namespace orvo::notepad
