// The probe module's identities: a small extension module built on the
// hosting framework that the tests and tools/orvo-desktop load as the host
// loads a real one. It is built twice, once per variant of the framework:
// hostprobe (publishes an automation object, revokes it when the site goes)
// and hostnoteprobe (a connection-point container with no points, keeps the
// frame object, leaves the find and go-to events unbound).
#pragma once

#include "platform/desktop/com/com.h"

namespace orvo::hosting::probe {

struct ProbeIds {
    com::GUID libid, control, page, sinkClass, sinkIid, dispatch, events;
    const char* progId;
    const char* pageProgId;
    const char* file;  // the module's file name
};

inline constexpr ProbeIds kProbe{com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000A1}"),
                                 com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000A2}"),
                                 com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000A3}"),
                                 com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000A4}"),
                                 com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000A5}"),
                                 com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000A6}"),
                                 com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000A7}"),
                                 "OrvoProbe.ProbeCtrl.1",
                                 "OrvoProbe.ProbePropPage.1",
                                 "hostprobe.so"};
inline constexpr ProbeIds kNoteProbe{com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000B1}"),
                                     com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000B2}"),
                                     com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000B3}"),
                                     com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000B4}"),
                                     com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000B5}"),
                                     com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000B6}"),
                                     com::Guid("{6E0F1A10-5B2C-4C1D-9A11-0000000000B7}"),
                                     "OrvoProbe.NoteProbeCtrl.1",
                                     "OrvoProbe.NoteProbePropPage.1",
                                     "hostnoteprobe.so"};

// String numbers of the probe's tables.
inline constexpr int kTypeName = 100, kPageTypeName = 101, kPageCaption = 102, kAppName = 103, kWhichTable = 104;
// The property page's dialog template (the probe's own resources only).
inline constexpr int kPageTemplate = 200;
inline constexpr int kCommandRun = 40001, kCommandCheck = 40002;
inline constexpr unsigned kHelpContents = 5000;

}  // namespace orvo::hosting::probe
