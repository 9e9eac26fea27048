// Measures the DLL in the stand-in agent. scripts/bench lays out the folder that this runs in.
//
// Events are queued ahead, so the monitor never waits for one. An event's latency runs from the
// return of Recv to the call of Send: the time for which the plugin holds up the file operation.
// Its cost runs from one Recv to the next, and so includes the last log record and the stand-in.
#include <log4cplus/loggingmacros.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "common/text.h"
#include "kelp/setup.h"
#include "tools/agent/hosted_plugin.h"
#include "tools/agent/policies.h"
#include "tools/agent/process_usage.h"
#include "tools/agent/tool_main.h"

namespace {

namespace fs = std::filesystem;

// `events` must be at least 10, because MeasureEvents warms up with a tenth of them and Pump reads
// the last answer. `memoryEvents` is a multiple of the batch of 1,000 in MeasureMemory, which
// would otherwise post more than is printed.
struct Scale {
    int runs;
    std::size_t events;
    std::size_t memoryEvents;
};

constexpr Scale kFull = {7, 4'000, 200'000};
constexpr Scale kShort = {1, 100, 1'000};

// The hard case for a scan: these are siblings of every list entry, as long as it is or longer, and
// differ from it only in the number in the middle.
constexpr char kProcess[] = R"(C:\Program Files\Hosting\runtimes\pool-99999\bin\x64\php-cgi.exe)";
constexpr wchar_t kFile[] = LR"(D:\inetpub\wwwroot\customers\site-99999\content\themes\index.php)";
constexpr char kWhiteProcess[] = R"(C:\deploy\publish.exe)";

// Each named figure, with its value from each run.
using Samples = std::map<std::string, std::vector<double>>;

// Takes a copy to sort, so the caller's order is kept. The index is rounded down: of 7 values the
// median is the one at 3, and of 3,999 the 99th percentile is the one at 3,958. With no values,
// `at` throws.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values.at(static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1)));
}

double Microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

// Counting from 10,000 keeps every number at five digits for the sizes used here, so entries are
// all equally long. Even 10,000 entries end at 19999, short of the 99999 in kProcess and kFile.
std::vector<std::string> Entries(std::size_t count, const std::string& head, const char* tail) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back(head + std::to_string(10'000 + i) + tail);
    }
    return entries;
}

// Runs a blocking plugin with `count` entries in each of its five lists, none of which matches.
void WithLists(std::size_t count, const std::function<void(StandInAgent&, HostedPlugin&)>& use) {
    const std::string pools = R"(C:\Program Files\Hosting\runtimes\pool-)";
    const std::string sites = R"(D:\inetpub\wwwroot\customers\site-)";

    // The local white list is a file, written before the plugin is started; the stream is a
    // temporary, so it is closed by the end of the statement. The other four lists reach the
    // running plugin through Apply.
    fs::create_directories(ExeFolder() / "../threat");
    std::ofstream(ExeFolder() / "../threat/tarnWatch.json")
        << nlohmann::json{{"localWhiteListExecPath", Entries(count, pools, R"(\bin\x64)")}};

    WithRunningPlugin([&](StandInAgent& agent, HostedPlugin& hosted) {
        ThreatPolicy policy{true, "2", {R"(D:\inetpub\wwwroot)"}};
        policy.whiteProcesses = Entries(count, pools, R"(\bin\x64\php-cgi.exe)");
        policy.whiteFiles = Entries(count, sites, R"(\content\themes\index.php)");
        policy.whiteDirs = Entries(count, sites, R"(\content\themes)");
        hosted.Apply(BaselineDocument(Entries(count, pools, R"(\bin\)")));
        hosted.Apply(policy.Document());
        use(agent, hosted);
    });
}

// Each call enters a new process in the table. Copies of one event share its id, so a measurement
// adds a single process however many events it posts.
FileEvent EventBy(StandInAgent& agent, const char* process) {
    return {agent.processes.Add({process}), DriverPathOf(kFile)};
}

// Posts `count` copies, at least one, and returns once all are answered and the receiver is idle
// again, so that one measurement leaves no work to the next.
std::vector<EventAnswer> Pump(StandInAgent& agent, const FileEvent& event, std::size_t count,
                              bool reported) {
    agent.driver.Post(event, count);
    std::vector<EventAnswer> answers = agent.driver.AwaitAnswers(count);
    agent.driver.AwaitIdleReceiver();
    // Guards against timing the wrong path: a reported event must give one report each and verdict
    // 1, any other no report and verdict 0. Only the last verdict is checked. Taking the reports
    // also empties the inbox for the next call.
    if (agent.bus.reports.Take().size() != (reported ? count : 0) ||
        answers.back().verdict != (reported ? 1 : 0)) {
        throw std::runtime_error("the events did not take the way that is being measured");
    }
    return answers;
}

// Returns the median cost of an event in microseconds.
double MeasureEvents(StandInAgent& agent, const FileEvent& event, std::size_t count, bool reported,
                     const std::string& name, Samples& samples) {
    // The answers of this warm-up are dropped, so first-time work does not count.
    Pump(agent, event, count / 10, reported);
    const std::vector<EventAnswer> answers = Pump(agent, event, count, reported);

    std::vector<double> latencies;
    std::vector<double> costs;
    // Starts at 1 because a cost is the gap between two neighbouring receipts: 4,000 answers give
    // 3,999 costs.
    for (std::size_t i = 1; i < answers.size(); ++i) {
        latencies.push_back(Microseconds(answers[i].answered - answers[i].received));
        costs.push_back(Microseconds(answers[i].received - answers[i - 1].received));
    }
    const double elapsed = Microseconds(answers.back().received - answers.front().received);
    // Gaps, not answers, are divided by the time from first to last receipt. With 3,999 gaps in
    // 39,990 microseconds the rate is 100,000 per second.
    samples[name + " rate"].push_back(1e6 * static_cast<double>(costs.size()) / elapsed);
    samples[name + " median"].push_back(Percentile(latencies, 0.5));
    samples[name + " p99"].push_back(Percentile(latencies, 0.99));
    return Percentile(costs, 0.5);
}

// The four records of one reported event, exactly as the plugin words them.
std::vector<std::wstring> RecordsOfAReportedEvent(StandInAgent& agent) {
    PluginLog log;
    // Discards what was logged before, so that the second Take holds the records of this one
    // event.
    log.Take();
    Pump(agent, EventBy(agent, kProcess), 1, true);

    // The messages are taken without this prefix. It is put back so that the bare logger writes
    // lines of a realistic length.
    const std::wstring prefix = L"[P:" + std::to_wstring(GetCurrentProcessId()) + L"][T:" +
                                std::to_wstring(GetCurrentThreadId()) + L"]";
    std::vector<std::wstring> records;
    for (const std::string& message : log.Take()) records.push_back(prefix + FromUtf8(message));
    if (records.size() != 4) throw std::runtime_error("a reported event did not log four records");
    return records;
}

// The median cost of writing `records` straight through log4cplus, to a file set up like the log.
double MeasureBareLogging(const std::vector<std::wstring>& records, std::size_t count) {
    KelpSetup(L"bare", (AgentRoot() / "bare.log").c_str());
    const log4cplus::Logger logger = log4cplus::Logger::getInstance(L"bare");

    std::vector<double> costs;
    for (std::size_t i = 0; i < count; ++i) {
        // One sample spans all the records of an event, which makes it comparable with the cost
        // that MeasureEvents returns.
        const auto begin = Clock::now();
        for (const std::wstring& record : records) {
            logger.log(log4cplus::INFO_LOG_LEVEL, record, __FILE__, __LINE__, "bare");
        }
        costs.push_back(Microseconds(Clock::now() - begin));
    }
    return Percentile(costs, 0.5);
}

void MeasureOneRun(const Scale& scale, Samples& samples) {
    // Kept outside the callback, as the runs with full lists further down are divided by it.
    double withEmptyLists = 0;
    WithLists(0, [&](StandInAgent& agent, HostedPlugin& hosted) {
        const double bare = MeasureBareLogging(RecordsOfAReportedEvent(agent), scale.events);
        FileEvent event = EventBy(agent, kProcess);
        withEmptyLists = MeasureEvents(agent, event, scale.events, true, "reported", samples);
        // An event that costs 60 microseconds, when its records alone cost 40, gives 1.5.
        samples["logging"].push_back(withEmptyLists / bare);

        // Any class but that of file events will do here; the event is then answered with 0 and
        // not reported, as Pump checks.
        event.eventClass = DriverEvent::kFileEventClass + 1;
        MeasureEvents(agent, event, scale.events, false, "passed through", samples);

        hosted.Apply(BaselineDocument({kWhiteProcess}));
        MeasureEvents(agent, EventBy(agent, kWhiteProcess), scale.events, false, "white-listed",
                      samples);

        // Comes last, since the plugin takes no events afterwards. Pump has left the queue empty,
        // so this times stopping a monitor that is waiting. The result is in milliseconds.
        const auto begin = Clock::now();
        RequireOk(hosted.run->Stop(), "Stop");
        samples["stop"].push_back(Microseconds(Clock::now() - begin) / 1000);
    });

    for (const std::size_t entries : {1'000U, 10'000U}) {
        WithLists(entries, [&](StandInAgent& agent, HostedPlugin&) {
            // PrintResults looks these names up by their exact text, so both must change together.
            // The bare name holds the ratio to empty lists; with a suffix it holds the rate,
            // median or 99th percentile.
            const std::string name = "reported, " + std::to_string(entries) + " entries";
            const double cost =
                MeasureEvents(agent, EventBy(agent, kProcess), scale.events, true, name, samples);
            samples[name].push_back(cost / withEmptyLists);
        });
    }
}

void MeasureMemory(const Scale& scale, Samples& samples) {
    constexpr std::size_t kBatch = 1'000;
    WithLists(0, [&](StandInAgent& agent, HostedPlugin&) {
        const FileEvent event = EventBy(agent, kProcess);
        // Lets buffers and caches grow to their working size before the starting figures are read,
        // so that what is measured afterwards is lasting growth.
        for (int warmUp = 0; warmUp < 3; ++warmUp) Pump(agent, event, kBatch, true);

        const std::int64_t heap = HeapBytesInUse();
        const std::int64_t resident = ResidentBytes();
        for (std::size_t done = 0; done < scale.memoryEvents; done += kBatch) {
            Pump(agent, event, kBatch, true);
        }
        // The difference is signed: if memory has shrunk, a negative figure is recorded, and it
        // meets the limit.
        const auto heapGrowth = static_cast<double>(HeapBytesInUse() - heap);
        const auto residentGrowth = static_cast<double>(ResidentBytes() - resident);
        samples["heap"].push_back(heapGrowth / 1024);
        samples["resident"].push_back(residentGrowth / 1024);
    });
}

void PrintResults(const Scale& scale, const Samples& samples) {
    // The median across runs of figures that are mostly medians within a run. A name that was
    // never measured makes `at` throw.
    const auto median = [&](const std::string& name) { return Percentile(samples.at(name), 0.5); };

    std::printf("\nMedians of %d run(s) of %zu events each\n\n", scale.runs, scale.events);
    std::printf("%-26s %10s %12s %12s\n", "event", "per second", "median (us)", "99th (us)");
    for (const std::string name : {"passed through", "white-listed", "reported",
                                   "reported, 1000 entries", "reported, 10000 entries"}) {
        std::printf("%-26s %10.0f %12.1f %12.1f\n", name.c_str(), median(name + " rate"),
                    median(name + " median"), median(name + " p99"));
    }

    const std::string over = " over " + std::to_string(scale.memoryEvents) + " events";
    const struct {
        std::string title;
        const char* name;
        const char* unit;
        std::optional<double> limit;
    } figures[] = {
        {"reported event / its four log records alone", "logging", "x", 1.6},
        {"1,000 entries in each list / empty lists", "reported, 1000 entries", "x", 2},
        {"10,000 entries in each list / empty lists", "reported, 10000 entries", "x", std::nullopt},
        {"heap growth" + over, "heap", "KiB", 1024},
        {"resident growth" + over, "resident", "KiB", 1024},
        {"Stop while the monitor is blocked", "stop", "ms", 100},
    };
    std::printf("\n");
    for (const auto& figure : figures) {
        const double value = median(figure.name);
        std::printf("%-45s %8.2f %s", figure.title.c_str(), value, figure.unit);
        // A figure without a limit gets no judgement. A missed limit is only printed; the exit
        // code remains 0.
        if (figure.limit) {
            std::printf(" (limit %g: %s)", *figure.limit,
                        value <= *figure.limit ? "met" : "MISSED");
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    return RunTool([&] {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        const bool isShort = arguments == std::vector<std::string>{"--short"};
        if (!isShort && !arguments.empty()) throw std::runtime_error("the one option is --short");

        const Scale& scale = isShort ? kShort : kFull;
        Samples samples;
        // Every run measures everything in freshly started plugins and adds one value to each
        // name, so both sides of a ratio come from the same run.
        for (int run = 0; run < scale.runs; ++run) {
            MeasureOneRun(scale, samples);
            MeasureMemory(scale, samples);
        }
        PrintResults(scale, samples);
    });
}
