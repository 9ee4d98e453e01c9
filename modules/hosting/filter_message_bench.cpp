// A message of the host's queue offered to the module (FilterMessage): the
// host fires the event through its connection point, the sink's receiver
// finds the handler in the sink map, takes the parameter types from the
// host's registered library, coerces the eight values and switches to the
// module's state. The floor is calling the same filter work directly in the
// same run; the counter "ratio" is event / direct. Both are timed in the
// thread's own CPU time.
#include <benchmark/benchmark.h>

#include "modules/hosting/sink_object.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/olecontrol.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/desktophost/desktophost.h"

namespace {

using namespace orvo;
using namespace orvo::com;

// The direct path's module, with a filter like the probe's.
mfc::COleControlModule benchApp;

void BM_FilterMessage(benchmark::State& state) {
    testing::ScopedRoot root;
    ui::Application app;
    if (FAILED(desktophost::RegisterTypeLibraries())) return state.SkipWithError("no host libraries");
    loader::Module module = loader::LoadLibrary(HOST_PROBE);
    auto reg = loader::GetProc<HRESULT (*)()>(module, "DllRegisterServer");
    if (!reg || FAILED(reg())) return state.SkipWithError("cannot register the probe");
    {
        desktophost::DesktopHost host;
        if (FAILED(host.CreateControl("OrvoProbe.ProbeCtrl.1"))) return state.SkipWithError("no control");
        HWND window = host.MainWindow();
        benchApp.SetMessageFilter(window, [](const MSG& m) { return m.message == 0x0100 && m.wParam == 0x74; });

        std::int32_t handled = 0;
        testing::RatioTimer timer(testing::RatioTimer::Clock::kThreadCpu);
        for (auto _ : state) {
            std::vector<VARIANT> args{VarI4(static_cast<std::int32_t>(window)),
                                      VarI4(0x100),
                                      VarI4(0x74),
                                      VarI4(0),
                                      VarI4(0),
                                      VarI4(0),
                                      VarI4(0),
                                      VarI4Ref(&handled)};
            timer.Work([&] { host.Fire(desktophost::kHostEvents, 10, args); });
            timer.Floor([&] {
                AFX_MANAGE_STATE(mfc::AfxGetStaticModuleState());
                hosting::EventArgs direct_args(args);
                hosting::FilterMessage(true, direct_args);
            });
            benchmark::DoNotOptimize(handled);
        }
        timer.Report(state, "ratio");
        benchApp.RemoveMessageFilter(window);
    }
    (void)loader::FreeLibrary(module);  // loaded by this benchmark
}
BENCHMARK(BM_FilterMessage);

}  // namespace
