// The exit codes of the suite's programs, in one place: every program's
// usage states the ones it uses, and the tests compare against these.
#pragma once

namespace orvo::cmdline {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // a refusal or a finding
inline constexpr int kExitUsage = 2;    // a wrong command line
inline constexpr int kExitDamaged = 2;  // damage found
// A program driven by actions: an action that cannot run (a control or
// menu item not there, a dialog left unanswered) stops the run.
inline constexpr int kExitActionFailed = 2;
// A program driven by actions whose step failed (an error or warning box
// reported it): the run did not do all it was asked.
inline constexpr int kExitStepFailed = 1;
// A dialog program that cannot start (a library it binds is missing).
inline constexpr int kExitStartFailed = 1;
// A single-instance program that handed over to the instance already
// running: the actions on its command line were not run.
inline constexpr int kExitActionsNotRun = 3;

// A program that SIGINT or SIGTERM ended (interrupt.h): this plus the
// signal's number, 130 and 143.
inline constexpr int kExitSignalBase = 128;

// A process the post-office engine's fatal error path ended (the host's
// procedures have run; nothing was flushed or closed).
inline constexpr int kExitEngineFatal = 21;

}  // namespace orvo::cmdline
