// The main of every benchmark program: Google Benchmark's own run, except
// that a row that reports an error (SkipWithError) makes the program fail,
// so a benchmark that measures nothing cannot pass its smoke test.
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Passes everything to the reporter the command line asks for and keeps
// the names of the rows that reported an error.
class ErrorCountingReporter : public benchmark::BenchmarkReporter {
public:
    explicit ErrorCountingReporter(benchmark::BenchmarkReporter* inner) : inner_(inner) {}
    bool ReportContext(const Context& context) override { return inner_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.error_occurred) failed_.push_back(r.benchmark_name() + ": " + r.error_message);
        inner_->ReportRuns(runs);
    }
    void Finalize() override { inner_->Finalize(); }
    const std::vector<std::string>& failed() const { return failed_; }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> inner_;
    std::vector<std::string> failed_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ErrorCountingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string& f : reporter.failed()) std::cerr << "benchmark row failed: " << f << "\n";
    return reporter.failed().empty() ? 0 : 1;
}
