// CTaskProgress: the progress record an engine task hands to the host's task
// procedure, and CTask, which runs one task from its start to its end. A task
// announces the steps it will take (0 when it does not count them); each step
// lowers the remaining count by its amount; the record goes to the procedure
// at the start (state 1), after every step (state 2) and at the end (state 3).
//
// The record keeps the field order and widths of its 16-byte little-endian
// form (u16 task code, u32 remaining, u16 state, the working object's handle,
// the procedure's address); the two addresses are native pointers. It lives
// on the running task's stack and is valid only during the call. Used under
// the engine lock; the procedure runs on the calling thread.
#pragma once

#include <cstdint>

#include "postoffice/include/tessbase.h"

namespace orvo::postoffice {

// The record and the procedure are the engine library's public ones (the
// procedure's result is ignored; the record's object is null for logins and
// passwords).
using ::CTaskProgress;
using ::MeTaskProc;

enum : std::uint16_t { kTaskStarted = 1, kTaskStepped = 2, kTaskEnded = 3 };

// Task codes of the progress record.
enum : std::uint16_t {
    kTaskCreatePostOffice = 0,
    kTaskLogin = 8,
    kTaskStorePassword = 9,
};

class CTask {
public:
    // Starts the task (nothing is called without a procedure).
    CTask(MeTaskProc procedure, std::uint16_t code, void* object, std::uint32_t steps);
    // Ends the task unless End was called.
    ~CTask();
    CTask(const CTask&) = delete;
    CTask& operator=(const CTask&) = delete;

    void Step(std::uint32_t amount = 1);
    void End();
    std::uint32_t Remaining() const { return record_.remaining; }

private:
    void Report(std::uint16_t state);

    CTaskProgress record_{};
    bool ended_ = false;
};

}  // namespace orvo::postoffice
