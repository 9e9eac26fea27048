#include "kelp/log_encoding.h"

#include <windows.h>

#include <algorithm>

#include "common/saturate.h"

namespace {

// Output only. It never reports an error, because a stream that has seen one stays silent.
class LogCodecvt final : public std::codecvt<wchar_t, char, std::mbstate_t> {
    static constexpr int kMaxBytesPerUnit = 2;

    result do_out(state_type&, const wchar_t* from, const wchar_t* fromEnd,
                  const wchar_t*& fromNext, char* to, char* toEnd, char*& toNext) const override {
        const int room = SaturateToInt32(toEnd - to);
        const int units = std::min(SaturateToInt32(fromEnd - from), room / kMaxBytesPerUnit);

        // No best fit: a look-alike character would make a logged path name a different file.
        const int written = WideCharToMultiByte(kLogCodePage, WC_NO_BEST_FIT_CHARS, from, units, to,
                                                room, nullptr, nullptr);
        fromNext = from + units;
        toNext = written > 0 ? to + written : std::transform(from, fromNext, to, AsciiOnly);
        return fromNext == fromEnd ? ok : partial;
    }

    result do_unshift(state_type&, char* to, char*, char*& toNext) const override {
        toNext = to;
        return noconv;
    }

    int do_encoding() const noexcept override { return 0; }
    int do_max_length() const noexcept override { return kMaxBytesPerUnit; }
    bool do_always_noconv() const noexcept override { return false; }

    // For a machine on which the code page is not installed.
    static char AsciiOnly(wchar_t unit) { return unit < 0x80 ? static_cast<char>(unit) : '?'; }
};

}  // namespace

std::locale MakeLogLocale() {
    return {std::locale::classic(), new LogCodecvt};  // The locale owns its facets.
}
