#include "plugin/json.h"

#include <iterator>
#include <utility>

namespace {

// Frees a tree leaf by leaf, with neither recursion nor allocation: on the way down, the place of
// the child that is entered holds the way back up.
void Dismantle(Json node) noexcept {
    Json parent;
    for (;;) {
        if (node.is_structured() && !node.empty()) {
            Json child = std::exchange(node.back(), std::move(parent));
            parent = std::exchange(node, std::move(child));
        } else if (parent.is_null()) {
            return;
        } else {
            node = std::move(parent);
            parent = std::move(node.back());
            node.erase(std::prev(node.end()));
        }
    }
}

}  // namespace

JsonDocument JsonDocument::Parse(std::string_view text) {
    // Json::parse would destroy a half-built tree itself, so it is built straight into a document.
    JsonDocument document;
    nlohmann::detail::json_sax_dom_parser<Json> builder(document.m_root, false);
    if (!Json::sax_parse(text, &builder)) {
        Dismantle(std::exchange(document.m_root, Json(Json::value_t::discarded)));
    }
    return document;
}

JsonDocument::~JsonDocument() {
    Dismantle(std::move(m_root));
}

const Json* FindMember(const Json& value, const char* key) {
    const auto member = value.find(key);
    return member == value.end() ? nullptr : &*member;
}

std::string RequireString(const Json& value, const char* key) {
    // A missing member reads as null; looking into anything but an object or null throws.
    const bool missing = value.is_null() || (value.is_object() && !value.contains(key));
    return missing ? Json().get<std::string>() : value[key].get<std::string>();
}

std::string QuoteJson(const std::string& text) {
    return Json(text).dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}
