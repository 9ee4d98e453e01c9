#include "postoffice/objects/task_progress.h"

namespace orvo::postoffice {

CTask::CTask(MeTaskProc procedure, std::uint16_t code, void* object, std::uint32_t steps) {
    record_.taskCode = code;
    record_.remaining = steps;
    record_.object = object;
    record_.procedure = procedure;
    Report(kTaskStarted);
}

CTask::~CTask() {
    if (!ended_) End();
}

void CTask::Step(std::uint32_t amount) {
    // A count that was never announced (or is used up) stays at 0.
    record_.remaining = record_.remaining > amount ? record_.remaining - amount : 0;
    Report(kTaskStepped);
}

void CTask::End() {
    ended_ = true;
    Report(kTaskEnded);
}

void CTask::Report(std::uint16_t state) {
    if (!record_.procedure) return;
    record_.state = state;
    CTaskProgress copy = record_;  // the host may scribble on what it is given
    record_.procedure(&copy);
}

}  // namespace orvo::postoffice
