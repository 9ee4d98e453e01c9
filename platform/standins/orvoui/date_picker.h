// The UI library's month calendar (COrvoUIDatePicker): a child window that
// shows one month with a selected day. Its owner sets the day shown
// (SetSelection); a person picking a day (Pick, or the action driver's
// --fill <id>=<year>-<month>-<day>) selects it and tells the owner with
// message kDatePicked (wParam's low word the year, lParam's high word the
// month and its low word the day). Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/desktop/ui/controls.h"

namespace orvo::orvoui {

inline constexpr unsigned kDatePicked = 0x1D69;

class COrvoUIDatePicker : public ui::Panel {
public:
    // The message to the owner: (message, wParam, lParam).
    using Notify = std::function<void(unsigned, std::uintptr_t, std::intptr_t)>;

    // A child of `parent` with control id `id` at the rectangle given.
    COrvoUIDatePicker(ui::Control* parent, int id, int left, int top, int width, int height);
    const char* kind() const override { return "MonthCalendar"; }
    int id() const { return id_; }

    // The day shown and selected; `flags` is the library's (0). False for
    // no such day.
    bool SetSelection(int year, int month, int day, int flags);
    void GetSelection(int& year, int& month, int& day) const;
    // A person's pick: selects the day and tells the owner.
    bool Pick(int year, int month, int day);
    Notify notifyOwner;

    ui::Drive typeText(const std::string& t) override;
    std::string dumpState() const override;

private:
    int id_;
    int year_ = 1970, month_ = 1, day_ = 1;
};

}  // namespace orvo::orvoui
