// Flattening messages and reflowing a body, each against a memcpy of the same
// bytes timed in the same iteration: the "x_memcpy" counter is the ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mail/framework/mail_msg.h"
#include "mail/framework/mail_text.h"
#include "platform/base/testing/bench_ratio.h"

namespace {

// Builds a message that differs by i: a store id in blob2, a sender, three recipients (one
// braced), a cc, a subject, a 30-line body and two attachments.
orvo::mail::CMsg FullMessage(int i) {
    orvo::mail::CMsg m;
    const std::string id = "store-id-" + std::to_string(i);
    m.blob2.SetData(id.data(), static_cast<std::uint32_t>(id.size()));
    m.sent = 1000000 + i;
    m.received = 1000100 + i;
    m.size = 4096;
    m.from = "sender" + std::to_string(i) + "@example.com (Sender Name)";
    m.to = "first@example.com\nsecond@example.com\n{Doe, Jane}";
    m.cc = "copy@example.com";
    m.subject = "Weekly report number " + std::to_string(i);
    for (int l = 0; l < 30; ++l)
        m.body += "This is line " + std::to_string(l) + " of a message body of moderate size.\r\n";
    m.attachments = "\treport.doc\n\tchart.bmp";
    return m;
}

void BM_Flatten2000Messages(benchmark::State& state) {
    std::vector<orvo::mail::CMsg> msgs;
    std::size_t total = 0;
    for (int i = 0; i < 2000; ++i) {
        msgs.push_back(FullMessage(i));
        // total is the summed flat size of all 2000 messages, so the floor copies as many bytes as
        // Flatten writes.
        total += msgs.back().FlatSize();
    }
    // The floor: the same number of bytes copied from one place to another.
    std::vector<char> src(total, 'x'), dst(total);
    orvo::testing::RatioTimer timer;
    for (auto _ : state) {
        timer.Work([&] {
            // The array is made and freed inside the timed work, so allocation and freeing count
            // against Flatten.
            orvo::mail::MailMsg** arr = orvo::mail::NewMailMsgArray(2000);
            for (int i = 0; i < 2000; ++i) msgs[static_cast<std::size_t>(i)].Flatten(&arr[i]);
            // Keeping the last block alive stops the compiler from dropping the Flatten calls.
            benchmark::DoNotOptimize(arr[1999]);
            orvo::mail::FreeMailMsg(arr, 2000);
        });
        timer.Floor([&] {
            std::memcpy(dst.data(), src.data(), total);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        });
    }
    timer.Report(state, "x_memcpy");
    // Throughput is reported in flattened bytes, total per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(total));
}
BENCHMARK(BM_Flatten2000Messages)->Unit(benchmark::kMillisecond);

void BM_Reflow1MBBody(benchmark::State& state) {
    // Wrapped paragraphs (joined) with blank lines and numbered lines (kept).
    std::string body;
    int n = 0;
    // Lines are added until the body reaches 1 MiB; the resize then cuts it to exactly 1 MiB,
    // possibly mid-line.
    while (body.size() < (1u << 20)) {
        body += "The quick brown fox jumps over the lazy dog, line " + std::to_string(n++) + " of it.\r\n";
        // Every seventh line is followed by a blank line, which ends a paragraph, and then a line
        // starting with a digit, which is never joined.
        if (n % 7 == 0) body += "\r\n1. A numbered point that stays on its own line.\r\n";
    }
    body.resize(1u << 20);
    // out gets one byte more than the body, as ReflowBody may write length + 1 bytes with the NUL.
    std::vector<char> out(body.size() + 1), dst(body.size());
    orvo::testing::RatioTimer timer;
    for (auto _ : state) {
        timer.Work([&] { benchmark::DoNotOptimize(orvo::mail::ReflowBody(out.data(), body.data(), body.size())); });
        timer.Floor([&] {
            std::memcpy(dst.data(), body.data(), body.size());
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        });
    }
    timer.Report(state, "x_memcpy");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_Reflow1MBBody)->Unit(benchmark::kMillisecond);

}  // namespace
