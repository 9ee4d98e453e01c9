/*
 * Answers a WindowServer's requests for one form. The server's thread calls Handle, which sends
 * the interface thread a message that reads or changes the form and returns its result. Stop sets
 * closing_, asks the server to stop and pumps sent messages until its thread ends, so a request
 * already waiting is answered.
 */
#include "platform/desktop/instance/form_service.h"

#include <chrono>
#include <thread>

namespace orvo::instance {

FormWindowService::FormWindowService(ui::Application& app, ui::Form& form, const std::string& className,
                                     ui::WindowState restoreTo)
    : app_(app),
      form_(form),
      restoreTo_(restoreTo),
      server_(className, [this](Request r, long arg) { return Handle(r, arg); }) {}

void FormWindowService::Stop() {
    closing_ = true;
    server_.requestStop();
    while (!server_.finished()) {
        app_.processSentMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

long FormWindowService::Handle(Request r, long arg) {
    // After Stop begins, requests get 0 without touching the form.
    if (closing_) return 0;
    long result = 0;
    ui::Message m;
    m.msg = ui::WM_COMMAND;
    m.action = [&] {
        switch (r) {
            case Request::IsIconic: result = form_.windowState == ui::WindowState::Minimized; break;
            case Request::ShowWindow:
                result = form_.visible() ? 1 : 0;
                // The reply is the visibility before any change; only SW_RESTORE of a minimised
                // form changes its state.
                if (arg == SW_RESTORE && form_.windowState == ui::WindowState::Minimized)
                    form_.windowState = restoreTo_;
                break;
            case Request::BringWindowToTop:
            case Request::SetForegroundWindow:
                if (form_.visible()) form_.showForm();
                result = form_.visible() ? 1 : 0;
                break;
        }
    };
    app_.sendMessage(m);
    return result;
}

}  // namespace orvo::instance
