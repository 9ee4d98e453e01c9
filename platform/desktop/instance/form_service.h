// Serves a program's main form to later starts of the same program (the
// single-instance hand-over): answers the window requests of
// instance::WindowServer for the form, each on the interface thread through
// a sent message. Lives while the program's loop runs; Stop ends it while
// the application still runs, answering a request in progress. Interface
// thread only (the requests arrive on the server's thread and wait for it).
#pragma once

#include <atomic>
#include <string>

#include "platform/desktop/instance/instance.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/form.h"

namespace orvo::instance {

class FormWindowService {
public:
    // `restoreTo`: the state a minimised form is restored to.
    FormWindowService(ui::Application& app, ui::Form& form, const std::string& className,
                      ui::WindowState restoreTo = ui::WindowState::Normal);
    // Also when the loop ends by an exception (a halt): the application
    // still lives here, so a request in progress is answered.
    ~FormWindowService() { Stop(); }
    FormWindowService(const FormWindowService&) = delete;
    FormWindowService& operator=(const FormWindowService&) = delete;

    void Stop();

private:
    long Handle(Request r, long arg);

    ui::Application& app_;
    ui::Form& form_;
    ui::WindowState restoreTo_;
    std::atomic<bool> closing_{false};
    WindowServer server_;
};

}  // namespace orvo::instance
