// Telling the driver which directories to watch. The outcomes on the command channel go to standard
// output, not to the log.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "common/ascii.h"
#include "common/print.h"
#include "common/text.h"
#include "plugin/log.h"
#include "plugin/tarn_watch.h"

namespace {

// One rule over the file group "webDir". The client is CLSID_TarnWatch; the numbers are the
// driver's.
constexpr char kDefaultRule[] =
    R"({"client_id":"{64A26D6E-957D-4AD2-A23E-B89E1B23D581}","file_black":"webDir",)"
    R"("id":21000,"type":2,"verdict_masks":[{"at":7,"av":2},{"at":5,"av":2},{"at":0,"av":2}]})";

std::string RuleDocument(const std::vector<std::string>& patterns) {
    std::string group;
    for (const std::string& pattern : patterns) {
        if (!group.empty()) group += ',';
        group += R"({"path":)" + QuoteJson(pattern) + R"(,"path_use_rex":true})";
    }
    return R"({"file_groups":{"webDir":[)" + group + R"(]},"rules":{"default":[)" + kDefaultRule +
           "]}}";
}

}  // namespace

// The init thread and the message thread take turns here, kept apart by m_initDone. An early return
// leaves m_policyState untouched, which is why the driver may see one withdrawal twice.
void TarnWatch::SendConfig(PolicyState state) {
    m_disabled = !state.isOpen;

    if (m_cmdHandle == 0 && m_commPort) {
        m_cmdHandle = m_commPort->Connect(CLSID_TarnWatch, CommChannel::Command, 0);
    }
    if (m_cmdHandle == 0) {
        PrintNow("connect to center Comm_Cmd failed\n");
        return;
    }

    // No lock for this read: only this function writes the state.
    if (m_rulesSent && !ExchangeRules(m_policyState, /*isUpdate=*/false)) return;

    if (state.isOpen) {
        const auto answer = ExchangeRules(state, /*isUpdate=*/true);
        if (!answer) return;
        PrintNow("send config return %d\n", *answer);
    }

    // A swap needs no memory, so rules that the driver has taken are always recorded.
    const std::lock_guard lock(m_policyMutex);
    std::swap(m_policyState, state);
    m_rulesSent = m_policyState.isOpen;
}

// The driver's answer, whose value is not ours to judge, or nothing if there was none.
std::optional<std::int32_t> TarnWatch::ExchangeRules(const PolicyState& state, bool isUpdate) {
    const UniqueRuleBuffer message = BuildRuleBuffer(state, isUpdate);
    if (!message) {
        PrintNow("cannot open config file\n");
        return std::nullopt;
    }

    const auto size = static_cast<int>(message->messageSize);
    if (m_commPort->Send(m_cmdHandle, message.get(), size, 0) == IAgentCommPort::kFailed) {
        PrintNow("send to center failed\n");
        return std::nullopt;
    }

    std::int32_t answer = -1;
    if (m_commPort->Recv(m_cmdHandle, &answer, sizeof answer, 0) == IAgentCommPort::kFailed) {
        PrintNow("recv from center failed\n");
        return std::nullopt;
    }
    return answer;
}

// Null if there is no memory for the message, or the port could not carry its length.
TarnWatch::UniqueRuleBuffer TarnWatch::BuildRuleBuffer(const PolicyState& state, bool isUpdate) {
    std::vector<std::string> patterns;
    for (const std::string& directory : state.webDirs) {
        if (!directory.empty()) patterns.push_back(ToDriverPattern(directory));
    }
    const std::string document = RuleDocument(patterns);
    LOG_INFO("%s rule buffer: %s", isUpdate ? "update" : "delete", document.c_str());

    const std::wstring payload = FromUtf8(document);
    const std::size_t payloadSize = payload.size() * sizeof(wchar_t);
    const std::size_t messageSize = offsetof(RuleBuffer, payload) + payloadSize;
    if (payload.empty() || messageSize > INT_MAX) return nullptr;

    UniqueRuleBuffer message(static_cast<RuleBuffer*>(std::malloc(messageSize)));
    if (!message) return nullptr;

    message->kind = isUpdate ? RuleUpdate : RuleDelete;
    message->messageSize = static_cast<std::uint32_t>(messageSize);
    message->payloadSize = static_cast<std::uint32_t>(payloadSize);
    message->reserved = 0;
    message->payloadAddress = message->payload;
    std::memcpy(message->payload, payload.data(), payloadSize);
    return message;
}

// Everything under `directory`, in the driver's form; empty if the agent cannot convert it.
std::string TarnWatch::ToDriverPattern(std::string directory) {
    directory += EndsWithSeparator(directory) ? "*" : "\\*";
    std::replace(directory.begin(), directory.end(), '/', '\\');

    std::array<wchar_t, MAX_PATH> converted{};
    if (m_pathConvert) {
        m_pathConvert->ToDriverPath(0, FromUtf8(directory).c_str(), converted.data(), MAX_PATH, 0);
    }
    return ToUtf8(TextIn(converted));
}
