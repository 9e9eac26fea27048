// Detection reports.
#include <ctime>

#include "plugin/log.h"
#include "plugin/tarn_watch.h"

void TarnWatch::ReportEvent(const EventReport& report) {
    const std::string text = R"({"filePath":)" + QuoteJson(report.filePath) + R"(,"processPath":)" +
                             QuoteJson(report.processPath) + R"(,"timestamp":)" +
                             std::to_string(std::time(nullptr)) + R"(,"type":"tarn_watch"})";
    LOG_INFO("report msg: %s", text.c_str());
    if (!m_msgBus) return;

    m_msgBus->Publish(m_subscriptionId, "Transfer/Hips", text.c_str(), CountOf(text));
}
