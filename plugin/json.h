// Safe use of nlohmann::json inside someone else's process. The library has two habits to avoid:
//
//  - It copies and serialises by recursion, so deeply nested input overflows the stack. Parsed
//    input is only ever read by reference.
//  - It allocates while it destroys an array or object, and ends the process if that fails. Parsed
//    input is held in a JsonDocument, and output is put together from quoted strings.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

using Json = nlohmann::json;

class JsonDocument {
public:
    // Strict: exactly one value and no comments. Any other text gives a document that is not valid.
    static JsonDocument Parse(std::string_view text);

    JsonDocument() = default;  // holds null
    JsonDocument(JsonDocument&&) noexcept = default;
    JsonDocument& operator=(JsonDocument&&) = delete;
    ~JsonDocument();

    bool IsValid() const { return !m_root.is_discarded(); }
    const Json& Root() const { return m_root; }

private:
    Json m_root;
};

// The member `key`, or null if `value` is no object or lacks it.
const Json* FindMember(const Json& value, const char* key);

// The text of the member `key`. Throws the library's type error if there is no such string.
std::string RequireString(const Json& value, const char* key);

// `text` as a JSON string. Bytes that are not UTF-8 become U+FFFD.
std::string QuoteJson(const std::string& text);
